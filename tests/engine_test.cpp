#include "core/random.hpp"
#include "engine/catalogue.hpp"
#include "engine/reply.hpp"
#include "support/replies.hpp"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace divanel::engine {
namespace {

// Answers the draws it is given, in order (0 once they run out), and remembers every range
// it was asked for.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<std::uint32_t> answers = {})
        : answers_(std::move(answers)) {}

    std::uint32_t draw(std::uint32_t n) override {
        asked.push_back(n);
        if (answers_.empty()) {
            return 0;
        }
        const std::uint32_t k = answers_.front();
        answers_.pop_front();
        return k;
    }

    std::vector<std::uint32_t> asked;

private:
    std::deque<std::uint32_t> answers_;
};

// Answers every draw with the same index, clipped to the range.
class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(std::uint32_t k)
        : k_(k) {}
    std::uint32_t draw(std::uint32_t n) override { return std::min(k_, n - 1); }

private:
    std::uint32_t k_;
};

TEST(Catalogue, ListCountsPerRule) {
    const std::vector<std::size_t> expected{30, 3, 5, 3, 3, 5, 5, 10, 5, 5,  3, 7, 5, 5, 3, 3,  3,
                                            3,  5, 5, 3, 4, 5, 5, 4,  5, 10, 4, 5, 7, 3, 6, 15, 6};
    ASSERT_EQ(kRules.size(), expected.size());
    std::size_t total = 0;
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        EXPECT_EQ(kRules[r].responses().size(), expected[r]) << "rule " << r;
        total += kRules[r].responses().size();
    }
    EXPECT_EQ(total, 198U);
    EXPECT_TRUE(kRules[0].keywords().empty());
}

TEST(Catalogue, OnlyTheFiveKnownEntriesCarryTheName) {
    std::set<std::pair<int, std::size_t>> carrying;
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        const auto responses = kRules[r].responses();
        for (std::size_t i = 0; i < responses.size(); ++i) {
            EXPECT_FALSE(responses[i].text.empty()) << r << "/" << i;
            if (responses[i].carriesName) {
                carrying.emplace(static_cast<int>(r), i + 1);
            }
        }
    }
    const std::set<std::pair<int, std::size_t>> expected{
        {0, 27}, {7, 10}, {26, 3}, {31, 1}, {31, 6}};
    EXPECT_EQ(carrying, expected);
}

struct Decision {
    const char* line;
    int rule;
    std::vector<std::uint32_t> ranges; // every draw asked for, in order

    friend void PrintTo(const Decision& d, std::ostream* out) { *out << '"' << d.line << '"'; }
};

class Decides : public ::testing::TestWithParam<Decision> {};

TEST_P(Decides, RuleAndDrawsInOrder) {
    const Decision& d = GetParam();
    ScriptedRandom random;
    const Reply reply = compose(d.line, "Ana", random);
    EXPECT_EQ(reply.rule, d.rule);
    EXPECT_EQ(random.asked, d.ranges);
}

// Blanks around keywords, case and accents count; the last matching rule wins.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Decides,
    ::testing::Values(
        Decision{"", 0, {30}}, Decision{"bom dia", 0, {30}},
        Decision{"não quero", 0, {30}}, // " não" needs the blank before
        Decision{"eu não quero", 1, {30, 3}}, Decision{"Eu Não quero", 0, {30}},
        Decision{"eu nao quero", 0, {30}}, // a plain a is not ã
        Decision{"NÃO", 0, {30}}, Decision{"MEDO", 0, {30}}, Decision{"TCHAU", 0, {30}},
        Decision{"Medo", 18, {30, 5}}, Decision{"Tchau", 31, {30, 6}},
        Decision{"eu te amo", 3, {30, 3}}, // no blank after amo: rule 2 misses
        Decision{"te amo muito", 3, {30, 5, 3}}, Decision{"Estou com medo", 18, {30, 5}},
        Decision{"Você está com medo?", 33, {30, 5, 15, 6}},
        Decision{"Meu pai morreu.", 25, {30, 5, 5}},
        Decision{"Tenho medo do meu pai.", 18, {30, 5, 5}}, Decision{"paixão", 12, {30, 5, 5}},
        Decision{"homossexual", 10, {30, 10, 3}}, Decision{"problema", 11, {30, 7}},
        Decision{"Problema", 11, {30, 7}}, Decision{"tempo", 22, {30, 5}},
        Decision{"feliz", 9, {30, 5}}, Decision{"infeliz", 9, {30, 5}},
        Decision{"mãe", 13, {30, 5}}, Decision{"mae", 0, {30}}, Decision{"ele", 0, {30}},
        Decision{"com ele agora", 5, {30, 5}}, Decision{"Ele saiu", 5, {30, 5}},
        Decision{"Ela saiu", 6, {30, 5}}, Decision{"porra", 0, {30}},
        Decision{"porra de vida", 26, {30, 10}}, Decision{"tomar no", 26, {30, 10}},
        Decision{"tomarno", 0, {30}}, Decision{"matar", 0, {30}},
        Decision{"quero matar", 27, {30, 4}}, Decision{"Matar", 27, {30, 4}},
        Decision{"não sei", 30, {30, 3}}, Decision{"eu não sei", 30, {30, 3, 3}},
        Decision{"nao sei", 30, {30, 3}}, Decision{"difícil", 17, {30, 3}},
        Decision{"dificil", 17, {30, 3}}, Decision{"Eu ?", 32, {30, 15}},
        Decision{"vc", 33, {30, 6}}, Decision{"é a morte", 25, {30, 5}},
        Decision{"vou morrer", 25, {30, 5}}, Decision{"morrer", 0, {30}},
        Decision{"ansioso e com stress", 29, {30, 5, 7}}));

