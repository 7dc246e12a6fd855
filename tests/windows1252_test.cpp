#include "core/windows1252.hpp"

#include <gtest/gtest.h>
#include <string>

namespace divanel::core {
namespace {

using namespace std::string_literals;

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

} // namespace
} // namespace divanel::core
