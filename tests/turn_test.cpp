// A turn as every front end takes it: the start, the line heard and answered, the seed. How the
// window shows the lines and the warning is in window_texts_test.

#include "conversation/program_random.hpp"
#include "conversation/turn.hpp"
#include "core/random.hpp"
#include "support/golden.hpp"
#include "support/replies.hpp"

#include <gtest/gtest.h>
#include <string>

namespace divanel::tests {
namespace {

using conversation::Turn;
namespace golden = tests::golden;

// A composer that leaves text as it is: what the turn does with the line shows alone.
std::u32string unchanged(std::u32string_view text) {
    return std::u32string(text);
}

TEST(Turn, AnEmptyNameStartsNothingAndANameIsGreeted) {
    EXPECT_FALSE(conversation::start("").has_value());
    EXPECT_EQ(conversation::start("  Ana "), golden::text("greeting", {{"nome", "  Ana "}}));
}

TEST(Turn, TheLineIsHeldAfterTheNameAndAnsweredFromWhatWasHeld) {
    Turn turn = conversation::hear("Ana", "Tenho medo do meu pai.\nresto", unchanged);
    EXPECT_EQ(turn.userLine, "Ana> Tenho medo do meu pai.");
    EXPECT_EQ(turn.said(), "Tenho medo do meu pai.");
    core::RandSeed(1);
    conversation::ProgramRandom random;
    conversation::answer(turn, "Ana", random);
    // "pai" and then "medo" match: the fear rule, the later one, answers.
    EXPECT_EQ(turn.reply.rule, 18);
    EXPECT_TRUE(isEntryOf(18, turn.reply.text, "Ana")) << turn.reply.text;
    // Characters the transcript cannot store are held as '?', before the engine sees them.
    EXPECT_EQ(conversation::hear("Ana", "Eu \xF0\x9F\x98\x80", unchanged).said(), "Eu ?");
}

TEST(Turn, ASeedIsDecimalDigitsThatFitSixtyFourBits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> seed;
    };
    for (const Case& c :
         {Case{"0", 0U}, Case{"7", 7U}, Case{"007", 7U}, Case{"18446744073709551615", UINT64_MAX},
          Case{"18446744073709551616", std::nullopt}, Case{"", std::nullopt},
          Case{"-1", std::nullopt}, Case{"+1", std::nullopt}, Case{" 1", std::nullopt},
          Case{"1 ", std::nullopt}, Case{"0x10", std::nullopt}, Case{"abc", std::nullopt}}) {
        EXPECT_EQ(conversation::parseSeed(c.text), c.seed) << '"' << c.text << '"';
    }
}

// The one generator every front end draws from: the same seed replays the same draws; another
// seed, or the clock twice, gives others. Twenty draws of a thousand agree by chance once in
// 10^60.
TEST(Turn, TheSameSeedGivesTheSameDrawsAndOtherSeedsOthers) {
    conversation::ProgramRandom random;
    const auto draws = [&] {
        std::string drawn;
        for (int i = 0; i < 20; ++i) {
            drawn += std::to_string(random.draw(1000)) + ' ';
        }
        return drawn;
    };
    conversation::seedDraws(42U);
    const std::string first = draws();
    conversation::seedDraws(42U);
    EXPECT_EQ(draws(), first);
    conversation::seedDraws(43U);
    EXPECT_NE(draws(), first);
    conversation::seedDraws(std::nullopt);
    const std::string clock = draws();
    conversation::seedDraws(std::nullopt);
    EXPECT_NE(draws(), clock);
    EXPECT_NE(clock, first);
}

TEST(Turn, APauseIsDecimalMillisecondsUpToOneDay) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> pause;
    };
    for (const Case& c :
         {Case{"0", 0U}, Case{"1000", 1000U}, Case{"0250", 250U}, Case{"86400000", 86'400'000U},
          Case{"86400001", std::nullopt}, Case{"4294967296", std::nullopt}, Case{"", std::nullopt},
          Case{"-1", std::nullopt}, Case{"+5", std::nullopt}, Case{"1.5", std::nullopt},
          Case{" 5", std::nullopt}, Case{"5ms", std::nullopt}}) {
        EXPECT_EQ(conversation::parsePause(c.text), c.pause) << '"' << c.text << '"';
    }
    EXPECT_EQ(conversation::kPauseMs, 1000U);
}

// The draws' state is digits that resume the same replies; anything else resumes nothing and
// leaves the draws where they were.
TEST(Turn, TheDrawsResumeFromTheirStateAndOnlyFromDigits) {
    conversation::ProgramRandom random;
    conversation::seedDraws(5U);
    random.draw(30);
    const std::string state = conversation::drawsState();
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state.find_first_not_of("0123456789"), std::string::npos) << state;
    std::string onward;
    for (int i = 0; i < 10; ++i) {
        onward += std::to_string(random.draw(1000)) + ' ';
    }
    ASSERT_TRUE(conversation::resumeDraws(state));
    std::string resumed;
    for (int i = 0; i < 10; ++i) {
        resumed += std::to_string(random.draw(1000)) + ' ';
    }
    EXPECT_EQ(resumed, onward);

    const std::string here = conversation::drawsState();
    for (const char* bad : {"", "x", "-1", "1e3", "18446744073709551616"}) {
        EXPECT_FALSE(conversation::resumeDraws(bad)) << '"' << bad << '"';
        EXPECT_EQ(conversation::drawsState(), here);
    }
}

} // namespace
} // namespace divanel::tests
