// Saving onto whatever the path names: device nodes, FIFOs, a socket, a folder, hard-linked
// files, other users' files and what they left in a sticky folder, a folder the user may not
// write to, inode flags, a full disk, a file size limit, and a symbolic link to each. Every case
// runs through TStrings::SaveToFile and through divanel-cli --save, each on the path itself and
// through a link to it. Then the names the kernel makes itself: /dev/stdout, /dev/fd/N, a
// process substitution, a terminal.

#include "platform/text/strings.hpp"
#include "platform/text/text.hpp"
#include "support/nobody.hpp"
#include "support/process.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"
#include "support/windows1252.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/fs.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace divanel::tests {
namespace {

using platform::TStrings;

#define SKIP_UNLESS_ROOT(why)                                                                      \
    do {                                                                                           \
        if (geteuid() != 0) {                                                                      \
            GTEST_SKIP() << "needs root " << why;                                                  \
        }                                                                                          \
    } while (false)

// One session's transcript: what divanel-cli is given, and the file its save writes, taken from
// divanel-cli itself so that both front ends are held to the same bytes.
struct Transcript {
    std::string input;
    std::string shownLine; // divanel-cli prints this line when it ran the session
    std::string bytes;
    TStrings lines;
};

std::vector<std::string> cliArgs(const std::string& path) {
    return {"--name", "Ana", "--pause", "0", "--seed", "1", "--save", path};
}

Transcript makeTranscript(std::string input, std::string shownLine) {
    Transcript made;
    made.input = std::move(input);
    made.shownLine = std::move(shownLine);
    const TempDir dir;
    const ProcessResult run = runProcess(DIVANEL_CLI, cliArgs(dir / "reference.txt"), made.input);
    if (run.status != 0) {
        throw std::runtime_error("divanel-cli could not save a reference: " + run.err);
    }
    made.bytes = readFile(dir / "reference.txt");
    for (std::size_t start = 0; start < made.bytes.size();) {
        const std::size_t end = made.bytes.find("\r\n", start);
        made.lines.Add(tests::decodeWindows1252(made.bytes.substr(start, end - start)));
        start = end + 2;
    }
    return made;
}

const Transcript& shortTranscript() {
    static const Transcript transcript = makeTranscript("oi\n", "Ana> oi\n");
    return transcript;
}

// Larger than a pipe's buffer, the small disks and the file size limit below.
const Transcript& longTranscript() {
    static const Transcript transcript = [] {
        std::string input;
        for (int i = 0; i < 3000; ++i) {
            input += "Tenho medo do meu pai e não sei o que fazer.\n";
        }
        return makeTranscript(input, "Ana> Tenho medo do meu pai e não sei o que fazer.\n");
    }();
    return transcript;
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "no " << path << ": " << std::strerror(errno);
    }
    return info;
}

