// The transcript's file. A path is looked up once: its folder is opened, then the last name in
// it as a plain write opens it (O_CREAT, so that the kernel's protections for links, files and
// FIFOs in sticky folders apply, and the kernel follows a final link). Everything after goes
// through those descriptors: temporary files are made, renamed and removed in the folder's
// descriptor, never by a path looked up again.
//
// What is not a regular file (a device, a pipe) is written through. A regular file the name holds
// itself is replaced by a finished copy, swapped in for exactly the file that was opened, where
// the copy can be all the file is; otherwise, and where the name is a link, the file is written in
// place, its old bytes kept aside until the new ones are on disk. A new file is finished under a
// temporary name and put in place only where nothing has appeared under its name meanwhile.

#include "platform/text/savefile.hpp"

#include "core/storable_line.hpp"
#include "core/windows1252.hpp"
#include "platform/text/strings.hpp"
#include "platform/text/write_all.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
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
            ::close(std::exchange(fd_, -1));
        }
    }

private:
    int fd_ = -1;
};

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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

// Makes a folder's entries durable after a rename in it; best effort.
void syncFolder(int folder) {
    const Fd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) {
        fsync(readable.get());
    }
}

// Whether the open file has extended attributes (an ACL is one); a file system without any has
// none, and one that cannot tell is taken to have some.
bool hasExtendedAttributes(int fd) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    return size > 0 || (size < 0 && errno != ENOTSUP);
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

