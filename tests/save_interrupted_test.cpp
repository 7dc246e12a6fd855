// A save interrupted at one system call. The name taken from under it: another program renames a
// file over it, replaces a link or removes it while divanel-cli is saving, and two saves of one
// name run at once. A save either lands whole under the name, or says it failed; it never says it
// is done with its transcript nowhere, and it never leaves two transcripts mixed. Then a disk
// that fails in the middle of an in-place write and again as the old bytes go back: the error
// names the copy that holds them. A shim of the tests' own, loaded with LD_PRELOAD
// (support/pause_shim.cpp), holds the save at one system call until the test has acted, or fails
// that call, so each scene happens at the moment it names, however loaded the machine is.

#include "support/process.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace divanel::tests {
namespace {

std::vector<std::string> cliArgs(const std::string& name, const std::string& path) {
    return {"--name", name, "--pause", "0", "--seed", "1", "--save", path};
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// What divanel-cli saves for a session of `lines` lines with a user of that name.
struct Session {
    std::string name;
    std::string input;
    std::string bytes;
};

Session session(const std::string& name, int lines) {
    Session made{name, "", ""};
    for (int i = 0; i < lines; ++i) {
        made.input += "Tenho medo do meu pai e não sei o que fazer, doutora.\n";
    }
    const TempDir dir;
    const ProcessResult run =
        runProcess(DIVANEL_CLI, cliArgs(name, dir / "reference.txt"), made.input);
    EXPECT_EQ(run.status, 0) << run.err;
    made.bytes = readFile(dir / "reference.txt");
    return made;
}

const Session& ana() {
    static const Session made = session("Ana", 1);
    return made;
}

const Session& bia() {
    static const Session made = session("Bia", 1);
    return made;
}

// A save's outcome, as divanel-cli reports it: done, refused with the one error a lost name
// gives, or anything else (which no scene here allows).
enum class Said { Done, NameLost, Other };

Said said(const ProcessResult& run, const std::string& path) {
    if (run.status == 0 && run.err.empty()) {
        return Said::Done;
    }
    if (run.status == 1 && run.err == tests::cliSaid(tests::cliCannotCreate(path, 0))) {
        return Said::NameLost;
    }
    ADD_FAILURE() << "status " << run.status << ": " << run.err;
    return Said::Other;
}

class SaveInterrupted : public ::testing::Test {
protected:
    void SetUp() override {
        pauses_ = dir_ / "pauses";
        place_ = dir_ / "place";
        std::filesystem::create_directory(pauses_);
        std::filesystem::create_directory(place_);
    }

    // divanel-cli saving `who`'s session to path with the shim loaded, and these variables.
    RunningProcess startWithShim(const Session& who, const std::string& path,
                                 std::vector<std::string> environment) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back("LD_PRELOAD=" DIVANEL_PAUSE_SHIM);
        // The shim comes before a sanitized build's runtime; that is fine.
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                              ":verify_asan_link_order=0");
        return startProcess(DIVANEL_CLI, cliArgs(who.name, path), who.input, environment);
    }

    // ... held at the first `call` that matches.
    RunningProcess startSave(const Session& who, const std::string& path, const std::string& call,
                             const std::string& match) {
        return startWithShim(who, path,
                             {"DIVANEL_PAUSE_DIR=" + pauses_, "DIVANEL_PAUSE_CALL=" + call,
                              "DIVANEL_PAUSE_MATCH=" + match});
    }

