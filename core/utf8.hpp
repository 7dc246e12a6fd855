#pragma once

// UTF-8, the text inside the program. Ill-formed input is read as Unicode recommends: each
// maximal subpart of an ill-formed sequence stands for one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace divanel::core {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Utf8Character {
    char32_t value;     // kReplacementCharacter for an ill-formed sequence
    std::size_t length; // bytes taken, at least one
};

// The character at the start of text, which must not be empty. The bytes that could still
// begin a well-formed sequence are taken together; reading resumes at the first that could not.
// Inline: encoding a transcript for its file calls it for every character outside ASCII.
inline Utf8Character decodeUtf8Character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0FU;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07U;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {kReplacementCharacter, 1};
    }
    std::size_t j = 1;
    for (; j < length && j < text.size(); ++j) {
        const unsigned char next = byte(j);
        if (next < low || next > high) {
            break;
        }
        value = (value << 6) | (next & 0x3FU);
        low = 0x80;
        high = 0xBF;
    }
    return {j == length ? value : kReplacementCharacter, j};
}

// Every character of text.
std::u32string decodeUtf8(std::string_view text);

void appendUtf8(std::string& utf8, char32_t character);

} // namespace divanel::core
