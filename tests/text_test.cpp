#include "core/utf8.hpp"
#include "platform/text/text.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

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

// The line composed whole, as one call of Qt's normaliser composes it.
std::string heldWhole(std::string_view utf8) {
    std::string out;
    for (const char32_t c : composeNfc(core::decodeUtf8(core::firstLine(utf8)))) {
        if (core::toWindows1252(c)) {
            core::appendUtf8(out, c);
        } else {
            out += '?';
        }
    }
    return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text.append(piece);
    }
    return text;
}

// A long line is composed a piece at a time, its long runs of marks thinned out and put in
// order first: what it holds is what composing it whole gives, byte for byte.
TEST(StorableLine, APieceAtATimeHoldsWhatTheWholeLineHolds) {
    // Starters and marks that compose, block, reorder or decompose: marks of classes 230, 220,
    // 240, 216, 202 and 10, the marks that decompose (U+0340, U+0344) or decompose into marks
    // (U+0F73), Hangul jamo and syllables, the vowel signs that compose with the letter before
    // (Sinhala, Oriya), characters that decompose (U+1E09, U+2126, U+0958), and ill-formed bytes.
    const std::vector<std::string> alphabet = {
        "a",      "e",      "u",      "A",      "\u0301", "\u0316",   "\u0308", "\u0304",
        "\u0345", "\u031B", "\u0327", "\u05B0", "\u0340", "\u0344",   "\u0F73", "\u0F71",
        "\u0F72", "\u1100", "\u1161", "\u11A8", "\uAC00", "\u0DD9",   "\u0DCF", "\u0DCA",
        "\u0B47", "\u0B3E", "中",     "\u1E09", "é",      "😀",        "\u2126", "\u0958",
        "L",      "\u0323", "€",      "\xFF",   "\xC3",   "\xE2\x82", " "};
    std::vector<std::string> lines = {
        repeated("\u0301", 3000), // marks with no starter
        "a" + repeated("\u0301\u0316", 3000),
        "e" + repeated("\u0308\u0304\u0301", 2000) + "e\u0301",
        repeated("\u1100\u1161\u11A8", 2000),
        repeated("\u1161", 3000) + "\u11A8",
        "\u0DD9" + repeated("\u0DCF\u0DCA", 2000),
        repeated("中", 3000) + "\u0301",
        "a" + repeated("\u0F73\u0301", 2000),
        "u" + repeated("\u0344", 3000) + "\u0308\u0304" + "a",
    };
    // Long runs of marks of every length around where a run is taken a piece at a time, each
    // followed by what may still compose with its starter (L with U+0323 then U+0304 is Ḹ),
    // by a starter that is in the code page, and by one that is not.
    for (std::size_t marks = 400; marks < 1200; ++marks) {
        lines.push_back("e" + repeated("\u0301", marks) + "b\u0301");
        lines.push_back("L" + repeated("\u0304", marks) + "\u0323€x");
        if (marks % 16 == 0) {
            lines.push_back("a" + repeated("\u0301\u0316", marks / 2) + "中\u0301“");
        }
    }
    std::mt19937 draw(7);
    for (int line = 0; line < 200; ++line) {
        // Short runs of one character make long runs of marks and of jamo likely.
        std::string text;
        const std::size_t length = 500 + draw() % 4000;
        while (text.size() < length) {
            const std::string& piece = alphabet[draw() % alphabet.size()];
            for (std::size_t times = 1 + draw() % 12; times > 0; --times) {
                text += piece;
            }
        }
        lines.push_back(text);
    }
    for (const std::string& text : lines) {
        ASSERT_EQ(storableLine(text), heldWhole(text)) << text.substr(0, 60);
    }
}

