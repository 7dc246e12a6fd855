#pragma once

// Whether a therapist's reply is one of a rule's entries, for tests that cannot know the draw.

#include "engine/catalogue.hpp"

#include <algorithm>
#include <string_view>

namespace divanel::testing {

inline bool isEntryOf(int rule, std::string_view reply, std::string_view name) {
    const auto responses = engine::kRules.at(static_cast<std::size_t>(rule)).responses();
    return std::any_of(responses.begin(), responses.end(),
                       [&](const engine::Response& r) { return r.textFor(name) == reply; });
}

} // namespace divanel::testing
