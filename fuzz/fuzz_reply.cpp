// compose() on any line and name, held to Windows-1252 as the front ends hold them, with the
// draws taken from the input. The reply is checked against a plain reading of the catalogue:
// every rule whose keyword occurs asks for one draw, in order after the default set, and the
// last of them decides.
//
// Input: byte 0 is the name's length and byte 1 the number of draws (both cut to what is
// left), then the name, then the draws (one byte each, clipped to the range asked for; 0 once
// they run out), then the line, to the end.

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

class InputRandom final : public divanel::engine::RandomSource {
public:
    explicit InputRandom(std::string_view bytes)
        : bytes_(bytes) {}

    std::uint32_t draw(std::uint32_t n) override {
        check(n >= 1, "a draw's range is at least 1");
        std::uint32_t k = 0;
        if (next_ < bytes_.size()) {
            k = std::min<std::uint32_t>(static_cast<unsigned char>(bytes_[next_++]), n - 1);
        }
        asked.push_back(n);
        given.push_back(k);
        return k;
    }

    std::vector<std::uint32_t> asked;
    std::vector<std::uint32_t> given;

private:
    std::string_view bytes_;
    std::size_t next_ = 0;
};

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
    std::size_t drawCount = static_cast<unsigned char>(input[1]);
    input.remove_prefix(2);
    nameLength = std::min(nameLength, input.size());
    const std::string_view rawName = input.substr(0, nameLength);
    input.remove_prefix(nameLength);
    drawCount = std::min(drawCount, input.size());
    const std::string_view draws = input.substr(0, drawCount);
    input.remove_prefix(drawCount);

    const std::string name = divanel::platform::storableLine(rawName);
    const std::string line = divanel::platform::storableLine(input);

    InputRandom random(draws);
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

    check(random.asked.size() == 1 + matching.size(),
          "one draw for the default set and one per matching rule");
    check(random.asked[0] == kRules[0].responses().size(),
          "the first draw is over the default set");
    for (std::size_t i = 0; i < matching.size(); ++i) {
        check(random.asked[i + 1] == kRules[matching[i]].responses().size(),
              "each matching rule draws over its own responses, in catalogue order");
    }

    const auto responses = kRules[rule].responses();
    check(reply.response == random.given.back(), "the deciding rule's draw picks the response");
    check(reply.response < responses.size(), "the response is one of the rule's");
    check(reply.text == rendered(responses[reply.response], name),
          "the text is the chosen response, with the name where it carries one");
    return 0;
}
