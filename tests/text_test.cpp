#include "platform/text/text.hpp"

#include <gtest/gtest.h>
#include <string>

namespace divanel::platform {
namespace {

using namespace std::string_literals;

struct Held {
    std::string in;
    std::string out;

    friend void PrintTo(const Held& h, std::ostream* os) { *os << '"' << h.out << '"'; }
};

class StorableLine : public ::testing::TestWithParam<Held> {};

TEST_P(StorableLine, AsTheTranscriptCanStoreIt) {
    EXPECT_EQ(storableLine(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorableLine,
    ::testing::Values(Held{"", ""}, Held{"Tenho medo do meu pai.", "Tenho medo do meu pai."},
                      Held{"  blanks\tand tab  ", "  blanks\tand tab  "},
                      Held{"Eu 😀", "Eu ?"},                         // one character, one '?'
                      Held{"não é “isso” – €", "não é “isso” – €"}, // all in the code page
                      Held{"na\u0303o", "não"},                     // decomposed, then composed
                      Held{"e\u0301", "é"}, Held{"x\u0301", "x?"},  // a mark with nothing to join
                      Held{"u\u0308\u0304", "?"}, // composes to ǖ, not in the code page
                      Held{"שלום", "????"}, Held{"a\u200Fb", "a?b"}, // right-to-left text and mark
                      Held{"\uFFFD", "?"}, Held{"Ⅻ", "?"}, Held{"ab\ncd", "ab"},
                      Held{"ab\r\ncd", "ab"}, Held{"ab\rcd", "ab"}, Held{"\nab", ""},
                      Held{"a\0b"s, "a\0b"s}, // NUL is a character like any
                      Held{"\xFF", "?"}, Held{"a\x80z", "a?z"}, Held{"\xE2\x82", "?"},
                      Held{"\xE2\x82"
                           "A",
                           "?A"}, // a cut sequence is one '?'
                      Held{"\xF0\x9F\x98", "?"},
                      Held{"\xED\xA0\x80", "???"}, // surrogates are not UTF-8
                      Held{"\xC0\xAF", "??"}, Held{"\xF4\x90\x80\x80", "????"},
                      Held{"\xC3\xA9\xC3", "é?"}));

TEST(StorableLine, LongLineKeepsItsLength) {
    std::string line(1 << 20, 'a');
    line[500] = '\xC3';
    line[501] = '\xA9';
    const std::string held = storableLine(line);
    EXPECT_EQ(held.size(), line.size());
    EXPECT_EQ(held.substr(500, 2), "é");
}

} // namespace
} // namespace divanel::platform
