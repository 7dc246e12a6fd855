// The core's rules for held text, with composers the test controls; the same rules with the
// platform's normaliser are in text_test.cpp.

#include "core/held_text.hpp"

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

TEST(HeldText, TheComposerSeesTheDecodedFirstLineAndItsAnswerIsKept) {
    RecordingComposer composer(U"não");
    EXPECT_EQ(holdToWindows1252("na\u0303o\nsegunda", composer.function()), "não");
    EXPECT_EQ(composer.seen, std::vector<std::u32string>{U"na\u0303o"});
}

TEST(HeldText, TextCompositionCannotChangeNeverReachesTheComposer) {
    RecordingComposer composer(U"x");
    const std::pair<std::string, std::string> held[] = {
        {"Tenho medo", "Tenho medo"}, {"olá, ÿ\r\n", "olá, ÿ"}, {"\u02FF", "?"}, {"", ""}};
    for (const auto& [text, expected] : held) {
        EXPECT_EQ(holdToWindows1252(text, composer.function()), expected) << text;
    }
    EXPECT_TRUE(composer.seen.empty());
}

TEST(HeldText, WhatTheComposerGivesIsHeldToTheCodePage) {
    // An ill-formed byte reaches the composer as U+FFFD; a composed character outside the code
    // page leaves it as one '?'.
    RecordingComposer composer(U"\u01D6\uFFFDé€");
    EXPECT_EQ(holdToWindows1252("u\u0308\u0304\xFF\r", composer.function()), "??é€");
    EXPECT_EQ(composer.seen, std::vector<std::u32string>{U"u\u0308\u0304\uFFFD"});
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