TEST(Compose, EveryRuleDecidesAndEveryEntryCanBeDrawn) {
    std::set<std::pair<int, std::size_t>> drawn;
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        const std::string_view line = tests::kOneLinePerRule[r];
        const int rule = static_cast<int>(r);
        const auto n = static_cast<std::uint32_t>(kRules[r].responses().size());
        // The line reaches its rule alone.
        ScriptedRandom alone;
        EXPECT_EQ(compose(line, "Ana", alone).rule, rule) << line;
        const std::vector<std::uint32_t> ranges =
            r == 0 ? std::vector<std::uint32_t>{30} : std::vector<std::uint32_t>{30, n};
        EXPECT_EQ(alone.asked, ranges) << line;
        for (std::uint32_t k = 0; k < n; ++k) {
            FixedRandom random(k);
            const Reply reply = compose(line, "Ana", random);
            ASSERT_EQ(reply.rule, rule) << line;
            EXPECT_EQ(reply.response, k);
            const Response& entry = kRules[r].responses()[k];
            EXPECT_EQ(reply.text, entry.textFor("Ana"));
            drawn.emplace(reply.rule, reply.response);
        }
    }
    EXPECT_EQ(drawn.size(), 198U);
}

struct Text {
    const char* line;
    const char* name;
    std::deque<std::uint32_t> draws;
    const char* reply;

    friend void PrintTo(const Text& t, std::ostream* out) { *out << '"' << t.reply << '"'; }
};

class Texts : public ::testing::TestWithParam<Text> {};

TEST_P(Texts, ByteExact) {
    const Text& t = GetParam();
    ScriptedRandom random(t.draws);
    EXPECT_EQ(compose(t.line, t.name, random).text, t.reply);
}

// The name goes in exactly as typed, blanks and all, with nothing added around it.
INSTANTIATE_TEST_SUITE_P(
    NamesAndAccents, Texts,
    ::testing::Values(
        Text{"tchau", "Ana", {0, 0}, "Tchau Ana. Foi um prazer. Te espero amanhã."},
        Text{"tchau", "Ana", {0, 4}, "Tchau."},
        Text{"tchau", "  Ana ", {0, 5}, "Tenha um bom dia,   Ana ."},
        Text{"", "Ana", {26}, "De que outra forma eu poderia te ajudar, Ana?"},
        Text{"", "   ", {26}, "De que outra forma eu poderia te ajudar,    ?"},
        Text{"sexo", "Zé", {0, 9}, "Você me diverte, Zé!"},
        Text{"merda",
             "Ana",
             {0, 2},
             "Talvez seja melhor encerrarmos nossa sessão agora. Tenha um bom dia, Ana."},
        Text{"", "Ana", {0}, "Me diga, o que está passando pela sua cabeça agora?"},
        Text{"", "Ana", {29}, "..."},
        Text{"medo", "Ana", {0, 0}, "Às vezes o medo é uma forma de nos proteger."},
        Text{"?", "Ana", {0, 14}, "Que tipo de pergunta é essa?"},
        Text{"você",
             "Ana",
             {0, 5},
             "Acredito que não foi para falar disso que você buscou a terapia."}));

// Lines glued from pieces of keywords, blanks and accents must be decided exactly as a plain
// search of every keyword decides them.
TEST(Compose, AgreesWithAPlainKeywordSearch) {
    const std::vector<std::string> pieces{" ",  "n",    "ã",   "o",   "a",   "mo", "pai",
                                          "x",  "?",    "vc",  "Ele", "ele", "te", "sei",
                                          "ão", "morr", "Fod", "e",   "ocê"};
    core::Pcg32 generator(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int length = round % 12;
        for (int i = 0; i < length; ++i) {
            line += pieces[generator.below(static_cast<std::uint32_t>(pieces.size()))];
        }
        std::vector<std::uint32_t> expectedRanges{30};
        int expectedRule = 0;
        for (std::size_t r = 1; r < kRules.size(); ++r) {
            const auto keywords = kRules[r].keywords();
            if (std::any_of(keywords.begin(), keywords.end(),
                            [&](std::string_view k) { return occurs(k, line); })) {
                expectedRule = static_cast<int>(r);
                expectedRanges.push_back(static_cast<std::uint32_t>(kRules[r].responses().size()));
            }
        }
        ScriptedRandom random;
        ASSERT_EQ(compose(line, "Ana", random).rule, expectedRule) << "'" << line << "'";
        ASSERT_EQ(random.asked, expectedRanges) << "'" << line << "'";
    }
}

TEST(Compose, DrawOutsideItsRangeIsRefused) {
    ScriptedRandom random({30});
    EXPECT_THROW(compose("", "Ana", random), std::out_of_range);
}

TEST(Compose, LongLineStillDecidesByLastMatch) {
    std::string line(1 << 20, 'x');
    line.replace(10, 4, "medo");
    line.replace(line.size() - 3, 2, "vc");
    ScriptedRandom random;
    EXPECT_EQ(compose(line, "Ana", random).rule, 33);
    EXPECT_EQ(random.asked, (std::vector<std::uint32_t>{30, 5, 6}));
}

} // namespace
} // namespace divanel::engine
