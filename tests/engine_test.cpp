#include "core/random.hpp"
#include "engine/catalogue.hpp"
#include "engine/reply.hpp"
#include "support/golden.hpp"
#include "support/replies.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace divanel::engine {
namespace {

// What a generator of that seed draws over the ranges, in order: its last draw, and its state
// after them all. A reply composed from a generator of the same seed that took the same draws
// has that response and leaves its generator in that state.
struct Drawn {
    std::uint32_t last = 0;
    std::uint64_t state = 0;
};

Drawn drawsOver(std::uint64_t seed, const std::vector<std::uint32_t>& ranges) {
    core::Pcg32 generator(seed);
    Drawn drawn;
    for (const std::uint32_t n : ranges) {
        drawn.last = generator.below(n);
    }
    drawn.state = generator.state();
    return drawn;
}

// One draw wanted: k of 0 .. n - 1, or any of them.
struct Draw {
    std::uint32_t n;
    std::uint32_t k;
};
constexpr std::uint32_t kAny = UINT32_MAX;

// The first seed whose generator draws these, in order.
std::uint64_t seedDrawing(const std::vector<Draw>& draws) {
    for (std::uint64_t seed = 0;; ++seed) {
        core::Pcg32 generator(seed);
        if (std::all_of(draws.begin(), draws.end(), [&](const Draw& d) {
                const std::uint32_t k = generator.below(d.n);
                return d.k == kAny || k == d.k;
            })) {
            return seed;
        }
    }
}

// The default set's draw (any), then the response k of rule r drawn by the line that reaches r
// alone.
std::uint64_t seedChoosing(std::size_t r, std::uint32_t k) {
    const auto n = static_cast<std::uint32_t>(kRules[r].responses().size());
    return seedDrawing(r == 0 ? std::vector<Draw>{{n, k}} : std::vector<Draw>{{30, kAny}, {n, k}});
}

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
    std::vector<std::uint32_t> ranges; // every draw taken, in order

    friend void PrintTo(const Decision& d, std::ostream* out) { *out << '"' << d.line << '"'; }
};

class Decides : public ::testing::TestWithParam<Decision> {};

// For a few seeds: the rule, the response the last draw gives, and as many draws as the ranges.
TEST_P(Decides, RuleAndDrawsInOrder) {
    const Decision& d = GetParam();
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        core::Pcg32 random(seed);
        const Reply reply = compose(d.line, "Ana", random);
        const Drawn expected = drawsOver(seed, d.ranges);
        EXPECT_EQ(reply.rule, d.rule) << "seed " << seed;
        EXPECT_EQ(reply.response, expected.last) << "seed " << seed;
        EXPECT_EQ(random.state(), expected.state) << "seed " << seed << ": other draws were taken";
    }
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
        core::Pcg32 alone(1);
        EXPECT_EQ(compose(line, "Ana", alone).rule, rule) << line;
        const std::vector<std::uint32_t> ranges =
            r == 0 ? std::vector<std::uint32_t>{30} : std::vector<std::uint32_t>{30, n};
        EXPECT_EQ(alone.state(), drawsOver(1, ranges).state) << line;
        for (std::uint32_t k = 0; k < n; ++k) {
            core::Pcg32 random(seedChoosing(r, k));
            const Reply reply = compose(line, "Ana", random);
            ASSERT_EQ(reply.rule, rule) << line;
            EXPECT_EQ(reply.response, k);
            EXPECT_EQ(reply.text, tests::golden::text("reply." + std::to_string(r) + "." +
                                                          std::to_string(k + 1),
                                                      {{"nome", "Ana"}}));
            drawn.emplace(reply.rule, reply.response);
        }
    }
    EXPECT_EQ(drawn.size(), 198U);
}

struct Text {
    const char* line;
    const char* name;
    std::vector<Draw> draws; // from a generator seeded to draw these
    const char* reply;

    friend void PrintTo(const Text& t, std::ostream* out) { *out << '"' << t.reply << '"'; }
};

class Texts : public ::testing::TestWithParam<Text> {};

