// The transcript's file. A path is looked up once: its folder is opened, then the last name in
// it as a plain write opens it (O_CREAT, so that the kernel's protections for links, files and
// FIFOs in sticky folders apply, and the kernel follows a final link). Everything after goes
// through those descriptors: temporary files are made, renamed and removed in the folder's
// descriptor, never by a path looked up again.
//
// What is not a regular file (a device, a pipe), and a file of the kernel's own (/proc, /sys), is
// written through, once. A regular file the name holds itself is replaced by a finished copy
// that carries all the file is (owner, group, mode, extended attributes and ACLs, inode flags),
// swapped in for exactly the file that was opened; otherwise (hard links, an owner that cannot be
// given, a link as the name...) the file is written in place, its old bytes kept aside until the
// new ones are on disk. A new file is finished under a temporary name and put in place only where
// nothing has appeared under its name meanwhile.
//
// A save never says it is done unless the name leads to what it wrote. Where the name was taken
// from under it (another program renamed a file over it, another save replaced the file), it
// starts again once from the lookup, and then fails with "Cannot create file" if it happens
// again. Two saves of one file take turns on it (flock(2)) where they would otherwise cross.

#include "platform/text/savefile.hpp"

#include "core/storable_line.hpp"
#include "core/windows1252.hpp"
#include "platform/text/strings.hpp"
#include "platform/text/write_all.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace divanel::platform {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kNameMax = 255; // the longest entry name the usual file systems take

// The save's one open of what the name leads to: a plain write's, without truncating. A FIFO
// with no reader is refused at once instead of waited for.
constexpr int kWriteOpen = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// How long a save waits for another save of the same file to finish with it.
constexpr std::chrono::seconds kTurnWait{10};

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes now and says how it went: a close can be the first to report a failed write. After
    // EINTR the descriptor is gone all the same on Linux, and nothing is known to have failed.
    int close() {
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
            return errno;
        }
        return 0;
    }
    void reset() {
        if (fd_ >= 0) {
            const int saved = errno; // a close on the way out hides no earlier error
            ::close(std::exchange(fd_, -1));
            errno = saved;
        }
    }

private:
    int fd_ = -1;
};

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// What one attempt came to: done, or the name was taken from under it before its bytes were in
// place (the save then starts again, once).
enum class Attempt { Done, NameLost };

// Errors that say there is no room: the disk or the user's quota is full.
bool noRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Copies from the current offset of `from` to its end onto `to`; `copied` counts the bytes.
int copyAll(int from, int to, off_t& copied) {
    std::vector<char> buffer(kChunk);
    copied = 0;
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? 0 : errno;
        }
        if (const int error = writeAll(to, {buffer.data(), static_cast<std::size_t>(got)})) {
            return error;
        }
        copied += got;
    }
}

// Copies all of `from` onto the empty `to` inside the kernel (copy_file_range(2)), which spares
// the bytes a trip through the program. Nothing where it cannot: a file system that does not
// take it, or a copy that ended before the file's size (the caller then copies by hand).
std::optional<int> copyInKernel(int from, int to, off_t& copied) {
    struct stat source {};
    if (fstat(from, &source) != 0) {
        return std::nullopt;
    }
    off_t in = 0;
    copied = 0;
    for (;;) {
        const ssize_t put = copy_file_range(from, &in, to, nullptr, 1 << 30, 0);
        if (put > 0) {
            copied += put;
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put == 0 && copied == source.st_size) {
            return 0;
        }
        if (put < 0 && copied > 0) {
            return errno; // it had begun: the error is the copy's (no room, say)
        }
        return std::nullopt;
    }
}

// Makes `to`, an empty file, hold all of `from`: shared blocks where the file system can clone
// them (btrfs, XFS: no room needed, none written), else a copy of the bytes.
int cloneOrCopy(int from, int to, off_t& copied) {
    struct stat cloned {};
    if (ioctl(to, FICLONE, from) == 0 && fstat(to, &cloned) == 0) {
        copied = cloned.st_size;
        return 0;
    }
    if (const std::optional<int> error = copyInKernel(from, to, copied)) {
        return *error;
    }
    if (ftruncate(to, 0) != 0 || lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) {
        return errno;
    }
    return copyAll(from, to, copied);
}

