#pragma once

// What the fuzz targets check, and the properties of storable text that hold with any composer.

#include "core/storable_line.hpp"
#include "core/windows1252.hpp"
#include "support/windows1252.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divanel::fuzz {

inline void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "violated: %s\n", property);
        std::abort();
    }
}

// The code points of well-formed UTF-8 (Unicode's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF), or nothing if the text is ill-formed.
inline std::optional<std::vector<char32_t>> wellFormedUtf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    const auto at = [&](std::size_t j) -> unsigned {
        return j < text.size() ? static_cast<unsigned char>(text[j]) : 0x100U;
    };
    const auto within = [](unsigned b, unsigned low, unsigned high) {
        return b >= low && b <= high;
    };
    while (i < text.size()) {
        const unsigned b0 = at(i);
        if (b0 <= 0x7F) {
            out.push_back(b0);
            i += 1;
        } else if (within(b0, 0xC2, 0xDF) && within(at(i + 1), 0x80, 0xBF)) {
            out.push_back(((b0 & 0x1FU) << 6) | (at(i + 1) & 0x3FU));
            i += 2;
        } else if (within(b0, 0xE0, 0xEF)) {
            const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
            if (!within(at(i + 1), low, high) || !within(at(i + 2), 0x80, 0xBF)) {
                return std::nullopt;
            }
            out.push_back(((b0 & 0x0FU) << 12) | ((at(i + 1) & 0x3FU) << 6) | (at(i + 2) & 0x3FU));
            i += 3;
        } else if (within(b0, 0xF0, 0xF4)) {
            const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
            if (!within(at(i + 1), low, high) || !within(at(i + 2), 0x80, 0xBF) ||
                !within(at(i + 3), 0x80, 0xBF)) {
                return std::nullopt;
            }
            out.push_back(((b0 & 0x07U) << 18) | ((at(i + 1) & 0x3FU) << 12) |
                          ((at(i + 2) & 0x3FU) << 6) | (at(i + 3) & 0x3FU));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

using Hold = std::function<std::string(std::string_view)>;

// Storable text is well-formed UTF-8 on one line, made only of characters Windows-1252 has, holds
// to itself again and survives the round trip through the transcript's encoding; a line that is
// Windows-1252 text already is held as it is. Returns the held input.
inline std::string checkStorableLine(std::string_view input, const Hold& hold) {
    // None of a Windows-1252 line's characters is replaced, and none composes with another.
    const std::string firstDecoded = tests::decodeWindows1252(core::firstLine(input));
    check(hold(firstDecoded) == firstDecoded, "a line of Windows-1252 text is held unchanged");

    const std::string held = hold(input);
    const std::optional<std::vector<char32_t>> characters = wellFormedUtf8(held);
    check(characters.has_value(), "storable text is well-formed UTF-8");
    check(held.find_first_of("\r\n") == std::string::npos, "storable text has no line break");
    for (char32_t c : *characters) {
        check(core::toWindows1252(c).has_value(), "every held character has a Windows-1252 byte");
    }
    check(hold(held) == held, "holding storable text changes nothing");
    check(tests::decodeWindows1252(tests::encodeWindows1252(held)) == held,
          "storable text survives encoding and decoding");
    return held;
}

// Held the usual way, copied through up to the first character composition could change, and
// the whole way, every character decoded: the same bytes, after what out held already.
inline void checkCopiedAsComposed(std::string_view input, const core::Composer& compose) {
    std::string copied = "Ana> ";
    core::appendStorableLine(copied, input, compose);
    std::string whole = "Ana> ";
    core::appendComposedStorableLine(whole, input, compose);
    check(copied == whole, "a line copied through holds what the whole way holds");
}

} // namespace divanel::fuzz
