// One session as every front end holds it: the start, the turns and the pause, the draws, and a
// session put away and taken up again. How the window, divanel-cli and the page show it is in
// their own tests.

#include "conversation/conversation.hpp"
#include "core/random.hpp"
#include "engine/reply.hpp"
#include "support/golden.hpp"
#include "support/replies.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace divanel::tests {
namespace {

using conversation::Conversation;
using conversation::Delivery;
using conversation::Held;
using conversation::Kept;
using conversation::Start;
using conversation::Turn;
namespace golden = tests::golden;

// A composer that leaves text as it is: what the conversation does with the line shows alone.
std::u32string unchanged(std::u32string_view text) {
    return std::u32string(text);
}

constexpr std::uint64_t kSeed = 20261217;

std::string greeting(const std::string& name) {
    return golden::text("greeting", {{"nome", name}});
}

std::string userLine(const std::string& name, const std::string& said) {
    return golden::text("line.user", {{"nome", name}, {"fala", said}});
}

// One step of a session and what it must give.
struct Step {
    enum class Kind { Start, Say, Deliver };
    Kind kind;
    std::string text;    // the name, or the line typed
    bool done = false;   // started, heard and answered, delivered
    std::string gives;   // the greeting or the warning; the user line; (a reply: from the draws)
    bool maySay = false; // afterwards
};

Step start(std::string name, bool started, std::string gives, bool maySay) {
    return {Step::Kind::Start, std::move(name), started, std::move(gives), maySay};
}
Step say(std::string line, std::optional<std::string> heardAs) {
    const bool heard = heardAs.has_value();
    return {Step::Kind::Say, std::move(line), heard, heardAs.value_or(""), false};
}
Step deliver(bool delivered, bool maySay = true) {
    return {Step::Kind::Deliver, {}, delivered, {}, maySay};
}

struct Session {
    const char* what;
    std::vector<Step> steps;

