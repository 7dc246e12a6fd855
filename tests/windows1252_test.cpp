#include "core/storable_line.hpp"
#include "core/windows1252.hpp"
#include "support/windows1252.hpp"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace divanel::core {
namespace {

using namespace std::string_literals;
using tests::decodeWindows1252;
using tests::encodeWindows1252;
using tests::fromWindows1252;

TEST(Windows1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char32_t c = fromWindows1252(byte);
        ASSERT_EQ(toWindows1252(c), byte) << "byte " << b;
        const std::string one(1, static_cast<char>(byte));
        ASSERT_EQ(encodeWindows1252(decodeWindows1252(one)), one) << "byte " << b;
    }
}

TEST(Windows1252, ExactlyTheCodePageIsRepresentable) {
    int representable = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (const auto byte = toWindows1252(c)) {
            ++representable;
            ASSERT_EQ(fromWindows1252(*byte), c);
        }
    }
    EXPECT_EQ(representable, 256);
}

TEST(Windows1252, WhereItDiffersFromLatin1) {
    const std::pair<unsigned char, char32_t> pairs[] = {
        {0x80, U'€'},      {0x81, U'\u0081'}, {0x82, U'‚'}, {0x85, U'…'}, {0x8D, U'\u008D'},
        {0x8F, U'\u008F'}, {0x90, U'\u0090'}, {0x91, U'‘'}, {0x92, U'’'}, {0x93, U'“'},
        {0x94, U'”'},      {0x96, U'–'},      {0x97, U'—'}, {0x99, U'™'}, {0x9D, U'\u009D'},
        {0x9F, U'Ÿ'},      {0xA0, U'\u00A0'}, {0xE9, U'é'}, {0xE3, U'ã'}, {0xFF, U'ÿ'}};
    for (const auto& [byte, c] : pairs) {
        EXPECT_EQ(fromWindows1252(byte), c) << int{byte};
    }
    // The C1 controls that 0x80..0x9F hold in Latin-1 have no byte here, but for the five.
    for (char32_t c : {U'\u0080', U'\u0083', U'\u0098', U'\u009F'}) {
        EXPECT_FALSE(toWindows1252(c)) << static_cast<unsigned>(c);
    }
}

TEST(Windows1252, EncodesAndDecodesText) {
    EXPECT_EQ(encodeWindows1252("é€“Olá”"), "\xE9\x80\x93Ol\xE1\x94"s);
    EXPECT_EQ(decodeWindows1252("\xE9\x80\x93Ol\xE1\x94"s), "é€“Olá”");
    EXPECT_EQ(encodeWindows1252("a😀b"), "a?b");
}

// A save counts the file's size without encoding it, and encodes straight into its buffer: both
// must agree with appendWindows1252 and appendFileLine byte for byte, over every kind of step
// the decoder takes.
TEST(Windows1252, TheSaveCountsAndEncodesAsAppendDoes) {
    std::vector<std::string> lines = {
        "",
        "Terapeuta> Olá Ana! É um prazer imenso falar com você.",
        "12345678",                             // eight ASCII bytes exactly
        "1234567é",                             // a character in the last of eight
        "é1234567890abcdef",                    // and in the first
        "\xC2\xA0\xC2\xBF\xC3\x80\xC3\xBF",     // U+00A0..U+00FF, one byte each
        "\xC2\x80\xC2\x81\xC2\x8D\xC2\x9F",     // U+0080..U+009F: five of them have a byte
        "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ",          // the code page's own
        "a😀b中文ĀȀ",                            // outside it: '?'
        "\x80",                                 // a lone continuation byte
        "\x80\x80\x80\x80\x80\x80\x80\x80\x80", // nine of them
        "\xC2",                                 // a lead at the end
        "\xC3\x28",                             // a lead without its continuation
        "\xC0\x80\xC1\xBF",                     // overlong leads
        "\xE2\x82",                             // a three-byte sequence cut short
        "\xE2\x82\x41",                         // and then ASCII
        "\xE0\x80\x80",                         // overlong three-byte
        "\xED\xA0\x80",                         // a surrogate
        "\xF0\x80\x80\x80",                     // overlong four-byte
        "\xF0\x9F\x98",                         // four-byte cut short
        "\xF4\x90\x80\x80",                     // above U+10FFFF
        "\xF5\x80\x80\x80\xFE\xFF",             // bytes that never start anything
        "abcdefg\xC3",                          // a lead as the eighth byte
        "abcdefg\xC3\xA9hijklmnop\xE2\x82\xAC", // characters across eight-byte words
    };
    // Every byte value after an ASCII run of each length up to nine, and random bytes.
    for (int b = 0; b < 256; ++b) {
        for (std::size_t run = 0; run <= 9; ++run) {
            lines.push_back(std::string(run, 'x') + static_cast<char>(b) + "\xBF\x80y");
        }
    }
    std::uint32_t state = 12345;
    for (int line = 0; line < 2000; ++line) {
        std::string random;
        const auto length = static_cast<std::size_t>(line % 40);
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1664525U + 1013904223U;
            // Mostly bytes that make UTF-8's structure: ASCII, leads, continuations.
            static constexpr unsigned char kPool[] = {'a',  ' ',  0xC2, 0xC3, 0xC5, 0xE2, 0xED,
                                                      0xE0, 0xF0, 0xF4, 0xF5, 0x80, 0x82, 0x9F,
                                                      0xA0, 0xA9, 0xBF, 0xC0, 0xFF, '?'};
            random.push_back(static_cast<char>(kPool[(state >> 16) % sizeof kPool]));
        }
        lines.push_back(random);
    }
    for (const std::string& line : lines) {
        std::string appended = "before";
        appendWindows1252(appended, line);
        const std::string expected = appended.substr(6);
        EXPECT_EQ(windows1252Size(line), expected.size()) << testing::PrintToString(line);
        std::string into(line.size() + 1, '#');
        char* const end = encodeWindows1252Into(into.data(), line);
        ASSERT_LE(end - into.data(), static_cast<std::ptrdiff_t>(line.size()));
        EXPECT_EQ(std::string(into.data(), end), expected) << testing::PrintToString(line);
        // And as a line of the file, CR LF after it.
        std::string fileLine;
        appendFileLine(fileLine, line);
        EXPECT_EQ(fileLineSize(line), fileLine.size());
        std::string lineInto(line.size() + 2, '#');
        EXPECT_EQ(std::string(lineInto.data(), encodeFileLineInto(lineInto.data(), line)),
                  fileLine);
    }
}

} // namespace
} // namespace divanel::core