TEST_P(Texts, ByteExact) {
    const Text& t = GetParam();
    core::Pcg32 random(seedDrawing(t.draws));
    EXPECT_EQ(compose(t.line, t.name, random).text, t.reply);
}

// The name goes in exactly as typed, blanks and all, with nothing added around it.
INSTANTIATE_TEST_SUITE_P(
    NamesAndAccents, Texts,
    ::testing::Values(
        Text{"tchau", "Ana", {{30, 0}, {6, 0}}, "Tchau Ana. Foi um prazer. Te espero amanhã."},
        Text{"tchau", "Ana", {{30, 0}, {6, 4}}, "Tchau."},
        Text{"tchau", "  Ana ", {{30, 0}, {6, 5}}, "Tenha um bom dia,   Ana ."},
        Text{"", "Ana", {{30, 26}}, "De que outra forma eu poderia te ajudar, Ana?"},
        Text{"", "   ", {{30, 26}}, "De que outra forma eu poderia te ajudar,    ?"},
        Text{"sexo", "Zé", {{30, 0}, {10, 9}}, "Você me diverte, Zé!"},
        Text{"merda",
             "Ana",
             {{30, 0}, {10, 2}},
             "Talvez seja melhor encerrarmos nossa sessão agora. Tenha um bom dia, Ana."},
        Text{"", "Ana", {{30, 0}}, "Me diga, o que está passando pela sua cabeça agora?"},
        Text{"", "Ana", {{30, 29}}, "..."},
        Text{"medo", "Ana", {{30, 0}, {5, 0}}, "Às vezes o medo é uma forma de nos proteger."},
        Text{"?", "Ana", {{30, 0}, {15, 14}}, "Que tipo de pergunta é essa?"},
        Text{"você",
             "Ana",
             {{30, 0}, {6, 5}},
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
            if (std::any_of(keywords.begin(), keywords.end(), [&](std::string_view k) {
                    return line.find(k) != std::string::npos;
                })) {
                expectedRule = static_cast<int>(r);
                expectedRanges.push_back(static_cast<std::uint32_t>(kRules[r].responses().size()));
            }
        }
        const auto seed = static_cast<std::uint64_t>(round);
        core::Pcg32 random(seed);
        const Reply reply = compose(line, "Ana", random);
        const Drawn expected = drawsOver(seed, expectedRanges);
        ASSERT_EQ(reply.rule, expectedRule) << "'" << line << "'";
        ASSERT_EQ(reply.response, expected.last) << "'" << line << "'";
        ASSERT_EQ(random.state(), expected.state) << "'" << line << "'";
    }
}

// The rule a plain search for each keyword decides: the last whose keyword is in the line.
int plainSearchRule(std::string_view line) {
    int decided = 0;
    for (std::size_t r = 1; r < kRules.size(); ++r) {
        for (std::string_view k : kRules[r].keywords()) {
            if (line.find(k) != std::string_view::npos) {
                decided = static_cast<int>(r);
            }
        }
    }
    return decided;
}

// Each keyword after every beginning of every keyword (which the line then leaves unfinished),
// and each keyword cut short by one byte: a search that has gone part way into one keyword must
// still find the keyword that overlaps it, and find none that is not all there.
TEST(Compose, OverlappingBeginningsAreDecidedAsAPlainSearchDecides) {
    std::vector<std::string_view> keywords;
    for (const Rule& rule : kRules) {
        keywords.insert(keywords.end(), rule.keywords().begin(), rule.keywords().end());
    }
    for (std::string_view first : keywords) {
        for (std::size_t cut = 0; cut <= first.size(); ++cut) {
            for (std::string_view second : keywords) {
                for (const std::string& line :
                     {std::string(first.substr(0, cut)) + std::string(second),
                      std::string(first.substr(0, cut)) +
                          std::string(second.substr(0, second.size() - 1))}) {
                    core::Pcg32 random(0);
                    ASSERT_EQ(compose(line, "Ana", random).rule, plainSearchRule(line))
                        << "'" << line << "'";
                }
            }
        }
    }
}

