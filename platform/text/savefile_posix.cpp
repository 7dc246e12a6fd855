/*
 * Supplies the building blocks the save is made of: descriptors and temporary names that clean up
 * after themselves, a walk through symbolic links, and temporary files created beside a target.
 * Both file makers share the stem naming, and differ in how they pick the six letters and the
 * mode. Writes retry interrupted and partial calls, and copyAll feeds writeAll chunk by chunk.
 * While a HeldWriteSignals is alive, the signals a failing write raises are blocked and then
 * drained, so the write's errno reaches the caller.
 */
#include "platform/text/savefile_posix.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace divanel::platform::posix {

namespace {

constexpr std::size_t kNameMax = 255; // the longest entry name the usual file systems take
constexpr int kMaxLinks = 40;         // as many links as the kernel follows in one path
// The size of the one buffer each copyAll call allocates and reuses for every read.
constexpr std::size_t kCopyChunk = 256 * 1024;

// "<folder>/.<name>.divanel-<tag>-", with name cut so that six more characters still fit.
std::string stem(const std::string& folder, const std::string& name, std::string_view tag) {
    const std::string tail = ".divanel-" + std::string(tag) + "-";
    // The 1 is the leading dot and the 6 are the letters added later. For tag "old" the tail is 13
    // characters, so room is 255-1-13-6 = 235, and the whole name fits in 255.
    const std::size_t room = kNameMax - 1 - tail.size() - 6;
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + "." + name.substr(0, room) + tail;
}

} // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        reset();
        // The self-check matters: without it, reset would close the very descriptor about to be
        // taken.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Fd::close() {
    if (fd_ < 0) {
        return 0;
    }
    // After EINTR the descriptor is gone all the same on Linux; nothing is known to have failed.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

void Fd::reset() {
    // The result of close is dropped here, unlike in close(), since a destructor has no one to
    // tell.
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
}

Unlinker::~Unlinker() {
    // An empty path means keep() was called.
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

std::optional<std::string> followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current; // what is there, or nothing yet: opening it tells the rest
        }
        // One byte more than lstat promises, or 256 where it reports no size, so a readlink result
        // that fills the buffer means it may be cut short, and the buffer doubles.
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        ssize_t length = 0;
        while ((length = readlink(current.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(length) == target.size()) {
            target.resize(target.size() * 2); // the link grew since lstat
        }
        // A link that cannot be read is handed back as it stands, and the open reports what is
        // wrong with it.
        if (length <= 0) {
            return current;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            // Relative to the link's folder; the kernel resolves "folder/target" the same way.
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos) {
                // "notes/log" pointing at "../x" becomes "notes/../x". Without a slash the link
                // sits in the working folder, where the relative target already resolves.
                target = current.substr(0, slash + 1) + target;
            }
        }
        current = std::move(target);
    }
    return std::nullopt;
}

Entry splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    // "/a" gives {"/", "a"}, "a/b/c" gives {"a/b", "c"} and "a/" gives {"a", ""}.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::optional<MadeFile> makePrivate(const std::string& folder, const std::string& name,
                                    std::string_view tag) {
    std::string path = stem(folder, name, tag) + "XXXXXX";
    Fd fd(mkstemp(path.data()));
    if (!fd) {
        return std::nullopt;
    }
    // mkstemp leaves close-on-exec off, so without this a child started meanwhile would inherit
    // the file.
    fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    return MadeFile{std::move(fd), std::move(path)};
}

std::optional<MadeFile> makeLikeNew(const std::string& folder, const std::string& name,
                                    std::string_view tag) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string base = stem(folder, name, tag);
    // Mixing in the pid keeps two processes started at the same tick on different sequences. The
    // high bits of the generator are used because its low bits repeat on short cycles.
    auto seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32U);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = base;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            path += kLetters[(seed >> 33U) % (sizeof kLetters - 1)];
        }
        Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) {
            return MadeFile{std::move(fd), std::move(path)};
        }
        // Only a name collision earns another try; any other failure ends at once and leaves errno
        // for the caller.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write that takes nothing would otherwise loop forever.
        if (put == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

int copyAll(int from, int to, off_t& copied) {
    std::vector<char> buffer(kCopyChunk);
    // On failure, copied holds the bytes fully written before it.
    copied = 0;
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (const int error = writeAll(to, {buffer.data(), static_cast<std::size_t>(got)})) {
            return error;
        }
        copied += got;
    }
}

int syncIfSyncable(int fd) {
    // A pipe or terminal answers EINVAL, which counts as success, as do file systems that cannot
    // sync.
    if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP ||
        errno == EOPNOTSUPP) {
        return 0;
    }
    return errno;
}

void syncFolder(const std::string& folder) {
    Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        fsync(fd.get());
    }
}

bool hasExtendedAttributes(int fd) {
#if defined(__linux__)
    // With size 0 the call returns the length the name list needs, so more than 0 means at least
    // one attribute. An error (no support) counts as none.
    return flistxattr(fd, nullptr, 0) > 0;
#else
    (void)fd;
    return false;
#endif
}

int reserve(int fd, off_t size) {
    if (size <= 0) {
        return 0;
    }
    int error = 0;
    do {
        // posix_fallocate returns its error instead of setting errno.
        error = posix_fallocate(fd, 0, size);
    } while (error == EINTR);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return error;
    default:
        return 0;
    }
}

HeldWriteSignals::HeldWriteSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGPIPE);
    sigaddset(&held, SIGXFSZ);
    // The signals are blocked, not ignored, so a raised one stays pending and can be told apart
    // from one pending before.
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
    sigpending(&pendingBefore_);
}

HeldWriteSignals::~HeldWriteSignals() {
    // A signal our own writes raised is taken off again; one pending before is left alone.
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        if (sigismember(&pending, signal) == 1 && sigismember(&pendingBefore_, signal) != 1) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signal);
            const timespec now{};
            // A zero timeout takes the pending signal without waiting, before the mask below
            // unblocks it.
            sigtimedwait(&one, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace divanel::platform::posix