// Reserves room for size bytes. Only a lack of room is an error: where the file system cannot
// reserve, the writes that follow find out for themselves.
int reserve(int fd, off_t size) {
    int error = 0;
    do {
        error = size > 0 ? posix_fallocate(fd, 0, size) : 0;
    } while (error == EINTR);
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ? error : 0;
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
// of scope unless it was renamed into place or kept.
class Temporary {
public:
    // ".<name>.divanel-<tag>-XXXXXX" in folder, made exclusively with mode, so that the umask,
    // the folder's default ACL and its group shape it as they shape any new file there. Nothing
    // where the folder cannot take it.
    static std::optional<Temporary> make(int folder, const std::string& name, std::string_view tag,
                                         mode_t mode) {
        const std::string tail = ".divanel-" + std::string(tag) + "-";
        const std::string stem = "." + name.substr(0, kNameMax - 1 - tail.size() - 6) + tail;
        Fd ownFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0)); // the copy aside outlives the lookup
        for (int attempt = 0; ownFolder && attempt < 100; ++attempt) {
            const std::optional<std::string> letters = randomLetters();
            if (!letters) {
                break;
            }
            std::string made = stem + *letters;
            Fd file(openat(folder, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (file) {
                return Temporary(std::move(ownFolder), std::move(made), std::move(file));
            }
            if (errno != EEXIST) {
                break;
            }
        }
        return std::nullopt;
    }

    ~Temporary() {
        if (!name_.empty()) {
            unlinkat(folder_.get(), name_.c_str(), 0);
        }
    }
    Temporary(Temporary&& other) noexcept
        : folder_(std::move(other.folder_))
        , name_(std::exchange(other.name_, {}))
        , file_(std::move(other.file_)) {}
    Temporary& operator=(Temporary&&) = delete;

    Fd& file() { return file_; }
    int fd() const { return file_.get(); }
    void keep() { name_.clear(); }

    // Renames it to name where nothing is there yet.
    bool placeAsNew(const std::string& name) {
        if (renameat2(folder_.get(), name_.c_str(), folder_.get(), name.c_str(),
                      RENAME_NOREPLACE) == 0) {
            name_.clear();
            return true;
        }
        // Where the file system knows no such rename (NFS), a hard link refuses to replace as
        // well; the temporary name then goes as usual.
        return errno == EINVAL &&
               linkat(folder_.get(), name_.c_str(), folder_.get(), name.c_str(), 0) == 0;
    }

    // Swaps it in for the file under name, if that is still the file `old` describes; the old
    // file then leaves with the temporary name. False, with the name as it was, otherwise.
    bool replace(const std::string& name, const struct stat& old) {
        const int folder = folder_.get();
        if (renameat2(folder, name_.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
            return false; // a file system without the exchange, a file mounted over the name...
        }
        struct stat swapped {};
        if (fstatat(folder, name_.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(swapped, old)) {
            return true;
        }
        // Another file had taken the name since it was opened: it gets its name back.
        if (renameat2(folder, name_.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
            name_.clear(); // never remove what may be someone else's file
        }
        return false;
    }

private:
    Temporary(Fd folder, std::string name, Fd file)
        : folder_(std::move(folder))
        , name_(std::move(name))
        , file_(std::move(file)) {}

    Fd folder_;
    std::string name_;
    Fd file_;
};

// While alive, a closed pipe (SIGPIPE) or the file size limit (SIGXFSZ) makes a write fail with
// an error, as every other failure does, instead of ending the program.
class HeldWriteSignals {
public:
    HeldWriteSignals() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGPIPE);
        sigaddset(&held, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
        sigpending(&pendingBefore_);
    }
    ~HeldWriteSignals() {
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
    HeldWriteSignals(const HeldWriteSignals&) = delete;
    HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

private:
    sigset_t previous_{};
    sigset_t pendingBefore_{};
};

// The file's bytes, made a chunk at a time so that neither a long transcript nor a long line is
// ever held twice.
class FileBytes {
public:
    explicit FileBytes(const TStrings& lines)
        : lines_(lines)
        , count_(lines.Count()) {}

    off_t size() const {
        off_t total = 0;
        inChunks([&total](std::string_view chunk) {
            total += static_cast<off_t>(chunk.size());
            return 0;
        });
        return total;
    }

    // Writes every byte to fd; 0 or the first errno. Where fd would block, wouldBlock is asked
    // as writeAll asks it.
    int writeTo(int fd, const std::function<bool()>& wouldBlock = {}) const {
        return inChunks(
            [fd, &wouldBlock](std::string_view chunk) { return writeAll(fd, chunk, wouldBlock); });
    }

private:
    // Hands take() the bytes in chunks of about kChunk; stops at the first errno it returns. A
    // line longer than a chunk is encoded a piece at a time, each cut before the first byte of
    // a character, which no ill-formed sequence crosses either: the pieces encode as the whole.
    template <typename Take> int inChunks(Take take) const {
        std::string chunk;
        chunk.reserve(kChunk + 4096);
        const auto handOver = [&] {
            const int error = take(std::string_view(chunk));
            chunk.clear();
            return error;
        };
        for (std::size_t i = 0; i < count_; ++i) {
            std::string_view line = lines_[i];
            while (line.size() > kChunk) {
                std::size_t cut = kChunk;
                while (cut < line.size() &&
                       (static_cast<unsigned char>(line[cut]) & 0xC0U) == 0x80U) {
                    ++cut;
                }
                core::appendWindows1252(chunk, line.substr(0, cut));
                line.remove_prefix(cut);
                if (const int error = chunk.size() >= kChunk ? handOver() : 0) {
                    return error;
                }
            }
            core::appendFileLine(chunk, line);
            if (const int error = chunk.size() >= kChunk ? handOver() : 0) {
                return error;
            }
        }
        return handOver();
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

// Writes, syncs and closes a file made for the save; a failure on the way is a write error.
void finishFile(Fd& file, const FileBytes& bytes) {
    if (bytes.writeTo(file.get()) != 0 || fsync(file.get()) != 0 || file.close() != 0) {
        throw EWriteError();
    }
}

// A device or a pipe: written through the one descriptor it was opened with, nothing else. It
// stays non-blocking, so that a reader that stalls is waited for with wait (poll(2) without
// one), which may give the save up.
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
    if (bytes.writeTo(file.get(), wouldBlock) != 0) {
        if (abandoned) {
            throw ESaveAbandoned();
        }
        throw EWriteError();
    }
    // A pipe or a terminal cannot be synced at all.
    if ((fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) ||
        file.close() != 0) {
        throw EWriteError();
    }
}

// Nothing is under the name yet: the file is finished under a temporary name, made as a plain
// write makes a new file, and renamed into place only where nothing has come meanwhile, so that
// an interrupted save leaves no half file under the name.
void createNew(const Target& target, const FileBytes& bytes, const std::string& path) {
    std::optional<Temporary> made = Temporary::make(target.folder.get(), target.name, "new", 0666);
    if (!made) {
        throw EFCreateError(path);
    }
    finishFile(made->file(), bytes);
    if (!made->placeAsNew(target.name)) {
        throw EFCreateError(path);
    }
    syncFolder(target.folder.get());
}

// Replaces the file the name holds by a finished copy, where the copy can be all the file is: its
// one link, its owner, group and mode, no extended attributes (an ACL is one), the same inode
// flags. False, having changed nothing, where it cannot; the caller then writes in place.
bool replaceByRename(const Target& target, const struct stat& old, const FileBytes& bytes) {
    const int file = target.file.get();
    const std::optional<unsigned> flags = inodeFlags(file);
    if (old.st_nlink != 1 || hasExtendedAttributes(file) || !flags) {
        return false;
    }
    std::optional<Temporary> copy = Temporary::make(target.folder.get(), target.name, "new", 0600);
    struct stat fresh {};
    if (!copy || fstat(copy->fd(), &fresh) != 0) {
        return false; // a folder the user may not write to, say
    }
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
        fchown(copy->fd(), old.st_uid, old.st_gid) != 0) {
        return false; // an owner or group this process cannot give away
    }
    // After the owner, which may clear the set-id bits. The folder may hand new files attributes
    // (a default ACL) or flags that the file lacks.
    if (fchmod(copy->fd(), old.st_mode & 07777) != 0 || hasExtendedAttributes(copy->fd()) ||
        inodeFlags(copy->fd()) != flags) {
        return false;
    }
    finishFile(copy->file(), bytes);
    if (!copy->replace(target.name, old)) {
        return false;
    }
    syncFolder(target.folder.get());
    return true;
}

// The old bytes of a file written in place, in a private copy.
struct OldCopy {
    Temporary file;
    off_t size = 0;
};

// Copies the file aside (mode 0600): beside its name where that folder takes the copy, else in
// the temporary folder ($TMPDIR, or /tmp).
OldCopy copyAside(int reader, const Target& target) {
    const auto copyInto = [&](int folder) -> std::optional<OldCopy> {
        std::optional<Temporary> made = Temporary::make(folder, target.name, "old", 0600);
        off_t copied = 0;
        if (made && lseek(reader, 0, SEEK_SET) == 0 && copyAll(reader, made->fd(), copied) == 0 &&
            fsync(made->fd()) == 0) {
            return OldCopy{std::move(*made), copied};
        }
        return std::nullopt; // no room there: what was made goes again
    };
    if (std::optional<OldCopy> beside = copyInto(target.folder.get())) {
        return std::move(*beside);
    }
    const char* temporary = std::getenv("TMPDIR");
    const Fd folder(open(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp",
                         O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (std::optional<OldCopy> there = folder ? copyInto(folder.get()) : std::nullopt) {
        return std::move(*there);
    }
    throw EWriteError();
}

// Puts the old bytes back; true when the file is as it was.
bool restore(int file, OldCopy& copy) {
    off_t copied = 0;
    return ftruncate(file, copy.size) == 0 && lseek(file, 0, SEEK_SET) == 0 &&
           lseek(copy.file.fd(), 0, SEEK_SET) == 0 && copyAll(copy.file.fd(), file, copied) == 0 &&
           copied == copy.size && fsync(file) == 0;
}

// Overwrites the file through the descriptor the lookup gave, which keeps everything it is. Its
// old bytes wait in a copy until the new ones are synced, and go back on any failure; the copy is
// removed once it is not needed, and kept only where putting the old bytes back failed too.
void writeInPlace(const Target& target, const FileBytes& bytes, const std::string& path) {
    const int file = target.file.get();
    // Read through the kernel's own name for the open file, so no path is looked up again.
    Fd reader(open(("/proc/self/fd/" + std::to_string(file)).c_str(),
                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!reader) {
        throw EFCreateError(path); // its old bytes could not be kept safe
    }
    OldCopy copy = copyAside(reader.get(), target);
    reader.reset();

    const off_t size = bytes.size();
    int error = reserve(file, size);
    if (error == 0 && lseek(file, 0, SEEK_SET) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = bytes.writeTo(file);
    }
    if (error == 0 && ftruncate(file, size) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(file) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (!restore(file, copy)) {
            copy.file.keep(); // the only place the old bytes are now
        }
        throw EWriteError();
    }
}

} // namespace

void saveLines(const TStrings& lines, const std::string& path, const SaveWait& wait) {
    const HeldWriteSignals held;
    Target target = lookUp(path, Open::ForWriting);
    if (target.error != 0) {
        throw EFCreateError(path);
    }
    const FileBytes bytes(lines);
    if (!target.entry) {
        createNew(target, bytes, path);
        return;
    }
    struct stat old {};
    if (fstat(target.file.get(), &old) != 0) {
        throw EFCreateError(path);
    }
    if (!S_ISREG(old.st_mode)) {
        writeStream(std::move(target.file), bytes, wait);
        return;
    }
    const bool namedItself = S_ISREG(target.entry->st_mode) && sameFile(*target.entry, old);
    if (namedItself && replaceByRename(target, old, bytes)) {
        return;
    }
    writeInPlace(target, bytes, path);
}

bool maySaveAt(const std::string& path) {
    const Target target = lookUp(path, Open::ToInspect);
    const auto mayUse = [](int fd, int access) {
        return faccessat(fd, "", access, AT_EACCESS | AT_EMPTY_PATH) == 0;
    };
    if (target.error != 0) {
        // A link to nothing: only creating its target would tell whether that can be done.
        return target.error == ENOENT && target.entry && S_ISLNK(target.entry->st_mode);
    }
    if (!target.entry) {
        return mayUse(target.folder.get(), W_OK | X_OK); // a new file in the folder
    }
    struct stat info {};
    if (fstat(target.file.get(), &info) != 0 || S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        // The save's own open, which creates and truncates nothing where a file is: it meets the
        // same permissions, sticky-folder protections and read-only file systems.
        return static_cast<bool>(
            Fd(openat(target.folder.get(), target.name.c_str(), kWriteOpen, 0666)));
    }
    return mayUse(target.file.get(), W_OK);
}

} // namespace divanel::platform