// A long line is searched in two halves: every keyword at every place in lines about that long,
// across the middle and at both ends, is found as a plain search finds it.
TEST(Compose, AKeywordAnywhereInALongLineIsFound) {
    for (const std::size_t length : {127U, 128U, 129U, 301U}) {
        for (const Rule& rule : kRules) {
            for (std::string_view k : rule.keywords()) {
                for (std::size_t at = 0; at + k.size() <= length; ++at) {
                    std::string line(length, '#');
                    line.replace(at, k.size(), k);
                    core::Pcg32 random(0);
                    ASSERT_EQ(compose(line, "Ana", random).rule, plainSearchRule(line))
                        << length << " '" << k << "' at " << at;
                }
            }
        }
    }
}

TEST(Compose, LongLineStillDecidesByLastMatch) {
    std::string line(1 << 20, 'x');
    line.replace(10, 4, "medo");
    line.replace(line.size() - 3, 2, "vc");
    core::Pcg32 random(3);
    const Reply reply = compose(line, "Ana", random);
    EXPECT_EQ(reply.rule, 33);
    const Drawn expected = drawsOver(3, {30, 5, 6});
    EXPECT_EQ(reply.response, expected.last);
    EXPECT_EQ(random.state(), expected.state);
}

// --- The catalogue against the table of texts -----------------------------------------------

namespace golden = tests::golden;

TEST(TableOfTexts, IsWellWritten) {
    for (const std::string& error : golden::table().errors) {
        ADD_FAILURE() << "tests/golden/texts.tsv, " << error;
    }
    EXPECT_EQ(golden::table().withPrefix("reply.").size(), 198U);
}

// The table's own escapes and checks: what an editor or a slip can do to a row is refused, so
// a row that no longer says what it did cannot pass as another text.
TEST(TableOfTexts, ReadsItsEscapesAndRefusesRowsItCannotRead) {
    const std::string header = "key\trule\tposition\ttext\n";
    const golden::Table good = golden::parse("# a comment\n\n" + header +
                                             "reply.2.10\t2\t10\t\\sa\\tb\\nc\\rd\\\\e\\{f}\\s\n"
                                             "greeting\t\t\tOlá {nome}!\n");
    ASSERT_TRUE(good.errors.empty()) << good.errors.front();
    ASSERT_EQ(good.rows.size(), 2U);
    EXPECT_EQ(good.rows[0].rule, 2);
    EXPECT_EQ(good.rows[0].position, 10);
    EXPECT_EQ(good.rows[0].with(), " a\tb\nc\rd\\e{f} ");
    EXPECT_FALSE(good.rows[0].has("nome"));
    EXPECT_TRUE(good.rows[1].has("nome"));
    EXPECT_EQ(good.rows[1].with({{"nome", " Zé "}}), "Olá  Zé !");
    EXPECT_EQ(good.rows[1].with(), "Olá {nome}!");

    struct Bad {
        const char* why;
        std::string table;
    };
    for (const Bad& bad : {
             Bad{"no header", "greeting\t\t\tOi\n"},
             Bad{"a wrong header", "key\ttext\ngreeting\t\t\tOi\n"},
             Bad{"three fields", header + "greeting\t\tOi\n"},
             Bad{"five fields", header + "greeting\t\t\tOi\tmais\n"},
             Bad{"a trailing blank", header + "greeting\t\t\tOi \n"},
             Bad{"a leading blank", header + "greeting\t\t\t Oi\n"},
             Bad{"a CR", header + "greeting\t\t\tOi\r\n"},
             Bad{"an empty text", header + "greeting\t\t\t\n"},
             Bad{"an unknown escape", header + "greeting\t\t\tO\\qi\n"},
             Bad{"a lone backslash", header + "greeting\t\t\tOi\\\n"},
             Bad{"an unknown placeholder", header + "greeting\t\t\tOi {name}\n"},
             Bad{"an open brace", header + "greeting\t\t\tOi {nome\n"},
             Bad{"an unknown kind of key", header + "greting\t\t\tOi\n"},
             Bad{"a key twice", header + "greeting\t\t\tOi\ngreeting\t\t\tOlá\n"},
             Bad{"a reply without its rule", header + "reply.2.1\t\t\tOi\n"},
             Bad{"a reply whose key and fields differ", header + "reply.2.1\t2\t3\tOi\n"},
             Bad{"a reply at position 0", header + "reply.2.0\t2\t0\tOi\n"},
             Bad{"a rule on a text outside the catalogue", header + "greeting\t1\t1\tOi\n"},
             Bad{"bytes that are not UTF-8", header + "greeting\t\t\tOl\xE1\n"},
         }) {
        EXPECT_FALSE(golden::parse(bad.table).errors.empty()) << bad.why;
    }
}

