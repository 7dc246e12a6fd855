#include "platform/text/strings.hpp"

#include "platform/text/savefile.hpp"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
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

void TStrings::AddRepeat(std::size_t index) {
    if (index >= lines_.size()) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    lines_.push_back(lines_[index]);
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

namespace {

// The C library's messages in the user's language (LC_MESSAGES, LANGUAGE), written in UTF-8:
// the user's locale, its character set made UTF-8 where it names another; C.UTF-8 (English)
// where the user's locale is not on the system.
locale_t reasonLocale() {
    locale_t base = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    if (base == nullptr) {
        return nullptr;
    }
    if (locale_t user = newlocale(LC_MESSAGES_MASK, "", base)) {
        base = user; // newlocale took base over
    }
    return base;
}

} // namespace

std::string SystemReason(int error) {
    if (error == 0) {
        return {};
    }
    static const locale_t reasons = reasonLocale();
    const char* text = reasons != nullptr ? strerror_l(error, reasons) : std::strerror(error);
    return text != nullptr ? text : "errno " + std::to_string(error);
}

std::string DescribeError(const std::exception& error) {
    int code = 0;
    if (const auto* create = dynamic_cast<const EFCreateError*>(&error)) {
        code = create->error();
    } else if (const auto* write = dynamic_cast<const EWriteError*>(&error)) {
        code = write->error();
    }
    const std::string reason = SystemReason(code);
    return reason.empty() ? std::string(error.what()) : std::string(error.what()) + ". " + reason;
}

void TStrings::SaveToFile(const std::string& path, const std::function<bool(int fd)>& wait) const {
    saveLines(*this, path, wait);
}

} // namespace divanel::platform
