#pragma once

// The POSIX pieces the transcript's save is built from: descriptors, link-following, temporary
// files beside a target, whole writes and copies. Functions that can fail return 0 or an errno.

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace divanel::platform::posix {

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes now and says how it went: a close can be the first to report a failed write.
    int close();
    void reset();

private:
    int fd_ = -1;
};

// A file name that is unlinked when it goes out of scope, unless kept.
class Unlinker {
public:
    explicit Unlinker(std::string path)
        : path_(std::move(path)) {}
    ~Unlinker();
    Unlinker(const Unlinker&) = delete;
    Unlinker& operator=(const Unlinker&) = delete;

    void keep() { path_.clear(); }

private:
    std::string path_;
};

// The path a write to `path` lands on: each symbolic link replaced by its target, until the name
// is no link (it need not exist). Nothing when the links go round in a loop.
std::optional<std::string> followLinks(const std::string& path);

// A path as the folder that holds the entry and the entry's name in it.
struct Entry {
    std::string folder;
    std::string name;
};
Entry splitPath(const std::string& path);

// The folder for temporary files: $TMPDIR, else /tmp.
std::string temporaryFolder();

// A file just made for this process alone.
struct MadeFile {
    Fd fd;
    std::string path;
};

// Makes ".<name>.divanel-<tag>-XXXXXX" in folder with mkstemp (mode 0600, never through a
// link). Nothing if the folder cannot take it.
std::optional<MadeFile> makePrivate(const std::string& folder, const std::string& name,
                                    std::string_view tag);

// Makes the same kind of name exclusively with mode 0666, so the umask or the folder's default
// ACL shapes it just as they would a file created by a plain write.
std::optional<MadeFile> makeLikeNew(const std::string& folder, const std::string& name,
                                    std::string_view tag);

// Writes all of bytes, going on after partial writes and interruptions.
int writeAll(int fd, std::string_view bytes);

// Copies from the current offset of `from` to its end onto `to`; `copied` counts the bytes.
int copyAll(int from, int to, off_t& copied);

// fsync, where the descriptor can be synced at all (a pipe or a terminal cannot).
int syncIfSyncable(int fd);

// Makes a folder's entries durable after a rename into it; best effort.
void syncFolder(const std::string& folder);

// Whether the open file has extended attributes (an ACL is one).
bool hasExtendedAttributes(int fd);

// Reserves room for size bytes. Only a lack of room is an error: where the file system cannot
// reserve, the writes that follow find out for themselves.
int reserve(int fd, off_t size);

// While alive, a closed pipe (SIGPIPE) or the file size limit (SIGXFSZ) makes a write fail with
// an error, as every other failure does, instead of ending the program.
class HeldWriteSignals {
public:
    HeldWriteSignals();
    ~HeldWriteSignals();
    HeldWriteSignals(const HeldWriteSignals&) = delete;
    HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

private:
    sigset_t previous_{};
    sigset_t pendingBefore_{};
};

} // namespace divanel::platform::posix
