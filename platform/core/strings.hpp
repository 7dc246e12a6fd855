#pragma once

// An append-only list of lines, as a list box holds them. The lines live in one buffer with one
// offset each, so a long session costs little more than its text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace divanel::platform {

class TStrings {
public:
    void Add(std::string_view line);
    std::size_t Count() const { return ends_.size(); }
    std::string_view operator[](std::size_t index) const;

    // Called after every Add, for the control that shows the lines.
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::function<void()> onChange_;
};

} // namespace divanel::platform