    // Waits until the save is held (a minute at most).
    bool held(const RunningProcess& save) {
        const std::string marker = pauses_ + "/paused." + std::to_string(save.pid);
        for (int waited = 0; waited < 6000; ++waited) {
            if (std::filesystem::exists(marker)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void release(const RunningProcess& save) {
        writeFile(pauses_ + "/go." + std::to_string(save.pid), "");
    }

    TempDir dir_;
    std::string pauses_;
    std::string place_;
};

// What another program does to the name while the save is held.
struct Scene {
    const char* what;
    bool hardLinked;   // the file has a second name, outro-nome.txt: written in place
    bool throughLink;  // the save's path is a link, atalho.txt, to the file: written in place
    const char* call;  // where the save is held: the replacement's rename, or the in-place
                       // write's truncation to its new size, once its bytes are written
    const char* doing; // "rename": a file of theirs renamed over the name; "remove": the name
                       // removed; "relink": the link made to lead to another file of theirs
};

constexpr std::array kScenes{
    Scene{"a file renamed over the name just before the replacement", false, false, "renameat2",
          "rename"},
    Scene{"a file renamed over a hard-linked file's name while it is written in place", true, false,
          "ftruncate", "rename"},
    Scene{"a hard-linked file's name removed while it is written in place", true, false,
          "ftruncate", "remove"},
    Scene{"the link saved through made to lead elsewhere while its file is written in place", false,
          true, "ftruncate", "relink"},
};

TEST_F(SaveInterrupted, ASaveLandsWholeOrSaysItFailedWhenTheNameIsTakenFromUnderIt) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.what);
        std::filesystem::remove_all(place_);
        std::filesystem::create_directory(place_);
        const std::string file = place_ + "/Ana.txt";
        const std::string other = place_ + "/outro-nome.txt";
        const std::string link = place_ + "/atalho.txt";
        const std::string theirs = place_ + "/deles.txt";
        writeFile(file, "old");
        if (scene.hardLinked) {
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        }
        if (scene.throughLink) {
            ASSERT_EQ(symlink("Ana.txt", link.c_str()), 0);
        }
        const std::string path = scene.throughLink ? link : file;
        const std::string match =
            std::string(scene.call) == "renameat2" ? "Ana.txt" : std::to_string(inodeOf(file));

        RunningProcess save = startSave(ana(), path, scene.call, match);
        const bool wasHeld = held(save);
        EXPECT_TRUE(wasHeld) << "the save never reached " << scene.call;
        if (wasHeld) {
            writeFile(theirs, "theirs");
            const std::string doing = scene.doing;
            if (doing == "rename") {
                ASSERT_EQ(rename(theirs.c_str(), file.c_str()), 0);
            } else if (doing == "remove") {
                ASSERT_EQ(unlink(file.c_str()), 0);
            } else {
                const std::string fresh = place_ + "/novo-atalho";
                ASSERT_EQ(symlink("deles.txt", fresh.c_str()), 0);
                ASSERT_EQ(rename(fresh.c_str(), link.c_str()), 0);
            }
        }
        release(save);
        const ProcessResult run = waitProcess(save);
        const Said outcome = said(run, path);

        // Where the name leads now, and what the save's file became.
        const std::string named = scene.throughLink ? theirs : file;
        if (outcome == Said::Done) {
            EXPECT_EQ(readFile(path), ana().bytes) << "done, and the transcript is not there";
        } else if (outcome == Said::NameLost) {
            EXPECT_EQ(readFile(named), std::string(scene.doing) == "remove" ? "" : "theirs");
        }
        if (scene.hardLinked) {
            EXPECT_EQ(readFile(other), "old") << "the file that lost the name keeps its bytes";
        }
        if (scene.throughLink) {
            EXPECT_EQ(readFile(file), "old") << "the file the link left keeps its bytes";
        }
        for (const std::string& name : namesIn(place_)) {
            EXPECT_EQ(name.find(".divanel-"), std::string::npos) << name << " was left";
        }
    }
}

// Two saves of one name, held where each is about to put its bytes under the name, then let go
// one after the other: the first lands, the second lands after it or says it failed.
struct Pair {
    const char* what;
    bool exists;      // the name holds a file before the saves
    bool hardLinked;  // ... with a second name: written in place
    const char* call; // where both are held
};

constexpr std::array kPairs{
    Pair{"a new file", false, false, "renameat2"},
    Pair{"a file both replace", true, false, "flock"},
    Pair{"a hard-linked file both write in place", true, true, "flock"},
};

TEST_F(SaveInterrupted, TwoSavesOfOneNameEachLandWholeOrSayTheyFailed) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        std::filesystem::remove_all(place_);
        std::filesystem::create_directory(place_);
        const std::string file = place_ + "/Ana.txt";
        const std::string other = place_ + "/outro-nome.txt";
        if (pair.exists) {
            writeFile(file, "old");
        }
        if (pair.hardLinked) {
            ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        }
        const std::string match =
            pair.exists ? std::to_string(inodeOf(file)) : std::string("Ana.txt");
        RunningProcess first = startSave(ana(), file, pair.call, match);
        RunningProcess second = startSave(bia(), file, pair.call, match);
        EXPECT_TRUE(held(first) && held(second)) << "the saves never both reached " << pair.call;
        release(first);
        const ProcessResult firstRun = waitProcess(first);
        release(second);
        const ProcessResult secondRun = waitProcess(second);

        EXPECT_EQ(said(firstRun, file), Said::Done);
        const Said secondSaid = said(secondRun, file);
        EXPECT_EQ(readFile(file), secondSaid == Said::Done ? bia().bytes : ana().bytes);
        if (pair.hardLinked) {
            EXPECT_EQ(readFile(other), readFile(file));
        }
        std::set<std::string> expected{"Ana.txt"};
        if (pair.hardLinked) {
            expected.insert("outro-nome.txt");
        }
        EXPECT_EQ(namesIn(place_), expected);
    }
}

