#include "core/held_text.hpp"

#include "core/utf8.hpp"
#include "core/windows1252.hpp"

#include <algorithm>

namespace divanel::core {

std::string_view firstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string holdToWindows1252(std::string_view utf8, const Composer& compose) {
    utf8 = firstLine(utf8);
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string{utf8};
    }
    std::u32string characters = decodeUtf8(utf8);
    // Nothing below U+0300 is changed by composition, and nothing composes with it but a mark
    // from U+0300 on, so most text never reaches the composer.
    if (std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c >= 0x300; })) {
        characters = compose(characters);
    }
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : characters) {
        if (toWindows1252(c)) {
            appendUtf8(out, c);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

void appendFileLine(std::string& bytes, std::string_view line) {
    appendWindows1252(bytes, line);
    bytes += "\r\n";
}

} // namespace divanel::core
