/*
 * Each added line goes into one shared buffer with its end offset; Add appends and then notifies,
 * and indexing slices between neighbouring ends, throwing past the last line.
 */
#include "strings.hpp"

#include <stdexcept>

namespace divanel::platform {

void TStrings::Add(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
    if (onChange_) {
        onChange_();
    }
}

std::string_view TStrings::operator[](std::size_t index) const {
    if (index >= ends_.size()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

} // namespace divanel::platform
