#pragma once

#include "core/random.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace divanel::engine {

struct Reply {
    std::string text;
    int rule = 0;             // the rule that decided the reply: 0 is the default set
    std::size_t response = 0; // index into that rule's responses
};

// The therapist's answer to one line: one draw from the default set, then one draw for every
// later rule whose keywords occur (a keyword occurs when it is found in the line as an exact,
// case-sensitive run of bytes); the last rule that matched decides. The name is used only
// by the responses that carry it, exactly as given.
Reply compose(std::string_view line, std::string_view name, core::Pcg32& random);
// The same into reply, whose text's memory is used again where it has room (a session answers
// one line after another with no allocation once its replies have had their longest).
void compose(std::string_view line, std::string_view name, core::Pcg32& random, Reply& reply);

} // namespace divanel::engine