    friend void PrintTo(const Session& s, std::ostream* out) { *out << s.what; }
};

class Sessions : public ::testing::TestWithParam<Session> {};

// Each session is played on a conversation seeded with kSeed. Beside it, a generator of the same
// seed composes the reply each line heard must get: a line refused takes no draw, so the replies
// that follow are the ones they would have been without it.
TEST_P(Sessions, GiveWhatTheRulesSay) {
    Conversation conversation;
    conversation.seed(kSeed);
    core::Pcg32 draws(kSeed);
    std::string name;
    std::optional<std::string> pending;
    int i = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(i++) + " \"" + step.text + '"');
        switch (step.kind) {
        case Step::Kind::Start: {
            const Start started = conversation.start(step.text);
            EXPECT_EQ(started.started, step.done);
            EXPECT_EQ(started.text, step.gives);
            if (started.started) {
                name = step.text;
            }
            break;
        }
        case Step::Kind::Say: {
            const std::optional<Turn> heard = conversation.hear(step.text, unchanged);
            ASSERT_EQ(heard.has_value(), step.done);
            if (heard) {
                EXPECT_EQ(heard->userLine, step.gives);
                EXPECT_FALSE(conversation.maySay()) << "a line heard and not yet answered";
                const Held& held = conversation.answer(heard->said());
                const engine::Reply expected = engine::compose(heard->said(), name, draws);
                EXPECT_EQ(held.text, expected.text);
                EXPECT_EQ(held.rule, expected.rule);
                pending = expected.text;
            }
            break;
        }
        case Step::Kind::Deliver: {
            const std::optional<Delivery> delivery = conversation.deliver();
            ASSERT_EQ(delivery.has_value(), step.done);
            if (delivery) {
                EXPECT_EQ(delivery->line, golden::text("line.therapist", {{"resposta", *pending}}));
                EXPECT_TRUE(conversation.dropsTypedDuringPause());
                pending.reset();
            }
            break;
        }
        }
        EXPECT_EQ(conversation.maySay(), step.maySay);
        EXPECT_EQ(conversation.held().has_value(), pending.has_value());
        EXPECT_EQ(conversation.drawsState(), std::to_string(draws.state()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Turns, Sessions,
    ::testing::Values(
        Session{"an empty name starts nothing; a line before the start is not said",
                {start("", false, golden::text("warning.text", {}), false), say("oi", std::nullopt),
                 deliver(false, false), start("Ana", true, greeting("Ana"), true),
                 say("oi", userLine("Ana", "oi")), deliver(true)}},
        Session{"a turn: the line held after the name as given, the reply after the pause",
                {start("  Ana ", true, greeting("  Ana "), true),
                 // Only the first line is said; what Windows-1252 lacks is held as '?', before
                 // the engine sees it.
                 say("Tenho medo do meu pai.\nresto", userLine("  Ana ", "Tenho medo do meu pai.")),
                 deliver(true), say("Eu \xF0\x9F\x98\x80", userLine("  Ana ", "Eu ?")),
                 deliver(true), say("", userLine("  Ana ", "")), deliver(true)}},
        Session{"what is typed while a reply is held is not said, and takes no draw",
                {start("Ana", true, greeting("Ana"), true), say("oi", userLine("Ana", "oi")),
                 say("durante a pausa", std::nullopt), say("medo", std::nullopt), deliver(true),
                 say("depois", userLine("Ana", "depois")), deliver(true)}},
        Session{"a delivery with nothing held gives nothing",
                {start("Ana", true, greeting("Ana"), true), deliver(false),
                 say("oi", userLine("Ana", "oi")), deliver(true), deliver(false)}},
        Session{"a name given again goes on with the same draws",
                {start("Ana", true, greeting("Ana"), true), say("tchau", userLine("Ana", "tchau")),
                 deliver(true), start("", false, golden::text("warning.text", {}), true),
                 start("Zé", true, greeting("Zé"), true), say("tchau", userLine("Zé", "tchau")),
                 deliver(true)}}));

TEST(Conversation, AReplyIsComposedOnlyForALineHeard) {
    Conversation conversation;
    EXPECT_THROW(conversation.answer("oi"), std::logic_error);
    ASSERT_TRUE(conversation.start("Ana").started);
    EXPECT_THROW(conversation.answer("oi"), std::logic_error);
    ASSERT_TRUE(conversation.hear("oi", unchanged));
    conversation.answer("oi");
    EXPECT_THROW(conversation.answer("oi"), std::logic_error) << "one reply per line heard";
    EXPECT_TRUE(conversation.held().has_value());
}

// The draws as seeded: the same seed replays the same replies; another seed, or the clock twice,
// gives others. Twenty replies from the thirty of the default set agree by chance once in 10^29.
TEST(Conversation, TheSameSeedGivesTheSameRepliesAndOtherSeedsOthers) {
    const auto replies = [](std::optional<std::uint64_t> seed) {
        Conversation conversation;
        conversation.seed(seed);
        conversation.start("Ana");
        std::string given;
        for (int i = 0; i < 20; ++i) {
            const std::optional<Turn> heard = conversation.hear("bom dia", unchanged);
            conversation.answer(heard->said());
            given += conversation.deliver()->line + '\n';
        }
        return given;
    };
    const std::string first = replies(42U);
    EXPECT_EQ(replies(42U), first);
    EXPECT_NE(replies(43U), first);
    const std::string clock = replies(std::nullopt);
    EXPECT_NE(replies(std::nullopt), clock);
    EXPECT_NE(clock, first);
}

// A session put away, pause and all, is taken up again as it was: the reply it held, then the
// replies it would have given.
TEST(Conversation, AKeptSessionGoesOnAsItWould) {
    for (const bool pausing : {false, true}) {
        SCOPED_TRACE(pausing ? "kept during the pause" : "kept between turns");
        Conversation first;
        first.seed(5U);
        first.start("Zé");
        for (const char* line : {"oi", "Tenho medo do meu pai."}) {
            first.answer(first.hear(line, unchanged)->said());
            if (!pausing || std::string_view(line) == "oi") {
                first.deliver();
            }
        }
        const Kept kept{first.name(), first.held(), first.drawsState()}; // as the page keeps it
        EXPECT_EQ(kept.name, "Zé");
        EXPECT_EQ(kept.held.has_value(), pausing);
        EXPECT_EQ(kept.draws.find_first_not_of("0123456789"), std::string::npos) << kept.draws;

        Conversation resumed;
        ASSERT_TRUE(resumed.resume(kept));
        EXPECT_EQ(resumed.name(), "Zé");
        EXPECT_EQ(resumed.maySay(), !pausing);
        EXPECT_EQ(resumed.drawsState(), first.drawsState());
        if (pausing) {
            EXPECT_FALSE(resumed.hear("durante a pausa", unchanged)) << "the pause goes on";
            const std::optional<Delivery> delivered = resumed.deliver();
            ASSERT_TRUE(delivered);
            EXPECT_EQ(delivered->line, first.deliver()->line);
            EXPECT_EQ(delivered->rule, 18);
        }
        for (const char* line : {"bom dia", "Hoje choveu.", "Comi pão.", "tchau"}) {
            const Held& then = first.answer(first.hear(line, unchanged)->said());
            const Held& now = resumed.answer(resumed.hear(line, unchanged)->said());
            EXPECT_EQ(now.text, then.text) << line;
            EXPECT_EQ(now.rule, then.rule) << line;
            EXPECT_EQ(resumed.deliver()->line, first.deliver()->line);
        }
    }
}

// What was kept is taken up only when it is a session; otherwise the conversation stays as it
// was.
TEST(Conversation, AKeptSessionThatIsNoSessionIsRefused) {
    Conversation source;
    source.seed(9U);
    source.start("Ana");
    const Kept good{source.name(), source.held(), source.drawsState()};
    struct Bad {
        const char* why;
        Kept kept;
    };
    const auto with = [&](auto change) {
        Kept kept = good;
        change(kept);
        return kept;
    };
    for (const Bad& bad : {
             Bad{"no name", with([](auto& k) { k.name.clear(); })},
             Bad{"a rule below the catalogue's", with([](auto& k) {
                     k.held = Held{"Hum.", -1};
                 })},
             Bad{"a rule past the catalogue's", with([](auto& k) {
                     k.held = Held{"Hum.", 34};
                 })},
             Bad{"no draws", with([](auto& k) { k.draws.clear(); })},
             Bad{"draws that are letters", with([](auto& k) { k.draws = "x"; })},
             Bad{"draws with a sign", with([](auto& k) { k.draws = "-1"; })},
             Bad{"draws with an exponent", with([](auto& k) { k.draws = "1e3"; })},
             Bad{"draws past 64 bits", with([](auto& k) { k.draws = "18446744073709551616"; })},
         }) {
        Conversation conversation;
        conversation.seed(3U);
        conversation.start("Zé");
        const std::string draws = conversation.drawsState();
        EXPECT_FALSE(conversation.resume(bad.kept)) << bad.why;
        EXPECT_EQ(conversation.name(), "Zé") << bad.why;
        EXPECT_TRUE(conversation.maySay()) << bad.why;
        EXPECT_FALSE(conversation.held().has_value()) << bad.why;
        EXPECT_EQ(conversation.drawsState(), draws) << bad.why;
    }
    Conversation conversation;
    EXPECT_TRUE(conversation.resume(with([](auto& k) { k.held = Held{"Hum.", 33}; })));
}

TEST(Conversation, ASeedIsDecimalDigitsThatFitSixtyFourBits) {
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

TEST(Conversation, APauseIsDecimalMillisecondsUpToOneDay) {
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

} // namespace
} // namespace divanel::tests
