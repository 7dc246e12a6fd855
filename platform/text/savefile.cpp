// TStrings::SaveToFile: the transcript's file form, written so that a save never harms the file
// it replaces. What is not a regular file (a device, a pipe) is written as a plain write would.
// A regular file is replaced by renaming a finished copy over it where a rename keeps all it is
// (its inode, owner, group, mode and attributes); otherwise it is written in place, its old
// bytes kept aside in a private copy until the new ones are safely on disk.

#include "core/held_text.hpp"
#include "platform/text/savefile_posix.hpp"
#include "platform/text/strings.hpp"
#include "platform/text/text.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace divanel::platform {

namespace {

using posix::Fd;

constexpr std::size_t kChunk = 256 * 1024;

// The file's bytes, made a chunk at a time so that a long transcript is never held twice.
class FileBytes {
public:
    explicit FileBytes(const TStrings& lines)
        : lines_(lines) {}

    off_t size() const {
        std::string line;
        off_t total = 0;
        for (std::size_t i = 0; i < lines_.Count(); ++i) {
            line.clear();
            core::appendFileLine(line, lines_[i]);
            total += static_cast<off_t>(line.size());
        }
        return total;
    }

    // Writes every byte to fd; 0 or the first errno.
    int writeTo(int fd) const {
        std::string chunk;
        chunk.reserve(kChunk + 4096);
        for (std::size_t i = 0; i < lines_.Count(); ++i) {
            core::appendFileLine(chunk, lines_[i]);
            if (chunk.size() >= kChunk) {
                if (const int error = posix::writeAll(fd, chunk)) {
                    return error;
                }
                chunk.clear();
            }
        }
        return posix::writeAll(fd, chunk);
    }

private:
    const TStrings& lines_;
};

// Writes, syncs and closes a file made for the save; a failure on the way is a write error.
void finishFile(Fd& fd, const FileBytes& bytes) {
    if (bytes.writeTo(fd.get()) != 0 || fsync(fd.get()) != 0 || fd.close() != 0) {
        throw EWriteError();
    }
}

// A device or a pipe: written through the one descriptor it was opened with, nothing else.
void writeStream(Fd fd, const FileBytes& bytes) {
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw EWriteError();
    }
    if (bytes.writeTo(fd.get()) != 0 || posix::syncIfSyncable(fd.get()) != 0 || fd.close() != 0) {
        throw EWriteError();
    }
}

// A path where nothing is yet: the finished file is renamed into place, so that an interrupted
// save leaves no half file behind. It is created as a plain write creates one.
void createNew(const std::string& path, const std::string& target, const FileBytes& bytes) {
    const posix::Entry entry = posix::splitPath(target);
    std::optional<posix::MadeFile> made = posix::makeLikeNew(entry.folder, entry.name, "new");
    if (!made) {
        throw EFCreateError(path);
    }
    posix::Unlinker removeOnFailure(made->path);
    finishFile(made->fd, bytes);
    if (rename(made->path.c_str(), target.c_str()) != 0) {
        throw EFCreateError(path);
    }
    removeOnFailure.keep();
    posix::syncFolder(entry.folder);
}

// Replaces the file by a finished copy renamed over it. False, having changed nothing, where the
// copy could not be made just like the file: the caller then writes in place.
bool replaceByRename(const std::string& target, const struct stat& old, const FileBytes& bytes) {
    const posix::Entry entry = posix::splitPath(target);
    std::optional<posix::MadeFile> made = posix::makePrivate(entry.folder, entry.name, "new");
    if (!made) {
        return false; // a folder the user may not write to, say
    }
    posix::Unlinker removeUnlessRenamed(made->path);
    struct stat fresh {};
    if (fstat(made->fd.get(), &fresh) != 0) {
        return false;
    }
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
        fchown(made->fd.get(), old.st_uid, old.st_gid) != 0) {
        return false; // an owner or group this process cannot give away
    }
    // After the owner, which may clear the set-id bits.
    if (fchmod(made->fd.get(), old.st_mode & 07777) != 0) {
        return false;
    }
    if (posix::hasExtendedAttributes(made->fd.get())) {
        return false; // the folder hands new files attributes (a default ACL) the file lacks
    }
    finishFile(made->fd, bytes);
    if (rename(made->path.c_str(), target.c_str()) != 0) {
        return false; // a file mounted over, say: it can still be written
    }
    removeUnlessRenamed.keep();
    posix::syncFolder(entry.folder);
    return true;
}

