#include "platform/text/strings.hpp"
#include "support/process.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"
#include "support/transcript.hpp"
#include "support/windows1252.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace divanel::tests {
namespace {

using namespace std::string_literals;
using platform::EFCreateError;
using platform::EWriteError;
using platform::TStrings;

TStrings transcript(std::initializer_list<std::string> lines) {
    TStrings strings;
    for (const std::string& line : lines) {
        strings.Add(line);
    }
    return strings;
}

TEST(SaveToFile, TheGreetingAloneIsOneLineAndItsLineEnd) {
    TempDir dir;
    transcript({kGreeting}).SaveToFile(dir / "Ana.txt");
    EXPECT_EQ(readFile(dir / "Ana.txt"), kGreetingBytes);
}

TEST(SaveToFile, LinesInWindows1252WithCrLfAfterEach) {
    TempDir dir;
    const TStrings lines = transcript({"Zé> custa 5 €", "Terapeuta> “Sei.”", "", "Zé> – … ™ Ÿ"});
    lines.SaveToFile(dir / "t");
    const std::string expected = "Z\xE9> custa 5 \x80\r\n"
                                 "Terapeuta> \x93Sei.\x94\r\n"
                                 "\r\n"
                                 "Z\xE9> \x96 \x85 \x99 \x9F\r\n";
    EXPECT_EQ(readFile(dir / "t"), expected);
    // Nothing but the lines: one byte a character, two for each line end, no byte-order mark.
    std::size_t size = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        for (char c : lines[i]) {
            size += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
        }
        size += 2;
    }
    EXPECT_EQ(readFile(dir / "t").size(), size);
}

TEST(SaveToFile, LinesLongerThanTheWritesAreEncodedWhole) {
    // Written a piece at a time, a line must not be cut inside a character: "é€“" are 2, 3 and
    // 3 bytes, so the pieces' ends fall at every place within them somewhere along the line.
    std::string line = "Zé> ";
    while (line.size() < 3'000'000) {
        line += "ação é € “sim” ";
    }
    const TStrings lines = transcript({line, "Terapeuta> Sei.", line + "!"});
    TempDir dir;
    lines.SaveToFile(dir / "t");
    const std::string bytes = readFile(dir / "t");
    EXPECT_EQ(bytes, tests::encodeWindows1252(line) + "\r\nTerapeuta> Sei.\r\n" +
                         tests::encodeWindows1252(line + "!") + "\r\n");
    EXPECT_EQ(bytes.find('?'), std::string::npos);
}

TEST(SaveToFile, LongLinesOfAnyBytesAreEncodedAsTheirWhole) {
    // The pieces of a long line must not be cut inside a character of four bytes, nor where a
    // run of bytes that continue nothing, or a sequence cut short, would encode otherwise: the
    // pattern's length moves each piece's end to every place within it somewhere along the line.
    const std::string pattern =
        "ação \xF0\x9F\x98\x80 \x80\x80\x80\x80\x80 \xF0\x9F\x98 \xE2\x82 € \xC3";
    std::string line;
    while (line.size() < 3'000'000) {
        line += pattern;
    }
    const std::string runs(600'000, '\x80'); // a line of nothing but continuation bytes
    const TStrings lines = transcript({line, runs, line + "fim"});
    TempDir dir;
    lines.SaveToFile(dir / "t");
    EXPECT_EQ(readFile(dir / "t"), tests::encodeWindows1252(line) + "\r\n" +
                                       tests::encodeWindows1252(runs) + "\r\n" +
                                       tests::encodeWindows1252(line + "fim") + "\r\n");
}

TEST(SaveToFile, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir / "Ana.txt";
    writeFile(path, std::string(10000, 'x'));
    chmod(path.c_str(), 0640);
    transcript({kGreeting}).SaveToFile(path);
    transcript({kGreeting, "Ana> oi"}).SaveToFile(path); // twice: only the second remains
    EXPECT_EQ(readFile(path), kGreetingBytes + "Ana> oi\r\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
}

TEST(SaveToFile, WritesThroughASymbolicLink) {
    TempDir dir;
    writeFile(dir / "real.txt", "old");
    ASSERT_EQ(symlink((dir / "real.txt").c_str(), (dir / "link.txt").c_str()), 0);
    transcript({"a"}).SaveToFile(dir / "link.txt");
    EXPECT_EQ(readFile(dir / "real.txt"), "a\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
}

TEST(SaveToFile, PathsThatCannotBeCreatedAreRefusedAndTouchNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const std::string cases[] = {dir / "missing/Ana.txt", dir / "folder", ""};
    for (const std::string& path : cases) {
        try {
            transcript({kGreeting}).SaveToFile(path);
            ADD_FAILURE() << "saved to " << path;
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.what(), "Cannot create file " + path);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A tmpfs of 64 KiB fills up part way through a large transcript.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        mountPoint_ = dir_ / "small";
        std::filesystem::create_directory(mountPoint_);
        if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            umount(mountPoint_.c_str());
        }
    }

    TempDir dir_;
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(FullDisk, AFailedWriteLeavesTheOldFileWhole) {
    const std::string path = mountPoint_ + "/Ana.txt";
    writeFile(path, kGreetingBytes);
    TStrings big;
    for (int i = 0; i < 5000; ++i) {
        big.Add("Ana> uma linha comprida o bastante para encher o disco pequeno");
    }
    EXPECT_THROW(
        {
            try {
                big.SaveToFile(path);
            } catch (const EWriteError& error) {
                EXPECT_STREQ(error.what(), "Stream write error");
                throw;
            }
        },
        EWriteError);
    EXPECT_EQ(readFile(path), kGreetingBytes);
    // No temporary file is left taking the space either.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mountPoint_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1U);
}

// Root may write anything, so the permission cases run divanel-cli as an unprivileged user.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to switch to an unprivileged user";
        }
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
        // A copy the other user can surely reach, wherever the build lives.
        cli_ = dir_ / "divanel-cli";
        std::filesystem::copy_file(DIVANEL_CLI, cli_);
        std::filesystem::permissions(cli_, std::filesystem::perms(0755));
    }

    ProcessResult saveAsNobody(const std::string& path) {
        return runProcess("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", cli_, "--name",
                           "Ana", "--pause", "0", "--seed", "1", "--save", path},
                          "oi\n");
    }

    TempDir dir_;
    std::string cli_;
};

