// The core's rules for storable text, with composers the test controls; the same rules with the
// platform's normaliser are in text_test.cpp.

#include "core/storable_line.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace divanel::core {
namespace {

using namespace std::string_literals;

// Remembers what it was given and answers with a fixed text.
struct RecordingComposer {
    explicit RecordingComposer(std::u32string answerWith)
        : answer(std::move(answerWith)) {}

    std::u32string answer;
    std::vector<std::u32string> seen;

    Composer function() {
        return [this](std::u32string_view text) {
            seen.emplace_back(text);
            return answer;
        };
    }
};

TEST(StorableLine, TheComposerSeesTheDecodedFirstLineAndItsAnswerIsKept) {
    RecordingComposer composer(U"não");
    EXPECT_EQ(storableLine("nu\u0303o\nsegunda", composer.function()), "não");
    EXPECT_EQ(composer.seen, std::vector<std::u32string>{U"nu\u0303o"});
}

// A letter of the code page written as an ASCII letter and one mark is composed without the
// composer; where something after the mark could compose too, the composer has the letter and
// all its marks.
TEST(StorableLine, ALetterAndOneMarkOfTheCodePageNeedNoComposer) {
    RecordingComposer composer(U"x");
    const std::pair<std::string, std::string> composedHere[] = {
        {"cafe\u0301", "café"},
        {"na\u0303o \xFF", "não ?"},
        {"Sa\u0303o Paulo, C\u0327A\u0300 S\u030C Y\u0308\r\n", "São Paulo, ÇÀ Š Ÿ"},
        {"e\u0301é\u0080", "éé?"},
        {"e\u0301€", "é€"}};
    for (const auto& [text, expected] : composedHere) {
        EXPECT_EQ(storableLine(text, composer.function()), expected) << text;
    }
    EXPECT_TRUE(composer.seen.empty());
    // Two marks, a mark that makes a letter the code page lacks, a mark after a letter that is
    // not ASCII, and a mark before a character composition could change: the composer decides,
    // given the line from the letter.
    for (const std::string text :
         {"e\u0301\u0301", "e\u0304", "é\u0301", "e\u0301\u0316", "e\u0301\u1E9B", "\u0301"}) {
        composer.seen.clear();
        EXPECT_EQ(storableLine(text, composer.function()), "x") << text;
        EXPECT_EQ(composer.seen.size(), 1U) << text;
    }
}

TEST(StorableLine, TextCompositionCannotChangeNeverReachesTheComposer) {
    RecordingComposer composer(U"x");
    const std::pair<std::string, std::string> held[] = {
        {"Tenho medo", "Tenho medo"},
        {"olá, ÿ\r\n", "olá, ÿ"},
        {"\u02FF", "?"},
        {"", ""},
        {"中文 não 한국어 Ωμέγα Жизнь 😀🙂", "?? não ??? ????? ????? ??"}};
    for (const auto& [text, expected] : held) {
        EXPECT_EQ(storableLine(text, composer.function()), expected) << text;
    }
    EXPECT_TRUE(composer.seen.empty());
}

TEST(StorableLine, WhatTheComposerGivesIsHeldToTheCodePage) {
    // An ill-formed byte reaches the composer as U+FFFD; a composed character outside the code
    // page leaves it as one '?'.
    RecordingComposer composer(U"\u01D6\uFFFDé€");
    EXPECT_EQ(storableLine("u\u0308\u0304\xFF\r", composer.function()), "??é€");
    EXPECT_EQ(composer.seen, std::vector<std::u32string>{U"u\u0308\u0304\uFFFD"});
}

// Composes e + U+0301 to é, as Unicode's composition does, and notes the longest text it is
// given.
struct AcuteComposer {
    std::size_t calls = 0;
    std::size_t longest = 0;

    Composer function() {
        return [this](std::u32string_view text) {
            ++calls;
            longest = std::max(longest, text.size());
            std::u32string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == U'e' && i + 1 < text.size() && text[i + 1] == U'\u0301') {
                    out += U'é';
                    ++i;
                } else {
                    out += text[i];
                }
            }
            return out;
        };
    }
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text.append(piece);
    }
    return text;
}

TEST(StorableLine, ALongLineIsHeldAPieceAtATimeAsIfWhole) {
    AcuteComposer composer;
    std::string held;
    appendComposedStorableLine(held, repeated("e\u0301", 100'000), composer.function());
    EXPECT_EQ(held, repeated("é", 100'000));
    EXPECT_GT(composer.calls, 1U);
    EXPECT_LE(composer.longest, 64U * 1024); // a piece, never the whole 300 kB
}

TEST(StorableLine, APieceIsNeverCutBeforeAMarkThatComposes) {
    // Where a piece would end, a combining mark follows: the cut moves past it.
    for (std::size_t before : {64U * 1024 - 2, 64U * 1024 - 1, 64U * 1024}) {
        AcuteComposer composer;
        const std::string line = std::string(before, 'a') + "e\u0301" + std::string(70'000, 'e');
        EXPECT_EQ(storableLine(line, composer.function()),
                  std::string(before, 'a') + "é" + std::string(70'000, 'e'))
            << before;
    }
}

TEST(StorableLine, AppendStorableLineAddsToWhatIsThere) {
    AcuteComposer composer;
    std::string out = "Ana> ";
    appendStorableLine(out, "cafe\u0301 \xFF\nsegunda", composer.function());
    EXPECT_EQ(out, "Ana> café ?");
}

TEST(FileLine, Windows1252ThenCrLf) {
    std::string bytes;
    appendFileLine(bytes, "Zé> custa 5 €");
    appendFileLine(bytes, "");
    appendFileLine(bytes, "“x” 😀 \xFF");
    EXPECT_EQ(bytes, "Z\xE9> custa 5 \x80\r\n\r\n\x93x\x94 ? ?\r\n"s);
}

} // namespace
} // namespace divanel::core
