/*
 * Reads and writes UTF-8 a character at a time. decodeUtf8Character takes the character at the
 * front of a view, and decodeUtf8 repeats it, dropping the bytes each step took, while appendUtf8
 * writes a code point back. firstCharacters counts characters from lead bytes alone, without
 * decoding.
 */
#include "core/utf8.hpp"

namespace divanel::core {

Utf8Character decodeUtf8Character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The range allowed for the next byte. E0, ED, F0 and F4 narrow it for the first continuation
    // byte, so overlong forms, surrogates and values above U+10FFFF stop the read.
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
        // C0, C1, F5 to FF and a stray continuation byte are each one ill-formed byte.
        return {kReplacementCharacter, 1};
    }
    std::size_t j = 1;
    // Stopping at a bad byte or at the end of text leaves j below length. For example, E2 82 at
    // the end of text gives U+FFFD taking two bytes.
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

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    // Each byte yields at most one character, so this is the largest size needed.
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Character c = decodeUtf8Character(text);
        out.push_back(c.value);
        text.remove_prefix(c.length);
    }
    return out;
}

void appendUtf8(std::string& utf8, char32_t c) {
    if (c < 0x80) {
        utf8.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string_view firstCharacters(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t n = 0; end < text.size() && n < characters; ++n) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
            ++end;
        }
    }
    return text.substr(0, end);
}

} // namespace divanel::core