// Most lines are copied through without being decoded to code points; from the first character
// that composition could change, the rest goes the whole way. Both ways hold the same bytes for
// any line: the pieces here are those that end a copy (marks, letters of other scripts,
// emoji), those the copy replaces or keeps (C1 controls, letters from U+0100 with and without a
// byte, the code page's punctuation), ill-formed bytes and line breaks, at every place around
// the eight-byte steps and the point where a long copy is handed over from its last character
// below U+0300.
TEST(StorableLine, CopiedThroughAsTheWholeWayHoldsIt) {
    const std::vector<std::string> alphabet = {"a",
                                               "z",
                                               " ",
                                               "\t",
                                               "\r",
                                               "\n",
                                               "é",
                                               "ã",
                                               "\u00A0",
                                               "\u0080",
                                               "\u0081",
                                               "\u009D",
                                               "\u009F",
                                               "\u0100",
                                               "Œ",
                                               "ƒ",
                                               "ˆ",
                                               "˜",
                                               "\u02FF",
                                               "€",
                                               "…",
                                               "™",
                                               "›",
                                               "\u2000",
                                               "\u0301",
                                               "\u0303",
                                               "\u0327",
                                               "\u0345",
                                               "\u0316",
                                               "中",
                                               "😀",
                                               "Ω",
                                               "\uFFFD",
                                               "\xFF",
                                               "\xC3",
                                               "\xC2",
                                               "\xCC",
                                               "\xE2\x82",
                                               "\xE2\x80",
                                               "\xED\xA0\x80",
                                               "\xF4\x90\x80\x80",
                                               "\xC0\xAF",
                                               "\x01",
                                               "\x7F"};
    std::vector<std::string> lines;
    // Every piece after a run of ASCII of each length up to a little past the hand-over point,
    // and after a run of é, with something to compose after it.
    for (const std::string& piece : alphabet) {
        for (std::size_t run = 0; run < 300; ++run) {
            lines.push_back(std::string(run, 'e') + piece + "\u0301e\u0301");
            if (run % 7 == 0) {
                lines.push_back(repeated("é", run) + piece + "\u0301x");
                lines.push_back(std::string(run, 'a') + "\xFF" + piece + "\u0301");
            }
        }
    }
    std::mt19937 draw(11);
    for (int line = 0; line < 3000; ++line) {
        std::string text;
        const std::size_t length = draw() % 1200;
        while (text.size() < length) {
            // Mostly text that is copied through, so the copy goes far before it ends.
            const std::string& piece =
                draw() % 4 == 0 ? alphabet[draw() % alphabet.size()] : alphabet[draw() % 3];
            for (std::size_t times = 1 + draw() % 40; times > 0; --times) {
                text += piece;
            }
        }
        lines.push_back(text);
    }
    for (const std::string& text : lines) {
        std::string copied = "Ana> ";
        core::appendStorableLine(copied, text, nfcComposer());
        std::string whole = "Ana> ";
        core::appendComposedStorableLine(whole, text, nfcComposer());
        ASSERT_EQ(copied, whole) << testing::PrintToString(text.substr(0, 400));
        ASSERT_EQ(copied.substr(5), heldWhole(text)) << testing::PrintToString(text.substr(0, 400));
    }
}

// Every letter below U+0300 with every mark of U+0300..U+036F, before what may compose too, is
// held copied through as the whole way holds it: the pairs that make a letter of the code page
// are composed without Qt, and Qt composes the others.
TEST(StorableLine, EveryLetterAndMarkIsComposedAsQtComposesIt) {
    std::vector<char32_t> bases;
    for (char32_t c = 0x20; c < 0x300; ++c) {
        if (c < 0x7F || c >= 0xA0) {
            bases.push_back(c);
        }
    }
    for (const char32_t base : bases) {
        for (char32_t mark = 0x300; mark < 0x370; ++mark) {
            for (const std::string_view after : {"", "x", "\u0301", "\u0316", "é", "\xFF", "€"}) {
                std::string text;
                core::appendUtf8(text, base);
                core::appendUtf8(text, mark);
                text += after;
                std::string copied;
                core::appendStorableLine(copied, text, nfcComposer());
                ASSERT_EQ(copied, heldWhole(text)) << testing::PrintToString(text);
            }
        }
    }
}

// The blocks of letters and symbols that the copy takes as composition leaves them (Greek,
// Cyrillic, CJK ideographs, Hangul syllables, emoji), each character of them beside letters and
// marks that may compose with it, in a short line and after a long one: held as Qt composes it.
TEST(StorableLine, EveryCharacterOfOtherScriptsIsHeldAsQtComposesIt) {
    const std::pair<char32_t, char32_t> blocks[] = {
        {0x36F, 0x500}, {0x4DFF, 0xA000}, {0xABFF, 0xD7A4}, {0x1EFFF, 0x1FB00}};
    const std::string longStart(300, 'a');
    for (const auto& [first, last] : blocks) {
        for (char32_t c = first; c <= last; ++c) {
            std::string character;
            core::appendUtf8(character, c);
            for (const std::string& text :
                 {"x" + character + "\u0301", "e\u0301" + character + "\u0316\u0301",
                  "a" + character + "\u1161\u11A8", character + "\u0345e",
                  longStart + character + "\u0308" + character + "\u0300"}) {
                std::string copied;
                core::appendStorableLine(copied, text, nfcComposer());
                ASSERT_EQ(copied, heldWhole(text)) << testing::PrintToString(text.substr(0, 40));
            }
        }
    }
}

} // namespace
} // namespace divanel::platform