// Makes a folder's entries durable after a rename in it; best effort.
void syncFolder(int folder) {
    const Fd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) {
        fsync(readable.get());
    }
}

// The inode's flags, as chattr sets them: 0 where the file system keeps none, nothing where it
// could not say for another reason.
std::optional<unsigned> inodeFlags(int fd) {
    int flags = 0; // the kernel reads and writes an int, whatever the request's declared type
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        return static_cast<unsigned>(flags);
    }
    if (errno == ENOTTY || errno == EOPNOTSUPP) {
        return 0U;
    }
    return std::nullopt;
}

// A file's extended attributes (its ACLs among them), by name.
using Attributes = std::map<std::string, std::string>;

// What a new file is given by the kernel itself (a security module's label), and what describes
// or vouches for the bytes (file capabilities, which a plain write drops; IMA's hash and EVM's
// signature, which follow the bytes): none of these is kept by a plain write either, so none
// keeps a file from being replaced.
bool followsTheBytes(std::string_view name) {
    static constexpr std::string_view kNames[] = {"security.selinux",  "security.SMACK64",
                                                  "security.apparmor", "security.capability",
                                                  "security.ima",      "security.evm"};
    for (const std::string_view ignored : kNames) {
        if (name == ignored) {
            return true;
        }
    }
    return false;
}

// One attribute's value; 0, ENODATA where it has gone meanwhile, or the errno.
int readAttribute(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return errno;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) { // it grew meanwhile: ask again
            return errno;
        }
    }
}

// The open file's attributes that a replacement must carry (all but those followsTheBytes
// names); none where the file system keeps none, nothing where they could not be read. A user
// sees only the attributes that user may read (trusted.* needs CAP_SYS_ADMIN).
std::optional<Attributes> attributesOf(int fd) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP ? std::optional<Attributes>(Attributes{}) : std::nullopt;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    Attributes attributes;
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.data() + at, ::strnlen(names.data() + at, names.size() - at));
        at += name.size() + 1;
        if (name.empty() || followsTheBytes(name)) {
            continue;
        }
        std::string value;
        if (const int error = readAttribute(fd, name, value)) {
            if (error == ENODATA) {
                continue;
            }
            return std::nullopt;
        }
        attributes.emplace(std::move(name), std::move(value));
    }
    return attributes;
}

