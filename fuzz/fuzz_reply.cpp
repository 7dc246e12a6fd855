// compose() on any line and name, held to Windows-1252 as the front ends hold them, with the
// generator's state taken from the input. The reply is checked against a plain reading of the
// catalogue, drawn from a second generator at the same state: every rule whose keyword occurs
// takes one draw, in order after the default set, and the last of them decides.
//
// Input: byte 0 is the name's length and byte 1 the number of bytes of the generator's state
// (at most 8; both cut to what is left), then the name, then the state (little-endian, the
// bytes not given 0), then the line, to the end.

#include "core/random.hpp"
#include "engine/catalogue.hpp"
#include "engine/reply.hpp"
#include "platform/text/text.hpp"
#include "properties.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using divanel::engine::kRules;
using divanel::engine::Response;
using divanel::fuzz::check;

std::string rendered(const Response& response, std::string_view name) {
    std::string text(response.text);
    if (response.carriesName) {
        text.append(name).append(response.afterName);
    }
    return text;
}

bool anyKeywordOccurs(std::size_t rule, std::string_view line) {
    const auto keywords = kRules[rule].keywords();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view k) { return line.find(k) != std::string_view::npos; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) {
        return 0;
    }
    std::size_t nameLength = static_cast<unsigned char>(input[0]);
    std::size_t stateLength = std::min<std::size_t>(static_cast<unsigned char>(input[1]), 8);
    input.remove_prefix(2);
    nameLength = std::min(nameLength, input.size());
    const std::string_view rawName = input.substr(0, nameLength);
    input.remove_prefix(nameLength);
    stateLength = std::min(stateLength, input.size());
    std::uint64_t state = 0;
    for (std::size_t i = 0; i < stateLength; ++i) {
        state |= std::uint64_t{static_cast<unsigned char>(input[i])} << (8 * i);
    }
    input.remove_prefix(stateLength);

    const std::string name = divanel::platform::storableLine(rawName);
    const std::string line = divanel::platform::storableLine(input);

    divanel::core::Pcg32 random = divanel::core::Pcg32::resumed(state);
    const divanel::engine::Reply reply = divanel::engine::compose(line, name, random);

    std::vector<std::size_t> matching;
    for (std::size_t r = 1; r < kRules.size(); ++r) {
        if (anyKeywordOccurs(r, line)) {
            matching.push_back(r);
        }
    }
    const std::size_t expectedRule = matching.empty() ? 0 : matching.back();

    check(reply.rule >= 0 && static_cast<std::size_t>(reply.rule) < kRules.size(),
          "the reply's rule is in the catalogue");
    const auto rule = static_cast<std::size_t>(reply.rule);
    check(rule == expectedRule, "the last rule whose keyword occurs decides");
    check(rule == 0 || anyKeywordOccurs(rule, line), "the deciding rule has a keyword in the line");

    // The draws a plain reading takes: the default set's, then each matching rule's, in order.
    divanel::core::Pcg32 expected = divanel::core::Pcg32::resumed(state);
    std::uint32_t last = expected.below(static_cast<std::uint32_t>(kRules[0].responses().size()));
    for (const std::size_t r : matching) {
        last = expected.below(static_cast<std::uint32_t>(kRules[r].responses().size()));
    }
    check(random.state() == expected.state(),
          "one draw for the default set and one per matching rule");

    const auto responses = kRules[rule].responses();
    check(reply.response == last, "the deciding rule's draw, the last, picks the response");
    check(reply.response < responses.size(), "the response is one of the rule's");
    check(reply.text == rendered(responses[reply.response], name),
          "the text is the chosen response, with the name where it carries one");
    return 0;
}