class CatalogueText : public ::testing::TestWithParam<golden::Text> {};

// Each reply as the user gets it: the line that reaches its rule and the draw that selects it,
// for a plain name and for one with blanks, which goes in unchanged.
TEST_P(CatalogueText, AsTheTableHasIt) {
    const golden::Text& row = GetParam();
    ASSERT_LT(static_cast<std::size_t>(row.rule), kRules.size())
        << row.key << ": the catalogue has no rule " << row.rule;
    const Rule& rule = kRules[static_cast<std::size_t>(row.rule)];
    const auto k = static_cast<std::uint32_t>(row.position - 1);
    if (row.key.starts_with("keyword.")) {
        ASSERT_LT(k, rule.keywords().size()) << row.key << ": the rule has fewer keywords";
        EXPECT_EQ(std::string(rule.keywords()[k]), row.with()) << row.key;
        return;
    }
    ASSERT_LT(k, rule.responses().size()) << row.key << ": the rule has fewer responses";
    EXPECT_EQ(rule.responses()[k].carriesName, row.has("nome"))
        << row.key << (row.has("nome") ? " carries the name" : " is a fixed text");
    for (const std::string name : {"Ana", "  Zé "}) {
        core::Pcg32 random(seedChoosing(static_cast<std::size_t>(row.rule), k));
        const Reply reply =
            compose(tests::kOneLinePerRule[static_cast<std::size_t>(row.rule)], name, random);
        ASSERT_EQ(reply.rule, row.rule);
        EXPECT_EQ(reply.response, k);
        EXPECT_EQ(reply.text, row.with({{"nome", name}})) << row.key << ", name \"" << name << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, CatalogueText,
                         ::testing::ValuesIn(golden::table().withPrefix("reply.")),
                         golden::testName);
INSTANTIATE_TEST_SUITE_P(Keywords, CatalogueText,
                         ::testing::ValuesIn(golden::table().withPrefix("keyword.")),
                         golden::testName);

// A text the catalogue has and the table lacks (or the other way round) fails too, naming it.
TEST(Catalogue, HoldsTheTextsOfTheTableAndNoOthers) {
    std::map<std::string, std::string> catalogue;
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        const auto where = [r](const char* kind, std::size_t i) {
            return std::string(kind) + "." + std::to_string(r) + "." + std::to_string(i + 1);
        };
        for (std::size_t i = 0; i < kRules[r].responses().size(); ++i) {
            catalogue[where("reply", i)] = kRules[r].responses()[i].textFor("{nome}");
        }
        for (std::size_t i = 0; i < kRules[r].keywords().size(); ++i) {
            catalogue[where("keyword", i)] = kRules[r].keywords()[i];
        }
    }
    std::set<std::string> table;
    for (const std::string prefix : {"reply.", "keyword."}) {
        for (const golden::Text& row : golden::table().withPrefix(prefix)) {
            table.insert(row.key);
            EXPECT_TRUE(catalogue.contains(row.key))
                << row.key << " (\"" << row.with() << "\") is in the table, not in the catalogue";
        }
    }
    for (const auto& [key, text] : catalogue) {
        EXPECT_TRUE(table.contains(key))
            << key << " (\"" << text << "\") is in the catalogue, not in the table";
    }
}

} // namespace
} // namespace divanel::engine
