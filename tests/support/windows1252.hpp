#pragma once

// Windows-1252 both ways, for tests and fuzz targets that build or read transcript bytes. The
// program itself only ever encodes (core/windows1252.hpp); the decoding here has a table of its
// own, written out from the code page, so it checks the program's encoder rather than sharing
// its table.

#include "core/utf8.hpp"
#include "core/windows1252.hpp"

#include <array>
#include <string>
#include <string_view>

namespace divanel::tests {

// The character a Windows-1252 byte stands for. The five bytes the code page leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) stand for the C1 controls of the same value, as Windows maps them.
inline char32_t fromWindows1252(unsigned char byte) {
    // 0x80..0x9F, where the code page differs from Latin-1.
    static constexpr std::array<char32_t, 32> kHigh{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80U] : char32_t{byte};
}

// UTF-8 to Windows-1252 bytes, as a save writes them: '?' for each character without a byte and
// for each maximal ill-formed UTF-8 sequence.
inline std::string encodeWindows1252(std::string_view utf8) {
    std::string bytes(utf8.size(), '\0'); // never longer than its text
    bytes.resize(
        static_cast<std::size_t>(core::encodeWindows1252Into(bytes.data(), utf8) - bytes.data()));
    return bytes;
}

// Windows-1252 bytes to UTF-8.
inline std::string decodeWindows1252(std::string_view bytes) {
    std::string utf8;
    for (const char b : bytes) {
        core::appendUtf8(utf8, fromWindows1252(static_cast<unsigned char>(b)));
    }
    return utf8;
}

} // namespace divanel::tests