// Sets the attributes of one kind: the system.* ones (ACLs, which set the mode's bits too) or
// all the others.
bool setAttributes(int fd, const Attributes& attributes, bool system) {
    for (const auto& [name, value] : attributes) {
        if (name.starts_with("system.") == system &&
            fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

// What a file is, besides its bytes and its links, as a replacement must have it.
struct Identity {
    uid_t owner;
    gid_t group;
    mode_t mode; // the permission and set-id bits
    unsigned flags;
    Attributes attributes;
};

// The identity of the open file; nothing where part of it could not be read.
std::optional<Identity> identityOf(int fd) {
    struct stat info {};
    const std::optional<unsigned> flags = inodeFlags(fd);
    std::optional<Attributes> attributes = attributesOf(fd);
    if (fstat(fd, &info) != 0 || !flags || !attributes) {
        return std::nullopt;
    }
    return Identity{info.st_uid, info.st_gid, info.st_mode & 07777, *flags, std::move(*attributes)};
}

bool sameIdentity(const Identity& one, const Identity& other) {
    return one.owner == other.owner && one.group == other.group && one.mode == other.mode &&
           one.flags == other.flags && one.attributes == other.attributes;
}

// Gives a new, empty file (mode 0600) the identity of the old: its attributes (what the folder
// handed it that the old lacks, a default ACL say, goes), its flags, owner and group, its ACLs
// and its mode. True where it now has all of it.
bool giveIdentity(int fd, const Identity& wanted) {
    const std::optional<Identity> given = identityOf(fd);
    if (!given) {
        return false;
    }
    for (const auto& [name, value] : given->attributes) {
        if (!wanted.attributes.contains(name) && fremovexattr(fd, name.c_str()) != 0 &&
            errno != ENODATA) {
            return false;
        }
    }
    if (!setAttributes(fd, wanted.attributes, false)) {
        return false;
    }
    if (given->flags != wanted.flags) {
        int flags = static_cast<int>(wanted.flags);
        ioctl(fd, FS_IOC_SETFLAGS, &flags); // whether it took is checked below
    }
    if ((given->owner != wanted.owner || given->group != wanted.group) &&
        fchown(fd, wanted.owner, wanted.group) != 0) {
        return false; // an owner or group this process cannot give
    }
    // The ACLs set the permission bits with them, so the file never lets anyone in that the old
    // one kept out (its group, where the ACL's mask is wider than the group's own entry); then
    // the mode, after the owner, which may clear the set-id bits.
    if (!setAttributes(fd, wanted.attributes, true) || fchmod(fd, wanted.mode) != 0) {
        return false;
    }
    const std::optional<Identity> now = identityOf(fd);
    return now && sameIdentity(*now, wanted);
}

// Reserves room for size bytes from the start of the file, its size unchanged, with the file
// system's own fallocate(2): nothing is written. Only a lack of room is an error: where the file
// system cannot reserve, the writes that follow find out for themselves.
int reserve(int fd, off_t size) {
    int result = 0;
    do {
        result = size > 0 ? fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) : 0;
    } while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    return noRoom(error) || error == EFBIG || error == EIO ? error : 0;
}

// Six letters from the kernel's random source for a temporary name.
std::optional<std::string> randomLetters() {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char drawn[6];
    if (getrandom(drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) {
        return std::nullopt;
    }
    std::string letters;
    for (const unsigned char byte : drawn) {
        letters += kLetters[byte % kLetters.size()];
    }
    return letters;
}

// A file made in a folder for the save, removed through the folder's descriptor when it goes out
// of scope unless it was renamed into place or kept, and only while its name still holds what
// the save left there.
class Temporary {
public:
    // ".<name>.divanel-<tag>-XXXXXX" in folder, made exclusively with mode, so that the umask,
    // the folder's default ACL and its group shape it as they shape any new file there. Nothing,
    // with errno saying why, where the folder cannot take it.
    static std::optional<Temporary> make(int folder, const std::string& name, std::string_view tag,
                                         mode_t mode) {
        const std::string tail = ".divanel-" + std::string(tag) + "-";
        const std::string stem = "." + name.substr(0, kNameMax - 1 - tail.size() - 6) + tail;
        Fd ownFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0)); // the copy aside outlives the lookup
        int error = ownFolder ? EEXIST : errno;
        for (int attempt = 0; ownFolder && error == EEXIST && attempt < 100; ++attempt) {
            const std::optional<std::string> letters = randomLetters();
            if (!letters) {
                error = EIO;
                break;
            }
            std::string made = stem + *letters;
            Fd file(openat(folder, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            struct stat info {};
            if (file && fstat(file.get(), &info) == 0) {
                return Temporary(std::move(ownFolder), std::move(made), std::move(file), info);
            }
            error = errno;
            if (file) {
                unlinkat(folder, made.c_str(), 0);
            }
        }
        errno = error;
        return std::nullopt;
    }

    ~Temporary() { remove(); }
    Temporary(Temporary&& other) noexcept
        : folder_(std::move(other.folder_))
        , name_(std::exchange(other.name_, {}))
        , file_(std::move(other.file_))
        , held_(other.held_)
        , made_(other.made_) {}
    Temporary& operator=(Temporary&&) = delete;

    Fd& file() { return file_; }
    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }
    void keep() { name_.clear(); }

    // Renames it to name where nothing is there yet.
    enum class Placed { Yes, NameTaken, No };
    Placed placeAsNew(const std::string& name) {
        if (renameat2(folder_.get(), name_.c_str(), folder_.get(), name.c_str(),
                      RENAME_NOREPLACE) == 0) {
            name_.clear();
            return Placed::Yes;
        }
        // Where the file system knows no such rename (NFS), a hard link refuses to replace as
        // well; the temporary name then goes as usual.
        if (errno == EINVAL &&
            linkat(folder_.get(), name_.c_str(), folder_.get(), name.c_str(), 0) == 0) {
            return Placed::Yes;
        }
        return errno == EEXIST ? Placed::NameTaken : Placed::No;
    }

    // Swaps it in for the file under name, which must be the file `old` describes; the old file
    // then leaves with the temporary name (and is removed with it). Another file under the name
    // meanwhile is the name lost: that file keeps it, or gets it back.
    enum class Replaced { Yes, NameLost, No };
    Replaced replace(const std::string& name, const struct stat& old) {
        const int folder = folder_.get();
        struct stat now {};
        if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, old)) {
            return Replaced::NameLost;
        }
        if (renameat2(folder, name_.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
            // Gone meanwhile; or a file system without the exchange, a file mounted over the
            // name...
            return errno == ENOENT ? Replaced::NameLost : Replaced::No;
        }
        if (holds(old)) {
            held_ = old;
            return Replaced::Yes;
        }
        // Another file had taken the name in the instant since it was looked at: it gets its
        // name back. What the temporary name holds after that is removed only if it is the copy.
        renameat2(folder, name_.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
        held_ = made_;
        return Replaced::NameLost;
    }

private:
    Temporary(Fd folder, std::string name, Fd file, const struct stat& made)
        : folder_(std::move(folder))
        , name_(std::move(name))
        , file_(std::move(file))
        , held_(made)
        , made_(made) {}

    bool holds(const struct stat& file) const {
        struct stat now {};
        return fstatat(folder_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               sameFile(now, file);
    }

    // Never removes what may be someone else's file.
    void remove() {
        if (!name_.empty() && holds(held_)) {
            unlinkat(folder_.get(), name_.c_str(), 0);
        }
    }

    Fd folder_;
    std::string name_;
    Fd file_;
    struct stat held_ {}; // what the temporary name should hold now
    struct stat made_ {}; // the file made under it
};

// While alive, a closed pipe (SIGPIPE) or the file size limit (SIGXFSZ) makes a write fail with
// an error, as every other failure does, instead of ending the program.
class HeldWriteSignals {
public:
    HeldWriteSignals() { hold(); }
    ~HeldWriteSignals() { release(); }
    HeldWriteSignals(const HeldWriteSignals&) = delete;
    HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

    // Runs wait with the signals as they were before the save: a wait for a slow reader may run
    // the caller's own loop for as long as the reader takes, and that loop's signals are its own.
    bool whileReleased(const SaveWait& wait, int fd) {
        release();
        const bool goOn = wait(fd);
        hold();
        return goOn;
    }

private:
    void hold() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGPIPE);
        sigaddset(&held, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
        sigpending(&pendingBefore_);
    }
    void release() {
        // A signal our own writes raised is taken off again; one pending before is left alone.
        sigset_t pending;
        sigpending(&pending);
        for (const int signal : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&pending, signal) == 1 && sigismember(&pendingBefore_, signal) != 1) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, signal);
                const timespec now{};
                sigtimedwait(&one, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

    sigset_t previous_{};
    sigset_t pendingBefore_{};
};

// The file's bytes, made a chunk at a time so that neither a long transcript nor a long line is
// ever held twice, and made only to be written: their number is counted, never made.
class FileBytes {
public:
    explicit FileBytes(const TStrings& lines)
        : lines_(lines)
        , count_(lines.Count()) {}

    off_t size() const {
        off_t total = 0;
        lines_.ForEach(count_, [&total](std::string_view line) {
            total += static_cast<off_t>(core::fileLineSize(line));
            return true;
        });
        return total;
    }

    // Writes every byte to fd; 0 or the first errno. Where fd would block, wouldBlock is asked
    // as writeAll asks it.
    int writeTo(int fd, const std::function<bool()>& wouldBlock = {}) const {
        return inChunks(
            [fd, &wouldBlock](std::string_view chunk) { return writeAll(fd, chunk, wouldBlock); });
    }

    // The same into a regular file from its start, which is sent on to the disk as it goes
    // (sync_file_range(2), every few megabytes): the disk writes while the rest is encoded, and
    // the fsync that ends the save has little left to wait for.
    int writeToFile(int fd) const {
        constexpr off_t kSendEvery = 8 << 20;
        off_t written = 0;
        off_t sent = 0;
        return inChunks([&](std::string_view chunk) {
            const int error = writeAll(fd, chunk);
            written += static_cast<off_t>(chunk.size());
            if (error == 0 && written - sent >= kSendEvery) {
                sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
                sent = written;
            }
            return error;
        });
    }

private:
    // Where a line longer than a chunk may be cut: before a byte that no sequence continues
    // into, which is one that starts a character or follows three bytes that continue one (a
    // sequence has four bytes at most, so one that began earlier has ended). The decoder takes
    // the same steps over the pieces as over the whole, and a cut moves at most three bytes on.
    static std::size_t cutAfter(std::string_view line, std::size_t at) {
        const auto continues = [&](std::size_t i) {
            return (static_cast<unsigned char>(line[i]) & 0xC0U) == 0x80U;
        };
        while (at < line.size() && continues(at) &&
               !(continues(at - 1) && continues(at - 2) && continues(at - 3))) {
            ++at;
        }
        return at;
    }

    // Hands take() the bytes in chunks of about kChunk; stops at the first errno it returns. The
    // lines are encoded straight into one buffer, which has room for a chunk begun and one more
    // piece of a line with its CR LF.
    template <typename Take> int inChunks(Take take) const {
        constexpr std::size_t kRoom = 2 * kChunk + 8;
        const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kRoom);
        char* const start = buffer.get();
        char* out = start;
        int error = 0;
        const auto full = [&] { return static_cast<std::size_t>(out - start) >= kChunk; };
        const auto handOver = [&] {
            error = take(std::string_view(start, static_cast<std::size_t>(out - start)));
            out = start;
            return error == 0;
        };
        lines_.ForEach(count_, [&](std::string_view line) {
            while (line.size() > kChunk) {
                const std::size_t cut = cutAfter(line, kChunk);
                out = core::encodeWindows1252Into(out, line.substr(0, cut));
                line.remove_prefix(cut);
                if (full() && !handOver()) {
                    return false;
                }
            }
            out = core::encodeFileLineInto(out, line);
            return !full() || handOver();
        });
        if (error == 0 && out != start) {
            handOver();
        }
        return error;
    }

    const TStrings& lines_;
    std::size_t count_; // the lines there when the save began; the list only grows
};

// What a path leads to, from one lookup by the kernel.
struct Target {
    Fd folder;                        // the folder that holds the path's last name (O_PATH)
    std::string name;                 // that name
    std::optional<struct stat> entry; // what the name itself is, a link unfollowed; none: nothing
    Fd file;                          // what the name leads to, opened as asked
    int error = 0;                    // why the folder or the file could not be opened
};

enum class Open { ForWriting, ToInspect };

// Opens the folder of the path's last name, and what that name leads to: for writing as the
// save opens it, or only to look at (O_PATH, which opens no FIFO and no device). Where nothing
// is under the name, nothing is opened or created.
Target lookUp(const std::string& path, Open how) {
    Target target;
    if (path.empty() || path.back() == '/') {
        target.error = path.empty() ? ENOENT : EISDIR; // a folder's name, never a file's
        return target;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    target.name = slash == std::string::npos ? path : path.substr(slash + 1);
    target.folder = Fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat entry {};
    if (!target.folder ||
        fstatat(target.folder.get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        target.error = errno == ENOENT && target.folder ? 0 : errno;
        return target;
    }
    target.entry = entry;
    const int flags = how == Open::ForWriting ? kWriteOpen : O_PATH | O_CLOEXEC;
    target.file = Fd(openat(target.folder.get(), target.name.c_str(), flags, 0666));
    target.error = target.file ? 0 : errno;
    return target;
}

// Whether the name still leads, as the kernel follows it, to the file the save opened.
bool stillLeadsTo(const Target& target, const struct stat& file) {
    struct stat now {};
    return fstatat(target.folder.get(), target.name.c_str(), &now, 0) == 0 && sameFile(now, file);
}

// Whether the file is one of the kernel's own (/proc, /sys and what is mounted there), whose
// "files" take each write as a request: they are written once, through, as a device is.
bool kernelsOwn(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Takes the open file for this save alone (flock(2)), waiting a while for another save that has
// it: two in-place writes never mix their bytes, and two replacements never cross. False where
// the other save kept it all that while; a file system without such locks is taken as free.
bool takeTurn(int fd) {
    const auto until = std::chrono::steady_clock::now() + kTurnWait;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

// Writes, syncs and closes a file made for the save; a failure on the way is a write error.
void finishFile(Fd& file, const FileBytes& bytes) {
    int error = bytes.writeToFile(file.get());
    if (error == 0 && fsync(file.get()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = file.close();
    }
    if (error != 0) {
        throw EWriteError(error);
    }
}

// A device, a pipe or a file of the kernel's: written through the one descriptor it was opened
// with, nothing else. It stays non-blocking, so that a reader that stalls is waited for with
// wait (poll(2) without one), which may give the save up.
void writeStream(Fd file, const FileBytes& bytes, const SaveWait& wait) {
    bool abandoned = false;
    const auto wouldBlock = [&] {
        if (wait) {
            abandoned = !wait(file.get());
            return !abandoned;
        }
        pollfd writable{file.get(), POLLOUT, 0};
        while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
        }
        return true;
    };
    if (const int error = bytes.writeTo(file.get(), wouldBlock); error != 0) {
        if (abandoned) {
            throw ESaveAbandoned();
        }
        throw EWriteError(error);
    }
    // A pipe or a terminal cannot be synced at all.
    int error = 0;
    if (fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        error = errno;
    }
    if (error == 0) {
        error = file.close();
    }
    if (error != 0) {
        throw EWriteError(error);
    }
}

// Nothing is under the name yet: the file is finished under a temporary name, made as a plain
// write makes a new file, and renamed into place only where nothing has come meanwhile, so that
// an interrupted save leaves no half file under the name.
Attempt createNew(const Target& target, const FileBytes& bytes, const std::string& path) {
    std::optional<Temporary> made = Temporary::make(target.folder.get(), target.name, "new", 0666);
    if (!made) {
        throw EFCreateError(path, errno);
    }
    finishFile(made->file(), bytes);
    switch (made->placeAsNew(target.name)) {
    case Temporary::Placed::Yes:
        syncFolder(target.folder.get());
        return Attempt::Done;
    case Temporary::Placed::NameTaken:
        return Attempt::NameLost;
    case Temporary::Placed::No:
        break;
    }
    throw EFCreateError(path, errno); // the rename's, or the link's
}

// Replaces the file the name holds by a finished copy, where the copy can be all the file is:
// its one link, its owner, group and mode, its extended attributes and ACLs, its inode flags.
// Nothing, having changed nothing, where it cannot: the caller then writes in place.
std::optional<Attempt> replaceByRename(const Target& target, const struct stat& old,
                                       const FileBytes& bytes, const std::string& path) {
    const int file = target.file.get();
    const std::optional<Identity> identity = identityOf(file);
    if (old.st_nlink != 1 || !identity ||
        (identity->flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        return std::nullopt;
    }
    std::optional<Temporary> copy = Temporary::make(target.folder.get(), target.name, "new", 0600);
    if (!copy || !giveIdentity(copy->fd(), *identity)) {
        return std::nullopt; // a folder the user may not write to, an owner not theirs to give...
    }
    if (const int error = bytes.writeToFile(copy->fd()); error != 0) {
        throw EWriteError(error);
    }
    // A write by a user without CAP_FSETID clears the set-id bits: they are set again.
    struct stat written {};
    if (fstat(copy->fd(), &written) != 0 ||
        ((written.st_mode & 07777) != identity->mode && fchmod(copy->fd(), identity->mode) != 0)) {
        return std::nullopt;
    }
    const std::optional<Identity> now = identityOf(copy->fd());
    if (!now || !sameIdentity(*now, *identity)) {
        return std::nullopt;
    }
    if (fsync(copy->fd()) != 0) {
        throw EWriteError(errno);
    }
    if (const int error = copy->file().close(); error != 0) {
        throw EWriteError(error);
    }
    if (!takeTurn(file)) {
        throw EFCreateError(path, EWOULDBLOCK); // another save kept the file all that while
    }
    switch (copy->replace(target.name, old)) {
    case Temporary::Replaced::Yes:
        syncFolder(target.folder.get());
        return Attempt::Done;
    case Temporary::Replaced::NameLost:
        return Attempt::NameLost;
    case Temporary::Replaced::No:
        break;
    }
    return std::nullopt;
}

// The old bytes of a file written in place, in a private copy.
struct OldCopy {
    Temporary file;
    off_t size = 0;
    std::string shownPath; // where the user finds it
};

// Copies the file aside (mode 0600): beside its name where that folder takes the copy, else in
// the temporary folder ($TMPDIR, or /tmp). Where neither has room, nothing has been written.
// meanwhile runs once, while the first copy made goes to the disk.
OldCopy copyAside(int reader, const Target& target, const std::string& path,
                  std::function<void()> meanwhile) {
    int wantedRoom = 0; // the errno that said there was no room, if one did
    int lastError = 0;
    const auto failed = [&](int error) {
        lastError = error;
        if (wantedRoom == 0 && noRoom(error)) {
            wantedRoom = error;
        }
    };
    const auto copyInto = [&](int folder,
                              const std::string& shownFolder) -> std::optional<OldCopy> {
        std::optional<Temporary> made = Temporary::make(folder, target.name, "old", 0600);
        if (!made) {
            failed(errno);
            return std::nullopt;
        }
        off_t copied = 0;
        int error = cloneOrCopy(reader, made->fd(), copied);
        if (error == 0 && meanwhile) {
            // The disk takes the copy while the program works out what it needs next.
            sync_file_range(made->fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            std::exchange(meanwhile, {})();
        }
        if (error == 0 && fsync(made->fd()) != 0) {
            error = errno;
        }
        if (error == 0) {
            std::string shown = shownFolder + made->name();
            return OldCopy{std::move(*made), copied, std::move(shown)};
        }
        failed(error);
        return std::nullopt; // what was made goes again
    };
    const std::size_t slash = path.rfind('/');
    if (std::optional<OldCopy> beside = copyInto(
            target.folder.get(), slash == std::string::npos ? "" : path.substr(0, slash + 1))) {
        return std::move(*beside);
    }
    const char* variable = std::getenv("TMPDIR");
    const std::string temporary = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const Fd folder(open(temporary.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        failed(errno);
    }
    if (std::optional<OldCopy> there =
            folder ? copyInto(folder.get(), temporary.ends_with('/') ? temporary : temporary + "/")
                   : std::nullopt) {
        return std::move(*there);
    }
    if (wantedRoom != 0) {
        throw ENoRoomForOldBytes(path, wantedRoom);
    }
    throw EWriteError(lastError);
}

// Makes the file hold the copy's bytes again: their blocks shared where the file system can
// clone them (which needs no room), else written back.
bool putBack(int file, OldCopy& copy) {
    if (ftruncate(file, copy.size) != 0) {
        return false;
    }
    if (ioctl(file, FICLONE, copy.file.fd()) != 0) {
        off_t copied = 0;
        if (lseek(file, 0, SEEK_SET) != 0 || lseek(copy.file.fd(), 0, SEEK_SET) != 0 ||
            copyAll(copy.file.fd(), file, copied) != 0 || copied != copy.size) {
            return false;
        }
    }
    return fsync(file) == 0;
}

// Puts the old bytes back; true when the file is as it was. On a file system that copies on
// write (btrfs), the new bytes hold their room until the file lets go of them: emptied, and the
// file system synced, the file can take the old bytes again.
bool restore(int file, OldCopy& copy) {
    return putBack(file, copy) ||
           (ftruncate(file, 0) == 0 && syncfs(file) == 0 && putBack(file, copy));
}

// Overwrites the file through the descriptor the lookup gave, which keeps everything it is. Its
// old bytes wait in a copy until the new ones are synced, and go back on any failure; the copy is
// removed once it is not needed, and kept, and named, only where putting the old bytes back
// failed too. Done only where the name, followed as the kernel follows it, still leads to the
// file written; otherwise the file gets its old bytes back and the name is lost.
Attempt writeInPlace(const Target& target, const struct stat& old, const FileBytes& bytes,
                     const std::string& path) {
    const int file = target.file.get();
    if (!takeTurn(file)) {
        throw EFCreateError(path, EWOULDBLOCK); // another save kept the file all that while
    }
    if (!stillLeadsTo(target, old)) {
        return Attempt::NameLost; // nothing written yet
    }
    // Read through the kernel's own name for the open file, so no path is looked up again.
    Fd reader(open(("/proc/self/fd/" + std::to_string(file)).c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!reader) {
        throw EFCreateError(path, errno); // its old bytes could not be kept safe
    }
    off_t size = 0;
    OldCopy copy = copyAside(reader.get(), target, path, [&] { size = bytes.size(); });
    reader.reset();

    if (const int reserved = reserve(file, size); reserved != 0) {
        // Lets go of what was reserved past the end, if anything; the old bytes stay either way.
        [[maybe_unused]] const int trimmed = ftruncate(file, copy.size);
        throw EWriteError(reserved); // no room for the new bytes: the file is as it was
    }
    int error = lseek(file, 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0) {
        error = bytes.writeToFile(file);
    }
    if (error == 0 && ftruncate(file, size) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(file) != 0) {
        error = errno;
    }
    const bool lost = error == 0 && !stillLeadsTo(target, old);
    if (error == 0 && !lost) {
        return Attempt::Done;
    }
    struct stat now {};
    if (lost && fstat(file, &now) == 0 && now.st_nlink == 0) {
        return Attempt::NameLost; // no name has the file any more: nothing to put back
    }
    if (!restore(file, copy)) {
        copy.file.keep(); // the only place the old bytes are now
        throw EPartlyWritten(path, copy.shownPath, error);
    }
    if (lost) {
        return Attempt::NameLost;
    }
    throw EWriteError(error);
}

// One attempt at the save, from the lookup on.
Attempt saveOnce(const std::string& path, const FileBytes& bytes, const SaveWait& wait) {
    Target target = lookUp(path, Open::ForWriting);
    if (target.error != 0) {
        throw EFCreateError(path, target.error);
    }
    if (!target.entry) {
        return createNew(target, bytes, path);
    }
    struct stat old {};
    if (fstat(target.file.get(), &old) != 0) {
        throw EFCreateError(path, errno);
    }
    if (!S_ISREG(old.st_mode) || kernelsOwn(target.file.get())) {
        writeStream(std::move(target.file), bytes, wait);
        return Attempt::Done;
    }
    const bool namedItself = S_ISREG(target.entry->st_mode) && sameFile(*target.entry, old);
    if (namedItself) {
        if (const std::optional<Attempt> replaced = replaceByRename(target, old, bytes, path)) {
            return *replaced;
        }
    }
    return writeInPlace(target, old, bytes, path);
}

} // namespace

void saveLines(const TStrings& lines, const std::string& path, const SaveWait& wait) {
    HeldWriteSignals held;
    SaveWait released;
    if (wait) {
        released = [&held, &wait](int fd) { return held.whileReleased(wait, fd); };
    }
    const FileBytes bytes(lines);
    // The name taken from under the save twice running: it says so rather than try for ever.
    if (saveOnce(path, bytes, released) == Attempt::NameLost &&
        saveOnce(path, bytes, released) == Attempt::NameLost) {
        throw EFCreateError(path);
    }
}

int whyNotSaveAt(const std::string& path) {
    const Target target = lookUp(path, Open::ToInspect);
    const auto mayUse = [](int fd, int access) {
        return faccessat(fd, "", access, AT_EACCESS | AT_EMPTY_PATH) == 0 ? 0 : errno;
    };
    if (target.error != 0) {
        // A link to nothing: only creating its target would tell whether that can be done.
        const bool danglingLink =
            target.error == ENOENT && target.entry && S_ISLNK(target.entry->st_mode);
        return danglingLink ? 0 : target.error;
    }
    if (!target.entry) {
        return mayUse(target.folder.get(), W_OK | X_OK); // a new file in the folder
    }
    struct stat info {};
    if (fstat(target.file.get(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? EISDIR : ENXIO; // what the save's open would say
    }
    if (S_ISREG(info.st_mode)) {
        // The save's own open, which creates and truncates nothing where a file is: it meets the
        // same permissions, sticky-folder protections and read-only file systems.
        const Fd file(openat(target.folder.get(), target.name.c_str(), kWriteOpen, 0666));
        return file ? 0 : errno;
    }
    return mayUse(target.file.get(), W_OK);
}

} // namespace divanel::platform