// Runs what in a child process as user and group 65534, with no other groups; true when it did.
bool asNobody(const std::function<bool()>& what) {
    const pid_t child = fork();
    if (child == 0) {
        const bool done = becomeNobody() && what();
        _exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Who saves, and under what limit.
struct As {
    bool nobody = false;    // user and group 65534, no other groups
    rlim_t fileSizeLimit{}; // RLIMIT_FSIZE in bytes; 0: none
};

enum class FrontEnd { SaveToFile, Cli };

struct Route {
    FrontEnd frontEnd;
    bool throughLink; // the path saved to is a symbolic link to the target
};

std::string describe(const Route& route) {
    return std::string(route.frontEnd == FrontEnd::Cli ? "Cli" : "SaveToFile") +
           (route.throughLink ? "ThroughLink" : "");
}

void PrintTo(const Route& route, std::ostream* out) {
    *out << describe(route);
}

std::string routeName(const ::testing::TestParamInfo<Route>& info) {
    return describe(info.param);
}

// A mount in the scratch folder, taken away again however the test ends.
class Mount {
public:
    Mount(std::string point, const char* type, const char* options)
        : point_(std::move(point)) {
        std::filesystem::create_directory(point_);
        mounted_ = mount(type, point_.c_str(), type, 0, options) == 0;
        error_ = mounted_ ? "" : std::strerror(errno);
    }
    ~Mount() {
        if (mounted_ && umount(point_.c_str()) != 0) {
            umount2(point_.c_str(), MNT_DETACH);
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string point_;
    bool mounted_ = false;
    std::string error_;
};

// Reads a FIFO from before the save starts: it is a reader from the moment it exists, and reads
// until the writer closes (or, with leaveAfter, goes away after that many bytes).
class FifoReader {
public:
    explicit FifoReader(const std::string& path, std::size_t leaveAfter = SIZE_MAX)
        : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        thread_ = std::thread([this, leaveAfter] { run(leaveAfter); });
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Everything read, once the reader is done.
    const std::string& received() {
        finish();
        return received_;
    }
    bool timedOut() {
        finish();
        return timedOut_;
    }

private:
    void finish() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void run(std::size_t leaveAfter) {
        std::array<char, 65536> buffer{};
        while (fd_ >= 0 && received_.size() < leaveAfter) {
            // No end of input shows before a writer has come: poll waits for one.
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 120'000) <= 0) {
                timedOut_ = true;
                break;
            }
            const ssize_t got = read(fd_, buffer.data(), std::min(buffer.size(), leaveAfter));
            if (got > 0) {
                received_.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                break;
            }
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    int fd_;
    std::string received_;
    bool timedOut_ = false;
    std::thread thread_;
};

// Should a save wait for a FIFO's reader, one comes after a minute, so that the test fails
// instead of hanging.
class FifoRescuer {
public:
    explicit FifoRescuer(std::string path)
        : path_(std::move(path))
        , thread_([this] { run(); }) {}
    ~FifoRescuer() { stop(); }
    FifoRescuer(const FifoRescuer&) = delete;
    FifoRescuer& operator=(const FifoRescuer&) = delete;

    bool wasNeeded() {
        stop();
        return needed_;
    }

private:
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        if (woken_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            return;
        }
        needed_ = true;
        FifoReader drain(path_);
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    bool needed_ = false;
    std::thread thread_;
};

class SaveTarget : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        (void)shortTranscript(); // made before TMPDIR points at the scratch folder
        (void)longTranscript();
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
        place_ = dir_ / "place";
        tmp_ = dir_ / "tmp";
        for (const std::string& folder : {place_, tmp_, dir_ / "links"}) {
            std::filesystem::create_directory(folder);
        }
        chmod(place_.c_str(), 0755);
        chmod(tmp_.c_str(), 01777); // a temporary folder anyone may use, as /tmp is
        if (const char* old = std::getenv("TMPDIR")) {
            oldTmpdir_ = old;
        }
        setenv("TMPDIR", tmp_.c_str(), 1);
    }

    void TearDown() override {
        if (oldTmpdir_) {
            setenv("TMPDIR", oldTmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        if (!link_.empty()) {
            EXPECT_TRUE(std::filesystem::is_symlink(link_)) << "the link itself was replaced";
        }
    }

    bool throughLink() const { return GetParam().throughLink; }

    // The path to save to for a target: itself, or a link to it in another folder (the target
    // need not exist: then the link dangles).
    std::string reach(const std::string& target) {
        if (!throughLink()) {
            return target;
        }
        link_ = dir_ / ("links/to-" + std::filesystem::path(target).filename().string());
        EXPECT_EQ(symlink(target.c_str(), link_.c_str()), 0);
        return link_;
    }

    // Saves the transcript to path through the front end under test; the error it reports,
    // empty on success.
    std::string save(const std::string& path, const Transcript& transcript = shortTranscript(),
                     const As& as = {}) {
        return GetParam().frontEnd == FrontEnd::Cli ? saveWithCli(path, transcript, as)
                                                    : saveDirectly(path, transcript, as);
    }

    // What the front end under test says where the file cannot be created, or written, for the
    // system's reason error: divanel-cli's words, or the window's box (platform text and reason).
    std::string cannotCreate(const std::string& path, int error) const {
        return cli() ? tests::cliCannotCreate(path, error)
                     : tests::boxText("Cannot create file " + path, error);
    }
    std::string cannotWrite(const std::string& path, int error) const {
        return cli() ? tests::cliCannotWrite(path, error)
                     : tests::boxText("Stream write error", error);
    }
    // How that begins, whatever the reason.
    std::string cannotCreateAnyReason(const std::string& path) const {
        return cli() ? tests::cliCannotCreate(path, 0) + ": " : "Cannot create file " + path + ". ";
    }
    bool cli() const { return GetParam().frontEnd == FrontEnd::Cli; }

    // A folder the unprivileged user owns (and so may write to).
    std::string nobodysFolder(const std::string& name) {
        const std::string folder = dir_ / name;
        std::filesystem::create_directory(folder);
        own(folder, kNobody, kNogroup, 0755);
        return folder;
    }

    TempDir dir_;
    std::string place_; // where targets are made
    std::string tmp_;   // TMPDIR while the test runs

private:
    std::string saveDirectly(const std::string& path, const Transcript& transcript, const As& as) {
        if (!as.nobody && as.fileSizeLimit == 0) {
            try {
                transcript.lines.SaveToFile(path);
                return "";
            } catch (const platform::EFCreateError& error) {
                return platform::DescribeError(error); // as the window's error box shows it
            } catch (const platform::EWriteError& error) {
                return platform::DescribeError(error);
            }
        }
        // Another user or a limit: in a child process, which reports the error through a pipe.
        int report[2];
        if (pipe(report) != 0) {
            return "pipe failed";
        }
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            if (as.nobody && !becomeNobody()) {
                _exit(3);
            }
            const rlimit limit{as.fileSizeLimit, as.fileSizeLimit};
            if (as.fileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(4);
            }
            std::string message;
            try {
                transcript.lines.SaveToFile(path);
            } catch (const std::exception& error) {
                message = platform::DescribeError(error);
            }
            const bool sent = write(report[1], message.data(), message.size()) ==
                              static_cast<ssize_t>(message.size());
            _exit(sent ? 0 : 5);
        }
        close(report[1]);
        std::string message;
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        while ((got = read(report[0], buffer.data(), buffer.size())) > 0) {
            message.append(buffer.data(), static_cast<std::size_t>(got));
        }
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return "the saving process ended with status " + std::to_string(status);
        }
        return message;
    }

    std::string saveWithCli(const std::string& path, const Transcript& transcript, const As& as) {
        std::string program = DIVANEL_CLI;
        std::vector<std::string> args = cliArgs(path);
        if (as.nobody) {
            // A copy the other user can surely reach, wherever the build lives.
            const std::string copy = dir_ / "divanel-cli";
            if (!std::filesystem::exists(copy)) {
                std::filesystem::copy_file(DIVANEL_CLI, copy);
                std::filesystem::permissions(copy, std::filesystem::perms(0755));
            }
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", copy});
            program = "/usr/bin/setpriv";
        }
        if (as.fileSizeLimit != 0) {
            // The limit would also stop the transcript printed on standard output, so that goes
            // to the null device.
            const std::string limit = std::to_string(as.fileSizeLimit);
            args.insert(args.begin(), {"--fsize=" + limit + ":" + limit, "--", "/bin/sh", "-c",
                                       "exec \"$0\" \"$@\" >/dev/null", program});
            program = "/usr/bin/prlimit";
        }
        const ProcessResult run = runProcess(program, args, transcript.input);
        // divanel-cli checks --save before the session: a path it can tell is hopeless is
        // refused before anything is read or shown. Otherwise, whatever became of the file,
        // the session ran and showed its transcript.
        const bool refusedBeforeTheSession = run.status == 1 && run.out.empty();
        if (as.fileSizeLimit == 0 && !refusedBeforeTheSession) {
            EXPECT_NE(run.out.find(transcript.shownLine), std::string::npos) << run.err;
        }
        const std::string prefix = "divanel-cli: ";
        if (run.status == 0 && run.err.empty()) {
            return "";
        }
        if (run.status == 1 && run.err.starts_with(prefix) && run.err.ends_with("\n") &&
            std::count(run.err.begin(), run.err.end(), '\n') == 1) {
            return run.err.substr(prefix.size(), run.err.size() - prefix.size() - 1);
        }
        return "divanel-cli ended with status " + std::to_string(run.status) + ": " + run.err;
    }

    std::optional<std::string> oldTmpdir_;
    std::string link_;
};

// Device nodes are made here, in the scratch folder, never taken from /dev.
void makeCharDevice(const std::string& path, unsigned minor) {
    struct statvfs fs {};
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    if (statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NODEV) != 0) {
        GTEST_SKIP() << "the scratch folder's file system ignores device nodes (nodev)";
    }
}

void expectSameNode(const std::string& path, const struct stat& before) {
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << path << " was replaced";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_P(SaveTarget, TheNullDeviceSwallowsTheTranscript) {
    SKIP_UNLESS_ROOT("to make a device node with mknod");
    const std::string node = place_ + "/null";
    makeCharDevice(node, 3);
    if (IsSkipped()) {
        return;
    }
    const struct stat before = statOf(node);
    EXPECT_EQ(save(reach(node)), "");
    expectSameNode(node, before);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"null"});
}

TEST_P(SaveTarget, TheFullDeviceIsAWriteError) {
    SKIP_UNLESS_ROOT("to make a device node with mknod");
    const std::string node = place_ + "/full";
    makeCharDevice(node, 7);
    if (IsSkipped()) {
        return;
    }
    const struct stat before = statOf(node);
    const std::string path = reach(node);
    EXPECT_EQ(save(path), cannotWrite(path, ENOSPC));
    expectSameNode(node, before);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"full"});
}

