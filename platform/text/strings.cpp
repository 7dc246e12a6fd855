#include "platform/text/strings.hpp"

#include "platform/text/savefile.hpp"

#include <algorithm>
#include <stdexcept>

namespace divanel::platform {

namespace {

// Lines are packed into blocks of this size; a longer line gets a block of its own.
constexpr std::size_t kBlockSize = 64 * 1024;

} // namespace

void TStrings::Add(std::string_view line) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < line.size()) {
        const std::size_t capacity = std::max(kBlockSize, line.size());
        blocks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    std::copy(line.begin(), line.end(), block.bytes.get() + block.used);
    lines_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                      static_cast<std::uint32_t>(block.used), line.size()});
    block.used += line.size();
    if (onChange_) {
        onChange_();
    }
}

std::string_view TStrings::operator[](std::size_t index) const {
    if (index >= lines_.size()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    const Line& line = lines_[index];
    return {blocks_[line.block].bytes.get() + line.offset, line.length};
}

void TStrings::SaveToFile(const std::string& path, const std::function<bool(int fd)>& wait) const {
    saveLines(*this, path, wait);
}

} // namespace divanel::platform
