// TStrings::SaveToFile: the transcript's file form, written so that a failed save never
// damages the file it was to replace.

#include "platform/text/strings.hpp"
#include "platform/text/text.hpp"

#include <QSaveFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace divanel::platform {

namespace {

// An existing file is replaced only if the user could have written it in place: the probe
// opens it for writing without changing a byte.
// (The save file itself follows symbolic links to their target and keeps an existing file's
// permissions.)
void checkWritable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return; // nothing there yet: creating it is the save file's test
    }
    if (S_ISDIR(info.st_mode)) {
        throw EFCreateError(path);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throw EFCreateError(path);
    }
    close(fd);
}

} // namespace

void TStrings::SaveToFile(const std::string& path) const {
    if (path.empty()) {
        throw EFCreateError(path);
    }
    checkWritable(path);

    QSaveFile file(QString::fromStdString(path));
    // A folder we may not write to cannot hold the temporary file; the save is then refused
    // rather than written in place, where a failure would leave half a file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EFCreateError(path);
    }
    std::string chunk;
    constexpr std::size_t kChunk = 256 * 1024;
    chunk.reserve(kChunk + 4096);
    const auto writeChunk = [&] {
        if (file.write(chunk.data(), static_cast<qint64>(chunk.size())) !=
            static_cast<qint64>(chunk.size())) {
            file.cancelWriting();
            throw EWriteError();
        }
        chunk.clear();
    };
    for (std::size_t i = 0; i < Count(); ++i) {
        appendWindows1252(chunk, (*this)[i]);
        chunk += "\r\n";
        if (chunk.size() >= kChunk) {
            writeChunk();
        }
    }
    writeChunk();
    if (!file.commit()) {
        throw EWriteError();
    }
}

} // namespace divanel::platform