// The same two saves let loose together, many times over, on transcripts of megabytes: however
// they meet, the file is one whole transcript, of a save that said it was done.
TEST_F(SaveInterrupted, TwoSavesRunTogetherNeverMixOrLieAboutTheFile) {
    static const Session bigAna = session("Ana", 20'000);
    static const Session bigBia = session("Bia", 20'000);
    ASSERT_NE(bigAna.bytes, bigBia.bytes);
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "hard-linked, in place" : "replaced");
        for (int round = 0; round < 10; ++round) {
            std::filesystem::remove_all(place_);
            std::filesystem::create_directory(place_);
            const std::string file = place_ + "/Ana.txt";
            writeFile(file, "old");
            if (hardLinked) {
                ASSERT_EQ(::link(file.c_str(), (place_ + "/outro-nome.txt").c_str()), 0);
            }
            RunningProcess one = startProcess(DIVANEL_CLI, cliArgs("Ana", file), bigAna.input);
            RunningProcess two = startProcess(DIVANEL_CLI, cliArgs("Bia", file), bigBia.input);
            const Said saidOne = said(waitProcess(one), file);
            const Said saidTwo = said(waitProcess(two), file);
            const std::string now = readFile(file);
            const bool isOne = now == bigAna.bytes && saidOne == Said::Done;
            const bool isTwo = now == bigBia.bytes && saidTwo == Said::Done;
            EXPECT_TRUE(isOne || isTwo) << "round " << round << ": " << now.size() << " bytes";
            for (const std::string& name : namesIn(place_)) {
                EXPECT_EQ(name.find(".divanel-"), std::string::npos) << name << " was left";
            }
        }
    }
}

// Clears a folder's immutable flag however the test ends, so that it can be removed.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::string folder)
        : folder_(std::move(folder)) {
        set_ = setFlag(true);
    }
    ~ImmutableFolder() {
        if (set_) {
            setFlag(false);
        }
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool set() const { return set_; }

private:
    bool setFlag(bool on) {
        const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return done;
    }

    std::string folder_;
    bool set_ = false;
};

// The disk fails (EIO) at every truncation of the file, once its new bytes are written and then
// as its old bytes go back: the file is changed, and the error says so and names the copy that
// holds the old bytes, which is kept, whole; beside the file, or in the temporary folder where
// the file's folder takes no new file.
TEST_F(SaveInterrupted, AnInPlaceWriteThatCannotBeUndoneNamesTheCopyOfTheOldBytes) {
    const std::string tmp = dir_ / "tmp";
    std::filesystem::create_directory(tmp);
    for (const bool besideIt : {true, false}) {
        SCOPED_TRACE(besideIt ? "beside the file" : "in the temporary folder");
        std::filesystem::remove_all(place_);
        std::filesystem::create_directory(place_);
        const std::string file = place_ + "/Ana.txt";
        const std::string old(10'000, '\x01'); // longer than the transcript
        writeFile(file, old);
        std::optional<ImmutableFolder> closed;
        if (besideIt) {
            ASSERT_EQ(::link(file.c_str(), (place_ + "/outro-nome.txt").c_str()), 0);
        } else {
            if (geteuid() != 0) {
                GTEST_SKIP() << "needs root to make a folder immutable (chattr +i)";
            }
            closed.emplace(place_);
            if (!closed->set()) {
                GTEST_SKIP() << "the scratch folder's file system has no immutable folders";
            }
        }
        RunningProcess save =
            startWithShim(ana(), file,
                          {"TMPDIR=" + tmp, "DIVANEL_FAIL_CALL=ftruncate",
                           "DIVANEL_FAIL_MATCH=" + std::to_string(inodeOf(file))});
        const ProcessResult run = waitProcess(save);
        EXPECT_EQ(run.status, 1);
        // The failed call's reason (the shim's EIO), then where the old bytes are.
        const std::string said = "divanel-cli: " + tests::cliCannotWrite(file, EIO) +
                                 "; ele ficou em parte mudado, e seus bytes antigos estão " +
                                 "guardados em ";
        ASSERT_TRUE(run.err.starts_with(said) && run.err.ends_with("\n")) << run.err;
        const std::string copy = run.err.substr(said.size(), run.err.size() - said.size() - 1);
        const std::string folder = besideIt ? place_ : tmp;
        EXPECT_TRUE(copy.starts_with(folder + "/.Ana.txt.divanel-old-")) << copy;
        EXPECT_EQ(copy.size(), folder.size() + std::string("/.Ana.txt.divanel-old-XXXXXX").size());
        EXPECT_EQ(readFile(copy), old);
        struct stat kept {};
        ASSERT_EQ(stat(copy.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_mode & 07777, 0600U);
        EXPECT_TRUE(readFile(file).starts_with(ana().bytes.substr(0, 100))) << "it was changed";
        std::filesystem::remove(copy);
    }
}

} // namespace
} // namespace divanel::tests