TEST_P(SaveTarget, AFifoWithAReaderGetsExactlyTheFile) {
    const std::string fifo = place_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct stat before = statOf(fifo);
    const std::string path = reach(fifo);
    for (const Transcript* transcript : {&shortTranscript(), &longTranscript()}) {
        FifoReader reader(fifo);
        EXPECT_EQ(save(path, *transcript), "");
        EXPECT_FALSE(reader.timedOut());
        EXPECT_EQ(reader.received(), transcript->bytes);
        expectSameNode(fifo, before);
    }
}

TEST_P(SaveTarget, AFifoWithoutAReaderIsRefusedAtOnce) {
    const std::string fifo = place_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct stat before = statOf(fifo);
    const std::string path = reach(fifo);
    FifoRescuer rescuer(fifo);
    EXPECT_EQ(save(path), cannotCreate(path, ENXIO));
    EXPECT_FALSE(rescuer.wasNeeded()) << "the save waited for a reader";
    expectSameNode(fifo, before);
}

TEST_P(SaveTarget, AFifoWhoseReaderLeavesIsAWriteErrorThatEndsNothing) {
    const std::string fifo = place_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo, 1);
    // A broken pipe must not end this process (the test) or divanel-cli.
    const std::string path = reach(fifo);
    EXPECT_EQ(save(path, longTranscript()), cannotWrite(path, EPIPE));
    EXPECT_EQ(reader.received(), longTranscript().bytes.substr(0, 1));
}

TEST_P(SaveTarget, ASocketAndAFolderAreRefused) {
    const std::string socketPath = place_ + "/socket";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string folder = place_ + "/folder";
    std::filesystem::create_directory(folder);

    const std::string path = reach(socketPath);
    EXPECT_EQ(save(path), cannotCreate(path, ENXIO));
    EXPECT_TRUE(std::filesystem::is_socket(socketPath));
    const std::string folderPath = throughLink() ? dir_ / "links/folder" : folder;
    if (throughLink()) {
        ASSERT_EQ(symlink(folder.c_str(), folderPath.c_str()), 0);
    }
    EXPECT_EQ(save(folderPath), cannotCreate(folderPath, EISDIR));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(namesIn(place_), (std::set<std::string>{"folder", "socket"}));
    close(listening);
}

TEST_P(SaveTarget, AnOrdinaryFileIsReplacedWholeKeepingItsMode) {
    const std::string file = place_ + "/Ana.txt";
    writeFile(file, std::string(5000, '\x01'));
    chmod(file.c_str(), 0604);
    EXPECT_EQ(save(reach(file)), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    EXPECT_EQ(statOf(file).st_mode & 07777, 0604U);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"Ana.txt"}); // nothing left beside it
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_P(SaveTarget, ANewFileIsCreatedAsAPlainWriteWould) {
    // Through a link, the link dangles: its target is created.
    const std::string file = place_ + "/Ana.txt";
    const mode_t previous = umask(027);
    const std::string error = save(reach(file));
    umask(previous);
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    const struct stat made = statOf(file);
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0640U); // 0666 less the umask
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"Ana.txt"});
}