TEST_F(Unprivileged, AFileTheUserMayNotWriteIsRefusedNotReplaced) {
    // The folder is the user's, so a rename over the file would succeed: the save must still
    // refuse, as writing the file in place would.
    const std::string folder = dir_ / "mine";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const std::string path = folder + "/Ana.txt";
    writeFile(path, "old");
    chmod(path.c_str(), 0644); // root's file
    const ProcessResult run = saveAsNobody(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, tests::cliSaid(tests::cliCannotCreate(path, EACCES)));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(run.out, ""); // refused before the session, so nothing was said in vain
}

TEST_F(Unprivileged, AFolderTheUserMayNotWriteIsRefused) {
    const std::string folder = dir_ / "theirs";
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0755);
    const std::string path = folder + "/Ana.txt";
    const ProcessResult run = saveAsNobody(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, tests::cliSaid(tests::cliCannotCreate(path, EACCES)));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A session killed at any moment, the save included, leaves the old file or the whole new one.
TEST(KilledWhileSaving, TheFileIsOldOrCompleteNeverPartial) {
    TempDir dir;
    std::string input;
    for (int i = 0; i < 60'000; ++i) {
        input += "Tenho medo do meu pai e não sei o que fazer, doutora.\n";
    }
    const std::vector<std::string> args{"--name", "Ana", "--pause", "0",
                                        "--seed", "4",   "--save",  dir / "Ana.txt"};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProcess(DIVANEL_CLI, args, input).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    const std::string complete = readFile(dir / "Ana.txt");
    ASSERT_GT(complete.size(), 5'000'000U);

    // The save is the last part of the run: most kills land near the end.
    for (int attempt = 0; attempt < 8; ++attempt) {
        writeFile(dir / "Ana.txt", "old");
        ProcessOptions kill;
        kill.signal = SIGKILL;
        kill.delayMs = static_cast<int>(whole * (65 + 5 * attempt) / 100);
        const ProcessResult run = runProcess(DIVANEL_CLI, args, input, kill);
        const std::string now = readFile(dir / "Ana.txt");
        EXPECT_TRUE(now == "old" || now == complete)
            << "after " << kill.delayMs << " ms: " << now.size() << " bytes, status " << run.status;
    }
}

TEST(ReadOnlyMount, RefusesRootToo) {
    TempDir dir;
    const std::string point = dir / "ro";
    std::filesystem::create_directory(point);
    if (mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    writeFile(point + "/Ana.txt", "old");
    const bool remounted =
        mount("tmpfs", point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    if (remounted) {
        try {
            transcript({kGreeting}).SaveToFile(point + "/Ana.txt");
            ADD_FAILURE() << "saved on a read-only mount";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.what(), "Cannot create file " + point + "/Ana.txt");
        }
        EXPECT_EQ(readFile(point + "/Ana.txt"), "old");
    }
    umount(point.c_str());
    if (!remounted) {
        GTEST_SKIP() << "cannot remount read-only here";
    }
}

} // namespace
} // namespace divanel::tests
