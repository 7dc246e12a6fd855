#include "core/windows1252.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace divanel::core {

namespace {

// 0x80..0x9F is where Windows-1252 differs from Latin-1; elsewhere a byte is its own code point.
constexpr std::array<char32_t, 32> kHighControls{
    U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
    U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178',
};

} // namespace

namespace {

// The bytes 0x80..0x9F by the character they stand for, from U+0080 on: two blocks hold them
// all, Latin (U+0080..U+02FF) and punctuation (U+2000..U+21FF); 0 where there is none.
struct HighBytes {
    std::array<unsigned char, 0x280> latin{};
    std::array<unsigned char, 0x200> punctuation{};
};

constexpr HighBytes kHighBytes = [] {
    HighBytes bytes;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        const char32_t c = kHighControls[i];
        const auto byte = static_cast<unsigned char>(0x80 + i);
        if (c < 0x300) {
            bytes.latin[c - 0x80] = byte;
        } else {
            bytes.punctuation[c - 0x2000] = byte;
        }
    }
    return bytes;
}();

} // namespace

std::optional<unsigned char> toWindows1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character < 0x100)) {
        return static_cast<unsigned char>(character);
    }
    unsigned char byte = 0;
    if (character < 0x300) {
        byte = kHighBytes.latin[character - 0x80];
    } else if (character >= 0x2000 && character < 0x2200) {
        byte = kHighBytes.punctuation[character - 0x2000];
    }
    if (byte == 0) {
        return std::nullopt;
    }
    return byte;
}

// Straight into the output, a character at a time: this is the whole cost of a save.
void appendWindows1252(std::string& bytes, std::string_view utf8) {
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8.front());
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            utf8.remove_prefix(1);
            continue;
        }
        const Utf8Character c = decodeUtf8Character(utf8);
        bytes.push_back(static_cast<char>(toWindows1252(c.value).value_or('?')));
        utf8.remove_prefix(c.length);
    }
}

namespace {

// How many bytes at p, of the eight there, come before the first that is not ASCII (8: none).
std::size_t asciiAt(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t high = word & 0x8080808080808080ULL;
    if constexpr (std::endian::native == std::endian::little) {
        return high == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(high)) / 8;
    } else {
        std::size_t ascii = 0;
        while (ascii < 8 && static_cast<unsigned char>(p[ascii]) < 0x80) {
            ++ascii;
        }
        return ascii;
    }
}

// The step appendWindows1252 takes at the start of utf8 (not empty, not ASCII): how many bytes
// it takes and the one byte it makes of them. A two-byte sequence for U+00A0..U+00FF is its own
// byte; everything else goes the way appendWindows1252 goes.
std::pair<std::size_t, char> windows1252Step(std::string_view utf8) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() >= 2 && (lead == 0xC2 || lead == 0xC3)) {
        const auto next = static_cast<unsigned char>(utf8[1]);
        if ((next & 0xC0U) == 0x80U) {
            const auto c = static_cast<char32_t>(((lead & 0x1FU) << 6) | (next & 0x3FU));
            if (c >= 0xA0) {
                return {2, static_cast<char>(c)};
            }
        }
    }
    const Utf8Character c = decodeUtf8Character(utf8);
    return {c.length, static_cast<char>(toWindows1252(c.value).value_or('?'))};
}

} // namespace

// Both go eight bytes at a time while there are eight: the ASCII before the first other byte is
// taken whole, then that byte's step.
std::size_t windows1252Size(std::string_view utf8) {
    std::size_t size = 0;
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        if (end - p >= 8) {
            const std::size_t ascii = asciiAt(p);
            p += ascii;
            size += ascii;
            if (ascii == 8) {
                continue;
            }
        } else if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            ++size;
            continue;
        }
        p += windows1252Step({p, static_cast<std::size_t>(end - p)}).first;
        ++size;
    }
    return size;
}

char* encodeWindows1252Into(char* out, std::string_view utf8) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        if (end - p >= 8) {
            // All eight are copied, the bytes past the ASCII to be written over: the output,
            // never longer than the text, has room for them.
            const std::size_t ascii = asciiAt(p);
            std::memcpy(out, p, 8);
            p += ascii;
            out += ascii;
            if (ascii == 8) {
                continue;
            }
        } else if (static_cast<unsigned char>(*p) < 0x80) {
            *out++ = *p++;
            continue;
        }
        const auto [taken, byte] = windows1252Step({p, static_cast<std::size_t>(end - p)});
        p += taken;
        *out++ = byte;
    }
    return out;
}

} // namespace divanel::core