TEST_P(SaveTarget, AHardLinkedFileIsWrittenInPlace) {
    const std::string file = place_ + "/Ana.txt";
    const std::string other = place_ + "/outro-nome.txt";
    writeFile(file, std::string(70000, '\x01')); // longer than the new text: the rest goes
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const ino_t inode = statOf(file).st_ino;
    EXPECT_EQ(save(reach(file)), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    EXPECT_EQ(readFile(other), shortTranscript().bytes);
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(statOf(file).st_nlink, 2U);
    // The old bytes' copy is gone again.
    EXPECT_EQ(namesIn(place_), (std::set<std::string>{"Ana.txt", "outro-nome.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access or system.posix_acl_default:
// a version, then entries of tag, permissions and id.
struct AclEntry {
    std::uint16_t tag; // 0x01 owner, 0x02 a user, 0x04 group, 0x10 mask, 0x20 others
    std::uint16_t perm;
    std::uint32_t id = 0xFFFFFFFF;
};

std::string acl(std::initializer_list<AclEntry> entries) {
    constexpr std::uint32_t kVersion = 2;
    std::string bytes(reinterpret_cast<const char*>(&kVersion), 4);
    for (const AclEntry& entry : entries) {
        std::string one(8, '\0');
        std::memcpy(one.data(), &entry.tag, 2);
        std::memcpy(one.data() + 2, &entry.perm, 2);
        std::memcpy(one.data() + 4, &entry.id, 4);
        bytes += one;
    }
    return bytes;
}

// An attribute's value; nothing where the file has none.
std::optional<std::string> attribute(const std::string& path, const char* name) {
    std::array<char, 4096> value{};
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    return std::string(value.data(), static_cast<std::size_t>(size));
}

// A file with attributes is replaced by a new file that carries them (the path itself), or
// written in place (through a link): either way it keeps every one, and nothing the folder would
// give a new file is added.
TEST_P(SaveTarget, ExtendedAttributesAndAnAclStay) {
    // The ACL lets user 65534 read too: owner rw, that user r, group r, mask r.
    const std::string access =
        acl({{0x01, 6}, {0x02, 4, kNobody}, {0x04, 4}, {0x10, 4}, {0x20, 0}});
    // A folder's default ACL, which a new file there would get: user 65534 may write.
    const std::string folderDefault =
        acl({{0x01, 7}, {0x02, 7, kNobody}, {0x04, 5}, {0x10, 7}, {0x20, 5}});
    struct Case {
        const char* what;
        bool note;          // user.divanel.note = "fica"
        bool ownAcl;        // the access ACL above
        bool defaultFolder; // in a folder with the default ACL above
    };
    const Case cases[] = {
        {"a user attribute", true, false, false},
        {"an ACL", false, true, false},
        {"both", true, true, false},
        {"no ACL, in a folder that gives new files one", false, false, true},
        {"an ACL of its own, in such a folder", true, true, true},
    };
    int number = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string folder = place_ + "/case" + std::to_string(number);
        std::filesystem::create_directory(folder);
        const std::string file = folder + "/Ana" + std::to_string(number++) + ".txt";
        writeFile(file, "old");
        chmod(file.c_str(), 0640);
        const bool set =
            (!each.note || setxattr(file.c_str(), "user.divanel.note", "fica", 4, 0) == 0) &&
            (!each.ownAcl || setxattr(file.c_str(), "system.posix_acl_access", access.data(),
                                      access.size(), 0) == 0) &&
            (!each.defaultFolder || setxattr(folder.c_str(), "system.posix_acl_default",
                                             folderDefault.data(), folderDefault.size(), 0) == 0);
        if (!set) {
            GTEST_SKIP() << "the scratch folder's file system takes no extended attributes or "
                            "ACLs: "
                         << std::strerror(errno);
        }
        const ino_t inode = statOf(file).st_ino;
        EXPECT_EQ(save(reach(file)), "");
        EXPECT_EQ(readFile(file), shortTranscript().bytes);
        if (throughLink()) {
            EXPECT_EQ(statOf(file).st_ino, inode) << "through a link: written in place";
        } else {
            EXPECT_NE(statOf(file).st_ino, inode) << "the path itself: replaced by a new file";
        }
        EXPECT_EQ(statOf(file).st_mode & 07777, 0640U);
        EXPECT_EQ(attribute(file, "user.divanel.note"),
                  each.note ? std::optional<std::string>("fica") : std::nullopt);
        EXPECT_EQ(attribute(file, "system.posix_acl_access"),
                  each.ownAcl ? std::optional<std::string>(access) : std::nullopt);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{std::filesystem::path(file).filename()});
        EXPECT_TRUE(std::filesystem::is_empty(tmp_));
    }
}

TEST_P(SaveTarget, AnotherUsersFileSavedByRootKeepsItsOwnerGroupAndMode) {
    SKIP_UNLESS_ROOT("to give a file to another user and save it over that user's head");
    const std::string file = place_ + "/Ana.txt";
    writeFile(file, "old");
    own(file, kNobody, kNogroup, 0640);
    EXPECT_EQ(save(reach(file)), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNogroup);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"Ana.txt"});
}

TEST_P(SaveTarget, TheOwnerKeepsAGroupTheyAreNotIn) {
    SKIP_UNLESS_ROOT("to switch to an unprivileged user");
    // The folder is the user's, so a rename would work, but the copy could not get the group.
    const std::string folder = nobodysFolder("mine");
    const std::string file = folder + "/Ana.txt";
    writeFile(file, "old");
    own(file, kNobody, 0, 0640);
    const ino_t inode = statOf(file).st_ino;
    EXPECT_EQ(save(reach(file), shortTranscript(), As{.nobody = true}), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, 0U);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Ana.txt"});
}

TEST_P(SaveTarget, AWritableFileInAFolderTheUserMayNotWriteIsSaved) {
    SKIP_UNLESS_ROOT("to switch to an unprivileged user (root ignores folder modes)");
    const std::string file = place_ + "/Ana.txt"; // place_ is root's, mode 0755
    writeFile(file, std::string(5000, '\x01'));
    own(file, kNobody, kNogroup, 0644);
    EXPECT_EQ(save(reach(file), shortTranscript(), As{.nobody = true}), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    EXPECT_EQ(statOf(file).st_uid, kNobody);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"Ana.txt"});
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)); // where the old bytes waited meanwhile
}

