#pragma once

// An append-only list of lines, as a list box holds them. The text lives in blocks that are
// never moved once filled, and each line is a small entry, so a long session costs little more
// than its text and no Add ever copies what came before.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace divanel::platform {

// The file could not be created or opened for writing. error() is the errno that said why, or 0
// where no call failed (the name was taken from under the save twice running).
class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& path, int error = 0)
        : std::runtime_error("Cannot create file " + path)
        , path_(path)
        , error_(error) {}

    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_;
};

// Writing the file failed part way (a full disk, say). error() is the errno that said why, or 0
// where none did.
class EWriteError : public std::runtime_error {
public:
    explicit EWriteError(int error = 0)
        : std::runtime_error("Stream write error")
        , error_(error) {}

    int error() const { return error_; }

protected:
    EWriteError(const std::string& what, int error)
        : std::runtime_error(what)
        , error_(error) {}

private:
    int error_;
};

// Writing a file in place failed and its old bytes could not be put back: the file at path is
// partly new, and its old bytes are kept in the copy at copyPath (a path the user can open).
class EPartlyWritten : public EWriteError {
public:
    EPartlyWritten(const std::string& path, const std::string& copyPath, int error)
        : EWriteError("Stream write error: " + path + " was changed; its old bytes are kept in " +
                          copyPath,
                      error)
        , copyPath_(copyPath) {}

    const std::string& copyPath() const { return copyPath_; }

private:
    std::string copyPath_;
};

// A file to be written in place could not have its old bytes copied aside for want of room
// (a full disk or quota, beside it and in the temporary folder): nothing was written to it.
class ENoRoomForOldBytes : public EWriteError {
public:
    ENoRoomForOldBytes(const std::string& path, int error)
        : EWriteError("Stream write error: no room to keep a copy of the old bytes of " + path +
                          ", which was not changed",
                      error) {}
};

// The system's reason for an errno (strerror), in the user's language where the C library has
// it (LC_MESSAGES), as UTF-8 whatever the locale's character set; empty for 0.
std::string SystemReason(int error);

// An error as a box or a log shows it: the exception's text, then, where the system gave one,
// its reason after a full stop ("Cannot create file /x/y.txt. No such file or directory").
std::string DescribeError(const std::exception& error);

// The save was given up while it waited for a slow reader (a FIFO, a device): nothing more is
// written, and what the name held before is left as it was.
class ESaveAbandoned : public std::runtime_error {
public:
    ESaveAbandoned()
        : std::runtime_error("Save abandoned") {}
};

class TStrings {
public:
    void Add(std::string_view line);
    // Adds a line with the text of the line at index, which is not copied again: a list that
    // says the same lines over and over costs little more than one of each. std::out_of_range
    // when there is no line at index.
    void AddRepeat(std::size_t index);
    std::size_t Count() const { return lines_.size(); }
    std::string_view operator[](std::size_t index) const;

    // Writes every line to the file at path, in Windows-1252 with CR LF after each, so that a
    // failure leaves an existing file as it was or says where its old bytes are (saveLines in
    // savefile.hpp says how). Throws EFCreateError or EWriteError (or one of the two kinds of
    // it above); ESaveAbandoned where wait gives up (see SaveWait).
    void SaveToFile(const std::string& path, const std::function<bool(int fd)>& wait = {}) const;

    // Hands the first count lines to take, in order, for as long as it returns true: cheaper
    // than indexing each, for a save's long transcripts.
    template <typename Take> void ForEach(std::size_t count, Take&& take) const {
        auto line = lines_.begin();
        for (std::size_t i = 0; i < count && line != lines_.end(); ++i, ++line) {
            if (!take(std::string_view(blocks_[line->block].bytes.get() + line->offset,
                                       line->length))) {
                return;
            }
        }
    }

    // Called after every Add, for the control that shows the lines.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };
    struct Line {
        std::uint32_t block;
        std::uint32_t offset;
        std::size_t length;
    };

    std::deque<Block> blocks_;
    std::deque<Line> lines_;
    std::function<void()> onChange_;
};

} // namespace divanel::platform
