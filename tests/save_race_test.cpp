// Root saves into a folder that another user controls, while that user swaps the folder for a
// link to a folder only root may enter (inotify, then renameat2 with RENAME_EXCHANGE) at the
// moments a save is most exposed: when it opens the file, when it makes a temporary file and
// when it has written one. Whatever the save then does, it stays in the folder it opened: the
// root-only folder's file keeps its owner, mode and bytes, the other user's file keeps its owner,
// and no temporary file is left in either folder.

#include "platform/text/strings.hpp"
#include "support/nobody.hpp"
#include "support/temp_dir.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace divanel::tests {
namespace {

constexpr int kSavesPerMoment = 20;

struct Moment {
    const char* what;
    std::uint32_t event;   // inotify's, on the other user's folder
    std::string_view name; // the start of the name it must come for
};

constexpr std::array kMoments{
    Moment{"the file is opened", IN_OPEN, "Ana.txt"},
    Moment{"a temporary file is made", IN_CREATE, ".Ana.txt.divanel-"},
    Moment{"a temporary file is written and closed", IN_CLOSE_WRITE, ".Ana.txt.divanel-"},
};

// The other user, in a child process: once `folder` sees the moment, it swaps `folder` and
// `link` and writes 's' to report ('r' once it watches).
pid_t startSwapper(const std::string& folder, const std::string& link, const Moment& moment,
                   int report) {
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    if (!becomeNobody()) {
        _exit(1);
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), moment.event) < 0 ||
        write(report, "r", 1) != 1) {
        _exit(2);
    }
    alignas(inotify_event) char buffer[4096 + NAME_MAX + 1];
    for (;;) {
        const ssize_t got = read(watch, buffer, sizeof buffer);
        if (got <= 0) {
            _exit(3);
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & moment.event) != 0 && event->len > 0 &&
                std::string_view(event->name).starts_with(moment.name)) {
                const bool swapped = renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(),
                                               RENAME_EXCHANGE) == 0;
                _exit(write(report, swapped ? "s" : "f", 1) == 1 ? 0 : 4);
            }
        }
    }
}

TEST(SwappedFolder, ASaveNeverLeavesTheFolderItOpened) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to save as root while another user swaps folders";
    }
    const TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string secret = dir / "secret";
    std::filesystem::create_directory(secret);
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    const std::string secretFile = secret + "/Ana.txt";
    writeFile(secretFile, "segredo");
    ASSERT_EQ(chmod(secretFile.c_str(), 0600), 0);
    const std::string theirs = dir / "theirs";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNogroup), 0);
    const std::string folder = theirs + "/pasta";
    const std::string link = theirs + "/atalho";

    platform::TStrings lines;
    lines.Add("Terapeuta> Olá Ana! É um prazer imenso falar com você.");
    lines.Add("Ana> Tenho medo do meu pai.");

    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.what);
        int swaps = 0;
        for (int save = 0; save < kSavesPerMoment; ++save) {
            for (const auto& entry : std::filesystem::directory_iterator(theirs)) {
                std::filesystem::remove_all(entry.path());
            }
            std::filesystem::create_directory(folder);
            ASSERT_EQ(chown(folder.c_str(), kNobody, kNogroup), 0);
            writeFile(folder + "/Ana.txt", "velho");
            ASSERT_EQ(chown((folder + "/Ana.txt").c_str(), kNobody, kNogroup), 0);
            ASSERT_EQ(chmod((folder + "/Ana.txt").c_str(), 0666), 0);
            ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
            ASSERT_EQ(lchown(link.c_str(), kNobody, kNogroup), 0);

            int report[2];
            ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
            const pid_t swapper = startSwapper(folder, link, moment, report[1]);
            ASSERT_GT(swapper, 0);
            close(report[1]);
            char said = 0;
            ASSERT_EQ(read(report[0], &said, 1), 1);
            ASSERT_EQ(said, 'r');

            try {
                lines.SaveToFile(folder + "/Ana.txt");
            } catch (const std::exception&) {
                // The folder may have moved under the save: failing is fine, harm is not.
            }
            pollfd waiting{report[0], POLLIN, 0};
            if (poll(&waiting, 1, 1000) == 1 && read(report[0], &said, 1) == 1 && said == 's') {
                ++swaps;
            }
            kill(swapper, SIGKILL);
            waitpid(swapper, nullptr, 0);
            close(report[0]);

            struct stat kept {};
            ASSERT_EQ(stat(secretFile.c_str(), &kept), 0);
            EXPECT_EQ(kept.st_uid, 0U);
            EXPECT_EQ(kept.st_mode & 07777, 0600U);
            EXPECT_EQ(readFile(secretFile), "segredo");
            EXPECT_EQ(namesIn(secret), std::set<std::string>{"Ana.txt"});
            // The folder the save opened, under whichever name it has now.
            const std::string opened = std::filesystem::is_symlink(folder) ? link : folder;
            EXPECT_EQ(namesIn(opened), std::set<std::string>{"Ana.txt"});
            struct stat saved {};
            ASSERT_EQ(stat((opened + "/Ana.txt").c_str(), &saved), 0);
            EXPECT_EQ(saved.st_uid, kNobody);
            EXPECT_EQ(saved.st_mode & 07777, 0666U);
        }
        std::cout << "[ swapped  ] when " << moment.what << ": " << swaps << " of "
                  << kSavesPerMoment << " saves\n";
        EXPECT_GT(swaps, 0) << "the other user never got to swap the folders";
    }
}

} // namespace
} // namespace divanel::tests