TEST_P(SaveTarget, AFileTheUserMayNotWriteIsRefusedThoughTheFolderIsTheirs) {
    SKIP_UNLESS_ROOT("to switch to an unprivileged user");
    const std::string folder = nobodysFolder("mine");
    const std::string file = folder + "/Ana.txt";
    writeFile(file, "old");
    own(file, 0, 0, 0644);
    const std::string path = reach(file);
    EXPECT_EQ(save(path, shortTranscript(), As{.nobody = true}), cannotCreate(path, EACCES));
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(statOf(file).st_uid, 0U);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"Ana.txt"});
}

TEST_P(SaveTarget, AFullDiskDuringAnInPlaceWriteLeavesTheOldBytes) {
    SKIP_UNLESS_ROOT("to mount a small tmpfs");
    const std::string point = dir_ / "small";
    const Mount small(point, "tmpfs", "size=256k");
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
    }
    const std::string file = point + "/Ana.txt";
    const std::string old(4000, '\x01');
    writeFile(file, old);
    ASSERT_EQ(link(file.c_str(), (point + "/outro-nome.txt").c_str()), 0); // so: in place
    {
        const int filler = open((point + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    const ino_t inode = statOf(file).st_ino;
    const std::string path = reach(file);
    EXPECT_EQ(save(path, longTranscript()), cannotWrite(path, ENOSPC));
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(readFile(point + "/outro-nome.txt"), old);
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(namesIn(point), (std::set<std::string>{"Ana.txt", "filler", "outro-nome.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

TEST_P(SaveTarget, TheFileSizeLimitPartWayThroughAnInPlaceWriteLeavesTheOldBytes) {
    // ramfs reserves no space ahead, so the writing itself runs into the limit, after part of
    // the old bytes has been overwritten: they must be put back.
    SKIP_UNLESS_ROOT("to mount a ramfs");
    const std::string point = dir_ / "ram";
    const Mount ram(point, "ramfs", "");
    if (!ram.mounted()) {
        GTEST_SKIP() << "cannot mount a ramfs here: " << ram.error();
    }
    const std::string file = point + "/Ana.txt";
    const std::string old(8192, '\x01');
    writeFile(file, old);
    ASSERT_EQ(link(file.c_str(), (point + "/outro-nome.txt").c_str()), 0);
    const ino_t inode = statOf(file).st_ino;
    const std::string path = reach(file);
    EXPECT_EQ(save(path, longTranscript(), As{.fileSizeLimit = 20000}), cannotWrite(path, EFBIG));
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(statOf(file).st_ino, inode);
    EXPECT_EQ(namesIn(point), (std::set<std::string>{"Ana.txt", "outro-nome.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

// A file system of its own in an image file, mounted through a loop device; unmounted (and the
// loop device let go) however the test ends.
class LoopMount {
public:
    LoopMount(const std::string& image, const std::string& point, const std::string& mkfs) {
        writeFile(image, "");
        if (truncate(image.c_str(), 128 << 20) != 0) {
            error_ = std::string("cannot make the image: ") + std::strerror(errno);
            return;
        }
        const ProcessResult made = runProcess(mkfs, {"-q", image}, "");
        if (made.status != 0) {
            error_ = mkfs + " failed: " + made.err;
            return;
        }
        std::filesystem::create_directory(point);
        const ProcessResult mounted = runProcess("/bin/mount", {"-o", "loop", image, point}, "");
        if (mounted.status != 0) {
            error_ = "cannot mount it through a loop device: " + mounted.err;
            return;
        }
        point_ = point;
    }
    ~LoopMount() {
        if (!point_.empty() && umount(point_.c_str()) != 0) {
            umount2(point_.c_str(), MNT_DETACH);
        }
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool mounted() const { return !point_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string point_;
    std::string error_;
};

// Fills the file system that holds folder, then gives back `spare` bytes of it.
void fill(const std::string& folder, off_t spare) {
    const std::string filler = folder + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(65536, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    fsync(fd);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, info.st_size - spare)), 0);
    syncfs(fd);
    close(fd);
}

// Larger than the room left below, smaller than the file it replaces.
const Transcript& mediumTranscript() {
    static const Transcript transcript = [] {
        std::string input;
        for (int i = 0; i < 45'000; ++i) {
            input += "Tenho medo do meu pai e não sei o que fazer, doutora.\n";
        }
        return makeTranscript(input,
                              "Ana> Tenho medo do meu pai e não sei o que fazer, doutora.\n");
    }();
    return transcript;
}

// A nearly full btrfs, which copies on write: overwriting the file's blocks needs new room, so
// the in-place write of a hard-linked file with an attribute runs out part way, once it has
// changed the file, and writing its old bytes back would need new room too. The file ends
// whole and old, or the error names the copy of its old bytes, and that copy is whole.
TEST_P(SaveTarget, AHardLinkedFileOnANearlyFullBtrfsIsLeftOldOrItsOldBytesAreNamed) {
    SKIP_UNLESS_ROOT("to mount a btrfs through a loop device");
    std::string filesystems;
    {
        std::ifstream known("/proc/filesystems");
        filesystems.assign(std::istreambuf_iterator<char>(known), {});
    }
    if (filesystems.find("\tbtrfs\n") == std::string::npos) {
        GTEST_SKIP() << "the kernel has no btrfs (/proc/filesystems)";
    }
    const std::string mkfs = "/usr/sbin/mkfs.btrfs";
    if (access(mkfs.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "needs " << mkfs << " (Debian package btrfs-progs)";
    }
    const std::string point = dir_ / "btrfs";
    const LoopMount btrfs(dir_ / "btrfs.img", point, mkfs);
    if (!btrfs.mounted()) {
        GTEST_SKIP() << btrfs.error();
    }
    const std::string file = point + "/Ana.txt";
    const std::string other = point + "/outro-nome.txt";
    const std::string old(6 << 20, '\x01');
    writeFile(file, old);
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.divanel.note", "fica", 4, 0), 0);
    fill(point, 1 << 20);
    ASSERT_GT(mediumTranscript().bytes.size(), 2U << 20);
    ASSERT_LT(mediumTranscript().bytes.size(), old.size());

    const std::string path = reach(file);
    const std::string error = save(path, mediumTranscript());
    const std::string changed =
        cli() ? tests::cliCannotWrite(path, ENOSPC) +
                    "; ele ficou em parte mudado, e seus bytes antigos estão guardados em "
              : "Stream write error: " + path + " was changed; its old bytes are kept in ";
    const std::string copyEnd = cli() ? "" : ". " + platform::SystemReason(ENOSPC);
    if (error == cannotWrite(path, ENOSPC)) {
        EXPECT_EQ(readFile(file) == old, true) << "the file is not its old self";
        EXPECT_TRUE(std::filesystem::is_empty(tmp_));
    } else if (error.starts_with(changed) && error.ends_with(copyEnd)) {
        const std::string copy =
            error.substr(changed.size(), error.size() - changed.size() - copyEnd.size());
        std::cout << "[ copy     ] " << copy << "\n";
        EXPECT_EQ(readFile(copy) == old, true) << "the copy is not the old bytes";
        std::filesystem::remove(copy);
    } else {
        ADD_FAILURE() << "the save said: \"" << error << "\"";
    }
    EXPECT_EQ(readFile(other) == readFile(file), true);
    EXPECT_EQ(statOf(file).st_nlink, 2U);
    char value[8] = {};
    EXPECT_EQ(getxattr(file.c_str(), "user.divanel.note", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "fica");
    for (const std::string& name : namesIn(point)) {
        EXPECT_EQ(name.find(".divanel-new-"), std::string::npos) << name << " was left";
    }
}

// No room for the copy of the old bytes, beside the file or in the temporary folder (one tiny
// tmpfs holds both, full): the save says so, and the file is as it was.
TEST_P(SaveTarget, NoRoomForTheCopyOfTheOldBytesIsSaidAndTheFileIsUntouched) {
    SKIP_UNLESS_ROOT("to mount a small tmpfs");
    const std::string point = dir_ / "small";
    const Mount small(point, "tmpfs", "size=256k");
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
    }
    const std::string file = point + "/Ana.txt";
    const std::string old(100'000, '\x01');
    writeFile(file, old);
    ASSERT_EQ(link(file.c_str(), (point + "/outro-nome.txt").c_str()), 0);
    const std::string tmp = point + "/tmp";
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1); // put back by TearDown
    fill(point, 0);
    // Through a link, the link is in the same tmpfs: the copy would go beside it.
    const std::string path = throughLink() ? point + "/atalho.txt" : file;
    if (throughLink()) {
        ASSERT_EQ(symlink("Ana.txt", path.c_str()), 0);
    }
    const ino_t inode = statOf(file).st_ino;
    EXPECT_EQ(save(path, longTranscript()),
              cli() ? "não há espaço para guardar uma cópia dos bytes antigos de " + path +
                          ", que não foi mudado" + tests::because(ENOSPC)
                    : tests::boxText("Stream write error: no room to keep a copy of the old "
                                     "bytes of " +
                                         path + ", which was not changed",
                                     ENOSPC));
    EXPECT_EQ(readFile(file) == old, true);
    EXPECT_EQ(statOf(file).st_ino, inode);
    std::set<std::string> names{"Ana.txt", "filler", "outro-nome.txt", "tmp"};
    if (throughLink()) {
        names.insert("atalho.txt");
    }
    EXPECT_EQ(namesIn(point), names);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_P(SaveTarget, InodeFlagsStay) {
    const std::string file = place_ + "/Ana.txt";
    writeFile(file, "old");
    // chattr +d +A: no dump, no access times.
    int flags = 0;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool read = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    const int wanted = flags | FS_NODUMP_FL | FS_NOATIME_FL;
    const bool set = read && ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
    const int error = errno;
    close(fd);
    if (!set) {
        GTEST_SKIP() << "the scratch folder's file system keeps no d and A flags: "
                     << std::strerror(error);
    }
    EXPECT_EQ(save(reach(file)), "");
    EXPECT_EQ(readFile(file), shortTranscript().bytes);
    const int after = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(after, 0);
    flags = 0;
    EXPECT_EQ(ioctl(after, FS_IOC_GETFLAGS, &flags), 0);
    close(after);
    EXPECT_EQ(flags, wanted);
    EXPECT_EQ(namesIn(place_), std::set<std::string>{"Ana.txt"});
    EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

// One of the kernel's protections for folders anyone may write to, as this machine has it set.
int protection(const std::string& setting) {
    std::ifstream in("/proc/sys/fs/" + setting);
    int level = -1;
    in >> level;
    return level;
}

// What another user left in a folder anyone may write to (mode 1777 and root's, as /tmp is): a
// link to a file of root's, a regular file and a FIFO. Saved over by root, each is treated as
// `printf x > PATH` by root treats it under the machine's settings: refused where the setting
// protects it, followed and written where it is 0.
TEST_P(SaveTarget, WhatAnotherUserLeftInAStickyFolderIsTreatedAsAPlainWriteTreatsIt) {
    SKIP_UNLESS_ROOT("to leave files there as another user and save over them as root");
    struct Case {
        std::string entry;
        std::string setting;
    };
    for (const Case& each :
         {Case{"link", "protected_symlinks"}, Case{"regular", "protected_regular"},
          Case{"fifo", "protected_fifos"}}) {
        SCOPED_TRACE(each.entry);
        const int level = protection(each.setting);
        ASSERT_GE(level, 0) << "cannot read /proc/sys/fs/" << each.setting;
        // From level 1 on every case here is protected: the folder is writable by all, and what
        // is in it belongs neither to root nor to the folder's owner.
        const bool protectedHere = level > 0;
        std::cout << "[ case     ] " << describe(GetParam()) << ": fs." << each.setting << " = "
                  << level << ", so another user's " << each.entry << " is "
                  << (protectedHere ? "refused to root" : "followed and written by root") << "\n";

        // Once by a plain write, once by the save, each on a scene of its own.
        struct Outcome {
            bool refused = false;
            std::string arrived; // what reached the link's target, the file or the FIFO's reader
        };
        Outcome outcomes[2];
        for (int by = 0; by < 2; ++by) {
            const std::string folder = dir_ / ("sticky-" + each.entry + std::to_string(by));
            const std::string victim = place_ + "/victim-" + each.entry + std::to_string(by);
            const std::string planted = folder + "/" + each.entry + std::to_string(by);
            std::filesystem::create_directory(folder);
            own(folder, 0, 0, 01777);
            writeFile(victim, "old");
            ASSERT_TRUE(asNobody([&] {
                if (each.entry == "link") {
                    return symlink(victim.c_str(), planted.c_str()) == 0;
                }
                if (each.entry == "fifo") {
                    return mkfifo(planted.c_str(), 0666) == 0;
                }
                const int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                return fd >= 0 && write(fd, "old", 3) == 3 && close(fd) == 0;
            }));
            const std::string path = reach(planted);
            std::optional<FifoReader> reader;
            if (each.entry == "fifo") {
                reader.emplace(planted);
            }
            Outcome& outcome = outcomes[by];
            if (by == 0) {
                outcome.refused =
                    runProcess("/bin/sh", {"-c", "printf x > \"$1\"", "sh", path}, "").status != 0;
            } else {
                const std::string error = save(path);
                outcome.refused = !error.empty();
                if (outcome.refused) {
                    EXPECT_TRUE(error.starts_with(cannotCreateAnyReason(path))) << error;
                }
            }
            if (reader) {
                // A writer of the test's own that comes and goes ends the reader's wait.
                close(open(planted.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
                outcome.arrived = reader->received();
            } else {
                outcome.arrived = readFile(each.entry == "link" ? victim : planted);
            }
            const struct stat left = statOf(planted);
            EXPECT_EQ(left.st_uid, kNobody) << "what the other user left is theirs still";
            EXPECT_EQ(left.st_mode & S_IFMT, each.entry == "link"   ? S_IFLNK
                                             : each.entry == "fifo" ? S_IFIFO
                                                                    : S_IFREG);
        }
        EXPECT_EQ(outcomes[0].refused, protectedHere) << "the plain write, as the setting says";
        EXPECT_EQ(outcomes[1].refused, outcomes[0].refused) << "the save, as the plain write";
        const std::string untouched = each.entry == "fifo" ? "" : "old";
        EXPECT_EQ(outcomes[0].arrived, outcomes[0].refused ? untouched : "x");
        EXPECT_EQ(outcomes[1].arrived, outcomes[1].refused ? untouched : shortTranscript().bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, SaveTarget,
                         ::testing::Values(Route{FrontEnd::SaveToFile, false},
                                           Route{FrontEnd::SaveToFile, true},
                                           Route{FrontEnd::Cli, false}, Route{FrontEnd::Cli, true}),
                         routeName);

// Names the kernel makes itself, which lead to an open descriptor, a pipe or a terminal: what a
// plain write can open, divanel-cli --save writes, and its check before the session agrees.
class KernelNamedPath : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/bin/bash", X_OK) != 0) {
            GTEST_SKIP() << "needs /bin/bash (Debian package bash)";
        }
    }

    // Runs divanel-cli through bash, which makes the path: "$@" is divanel-cli and its options
    // but --save, "$f" a file in the scratch folder.
    ProcessResult throughBash(const std::string& script) {
        std::vector<std::string> args{"-c", script, "bash", dir_ / "arrived", DIVANEL_CLI};
        for (const std::string& arg : cliArgs("")) {
            if (arg == "--save") {
                break;
            }
            args.push_back(arg);
        }
        return runProcess("/bin/bash", args, shortTranscript().input);
    }

    TempDir dir_;
};

TEST_F(KernelNamedPath, StandardOutputAPipe) {
    const ProcessResult run = throughBash("set -o pipefail; f=$1; shift; "
                                          "\"$@\" --save /dev/stdout | cat");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The transcript shown, then the file's bytes once the session ended.
    EXPECT_TRUE(run.out.ends_with(shortTranscript().bytes)) << run.out;
    EXPECT_NE(run.out.find(shortTranscript().shownLine), std::string::npos);
}

TEST_F(KernelNamedPath, AnInheritedDescriptor) {
    writeFile(dir_ / "arrived", "old old old old old");
    const ProcessResult run = throughBash("f=$1; shift; \"$@\" --save /dev/fd/3 3<>\"$f\"");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir_ / "arrived"), shortTranscript().bytes);
    EXPECT_EQ(namesIn(dir_.path().string()), std::set<std::string>{"arrived"});
}

TEST_F(KernelNamedPath, AProcessSubstitution) {
    const ProcessResult run = throughBash("f=$1; shift; \"$@\" --save >(cat > \"$f\"); "
                                          "status=$?; wait $!; exit $status");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dir_ / "arrived"), shortTranscript().bytes);
}

TEST_F(KernelNamedPath, ATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // Raw, so that the bytes arrive as written (no LF made CR LF).
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    cfmakeraw(&modes);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    std::string arrived;
    std::thread reading([&] {
        std::array<char, 4096> buffer{};
        while (arrived.size() < shortTranscript().bytes.size()) {
            pollfd wait{master, POLLIN, 0};
            if (poll(&wait, 1, 60'000) <= 0) {
                break;
            }
            const ssize_t got = read(master, buffer.data(), buffer.size());
            if (got <= 0) {
                break;
            }
            arrived.append(buffer.data(), static_cast<std::size_t>(got));
        }
    });
    const ProcessResult run = runProcess(DIVANEL_CLI, cliArgs(terminal), shortTranscript().input);
    reading.join();
    close(slave);
    close(master);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(arrived, shortTranscript().bytes);
}

// A file of the kernel's own (/proc, /sys) takes each write as a request, and can be neither
// truncated nor reserved: it is written once, through, as a device is. A thread's name
// (/proc/thread-self/comm) keeps the first 15 bytes of a write.
TEST_F(KernelNamedPath, AFileOfTheKernelsIsWrittenOnceThrough) {
    char before[16] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, before), 0);
    TStrings lines;
    lines.Add("oi");
    std::string error;
    try {
        lines.SaveToFile("/proc/thread-self/comm");
    } catch (const std::exception& failed) {
        error = failed.what();
    }
    const std::string now = readFile("/proc/thread-self/comm");
    prctl(PR_SET_NAME, before);
    EXPECT_EQ(error, "");
    EXPECT_EQ(now, "oi\r\n\n"); // the file's bytes, and the line end the kernel shows after them

    // divanel-cli naming its own: one write, nothing else on the file (strace -y names the file
    // each descriptor is open on).
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "needs /usr/bin/strace (Debian package strace) to count the writes";
    }
    const std::string log = dir_ / "strace.log";
    // A sanitized build's leak check cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> args{"-E",
                                  std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                      ":detect_leaks=0",
                                  "-f",
                                  "-qq",
                                  "-y",
                                  "-o",
                                  log,
                                  "-e",
                                  "trace=write,writev,pwrite64,pwritev,pwritev2,fallocate,"
                                  "ftruncate,truncate",
                                  DIVANEL_CLI};
    for (const std::string& arg : cliArgs("/proc/self/comm")) {
        args.push_back(arg);
    }
    const ProcessResult run = runProcess("/usr/bin/strace", args, shortTranscript().input);
    const std::string traced = readFile(log);
    if (run.status != 0 && traced.empty()) {
        GTEST_SKIP() << "strace cannot trace here: " << run.err;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> onTheFile;
    std::istringstream calls(traced);
    for (std::string call; std::getline(calls, call);) {
        if (call.find("/comm>") != std::string::npos) {
            onTheFile.push_back(call);
        }
    }
    ASSERT_EQ(onTheFile.size(), 1U) << traced;
    EXPECT_NE(onTheFile[0].find(" write("), std::string::npos) << onTheFile[0];
    EXPECT_NE(onTheFile[0].find(" = " + std::to_string(shortTranscript().bytes.size())),
              std::string::npos)
        << onTheFile[0];
}

// divanel-cli killed at any moment while it writes a file in place: the file is old or whole,
// or else its old bytes wait beside it in the copy ".<name>.divanel-old-XXXXXX".
TEST(KilledWhileWritingInPlace, TheOldBytesAreInTheFileOrInTheCopy) {
    TempDir dir;
    const std::string path = dir / "Ana.txt";
    const std::string other = dir / "outro-nome.txt";
    std::string input;
    for (int i = 0; i < 60'000; ++i) {
        input += "Tenho medo do meu pai e não sei o que fazer, doutora.\n";
    }
    writeFile(path, "old");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProcess(DIVANEL_CLI, cliArgs(path), input).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    const std::string complete = readFile(path);
    ASSERT_GT(complete.size(), 5'000'000U);

    // The save is the last part of the run: most kills land near the end.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string old = "old " + std::to_string(attempt);
        writeFile(path, old); // in place: the link stays
        ASSERT_EQ(statOf(path).st_nlink, 2U);
        ProcessOptions kill;
        kill.signal = SIGKILL;
        kill.delayMs = static_cast<int>(whole * (65 + 5 * attempt) / 100);
        runProcess(DIVANEL_CLI, cliArgs(path), input, kill);
        const std::string now = readFile(path);
        EXPECT_EQ(readFile(other), now);
        std::vector<std::string> copies;
        for (const std::string& name : namesIn(dir.path().string())) {
            if (name.starts_with(".Ana.txt.divanel-old-")) {
                copies.push_back(dir / name);
            }
        }
        EXPECT_LE(copies.size(), 1U);
        if (now != old && now != complete) {
            EXPECT_EQ(copies.size(), 1U)
                << "after " << kill.delayMs << " ms: " << now.size() << " bytes and no copy";
        }
        for (const std::string& copy : copies) {
            // Killed while copying, the copy may be short; the file is then still untouched.
            const std::string kept = readFile(copy);
            EXPECT_TRUE(now == old ? old.starts_with(kept) : kept == old)
                << "after " << kill.delayMs << " ms the copy holds " << kept.size() << " bytes";
            EXPECT_EQ(statOf(copy).st_mode & 07777, 0600U);
            std::filesystem::remove(copy);
        }
    }
}

} // namespace
} // namespace divanel::tests
