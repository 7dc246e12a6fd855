#pragma once

// The catalogue as tests see it from outside: one line for each rule, and whether a reply is one
// of a rule's entries (as the table of texts has them), for tests that cannot know the draw.

#include "engine/catalogue.hpp"
#include "support/golden.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace divanel::tests {

// Line r is decided by rule r and matches no other rule, so its reply takes exactly one draw
// from the default set and, for r > 0, one from rule r.
inline constexpr std::array<std::string_view, 34> kOneLinePerRule{
    "bom dia", "eu não",    "eu amo isso", "te amo",   "chorei",   "e ele foi",  "e ela foi",
    "sexo",    "triste",    "feliz",       "gay",      "problema", "meu pai",    "minha mãe",
    "amanhã",  "cansado",   "trabalho",    "difícil",  "medo",     "transtorno", "preguiça",
    "raiva",   "tempo",     "vou mudar",   "dinheiro", "morte",    "merda",      "vou matar",
    "stress",  "ansiedade", "não sei",     "tchau",    "é mesmo?", "e você"};
static_assert(kOneLinePerRule.size() == engine::kRules.size());

inline bool isEntryOf(int rule, std::string_view reply, std::string_view name) {
    const std::vector<const golden::Text*> entries = golden::ruleReplies(rule);
    return std::any_of(entries.begin(), entries.end(), [&](const golden::Text* entry) {
        return entry->with({{"nome", std::string(name)}}) == reply;
    });
}

} // namespace divanel::tests
