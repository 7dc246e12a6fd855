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

// The file could not be created or opened for writing.
class EFCreateError : public std::runtime_error {
public:
    explicit EFCreateError(const std::string& path)
        : std::runtime_error("Cannot create file " + path) {}
};

// Writing the file failed part way (a full disk, say).
class EWriteError : public std::runtime_error {
public:
    EWriteError()
        : std::runtime_error("Stream write error") {}
};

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
    std::size_t Count() const { return lines_.size(); }
    std::string_view operator[](std::size_t index) const;

    // Writes every line to the file at path, in Windows-1252 with CR LF after each, so that a
    // failure leaves an existing file as it was (saveLines in savefile.hpp says how). Throws
    // EFCreateError or EWriteError; ESaveAbandoned where wait gives up (see SaveWait).
    void SaveToFile(const std::string& path, const std::function<bool(int fd)>& wait = {}) const;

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