// The old bytes of a file written in place, in a private copy.
struct OldCopy {
    posix::MadeFile file;
    off_t size = 0;
};

// Copies the file aside, beside it where its folder allows, else in the temporary folder.
OldCopy copyAside(int reader, const posix::Entry& entry) {
    for (const std::string& folder : {entry.folder, posix::temporaryFolder()}) {
        std::optional<posix::MadeFile> made = posix::makePrivate(folder, entry.name, "old");
        if (!made) {
            continue;
        }
        off_t copied = 0;
        if (lseek(reader, 0, SEEK_SET) == 0 &&
            posix::copyAll(reader, made->fd.get(), copied) == 0 && fsync(made->fd.get()) == 0) {
            return OldCopy{std::move(*made), copied};
        }
        unlink(made->path.c_str()); // no room there: try the next place
    }
    throw EWriteError();
}

// Puts the old bytes back; true when the file is as it was.
bool restore(int fd, OldCopy& copy) {
    off_t copied = 0;
    return ftruncate(fd, copy.size) == 0 && lseek(fd, 0, SEEK_SET) == 0 &&
           lseek(copy.file.fd.get(), 0, SEEK_SET) == 0 &&
           posix::copyAll(copy.file.fd.get(), fd, copied) == 0 && copied == copy.size &&
           fsync(fd) == 0;
}

// Overwrites the file through fd, which keeps everything it is. Its old bytes wait in a copy
// until the new ones are synced, and go back on any failure; the copy is removed once it is
// not needed, and kept only where putting the old bytes back failed too.
void writeInPlace(const std::string& path, const std::string& target, Fd fd, const struct stat& old,
                  const FileBytes& bytes) {
    Fd reader(open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat same {};
    if (!reader || fstat(reader.get(), &same) != 0 || same.st_dev != old.st_dev ||
        same.st_ino != old.st_ino) {
        throw EFCreateError(path); // its old bytes could not be kept safe
    }
    OldCopy copy = copyAside(reader.get(), posix::splitPath(target));
    reader.reset();

    const off_t size = bytes.size();
    int error = posix::reserve(fd.get(), size);
    if (error == 0 && lseek(fd.get(), 0, SEEK_SET) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = bytes.writeTo(fd.get());
    }
    if (error == 0 && ftruncate(fd.get(), size) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(fd.get()) != 0) {
        error = errno;
    }
    if (error == 0 || restore(fd.get(), copy)) {
        unlink(copy.file.path.c_str());
    }
    if (error != 0) {
        throw EWriteError();
    }
}

} // namespace

void TStrings::SaveToFile(const std::string& path) const {
    if (path.empty() || path.back() == '/') {
        throw EFCreateError(path);
    }
    const std::optional<std::string> target = posix::followLinks(path);
    if (!target) {
        throw EFCreateError(path);
    }
    const posix::HeldWriteSignals held;
    const FileBytes bytes(*this);

    // The one open of what is there: a pipe with no reader is refused at once instead of
    // waiting for one, and a pipe's reader sees its writer arrive once, with the bytes.
    Fd fd(open(target->c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            createNew(path, *target, bytes);
            return;
        }
        throw EFCreateError(path);
    }
    struct stat old {};
    if (fstat(fd.get(), &old) != 0) {
        throw EFCreateError(path);
    }
    if (!S_ISREG(old.st_mode)) {
        writeStream(std::move(fd), bytes);
        return;
    }
    if (old.st_nlink == 1 && !posix::hasExtendedAttributes(fd.get()) &&
        replaceByRename(*target, old, bytes)) {
        return;
    }
    writeInPlace(path, *target, std::move(fd), old, bytes);
}

} // namespace divanel::platform
