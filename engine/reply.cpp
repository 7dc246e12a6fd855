#include "engine/reply.hpp"

#include "engine/catalogue.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace divanel::engine {

bool occurs(std::string_view keyword, std::string_view line) {
    return line.find(keyword) != std::string_view::npos;
}

namespace {

std::size_t drawResponse(const Rule& rule, core::Pcg32& random) {
    return random.below(static_cast<std::uint32_t>(rule.responses().size()));
}

// Every keyword of every rule, grouped by its first byte, so one pass over the line tries at
// each position only the keywords that can start there. A keyword occurs exactly when it
// starts at some position, so this finds the same matches as a search per keyword.
struct KeywordRef {
    std::uint8_t rule = 0;
    std::string_view text;
};

constexpr std::size_t kKeywordCount = [] {
    std::size_t n = 0;
    for (const Rule& rule : kRules) {
        n += rule.keywords().size();
    }
    return n;
}();

struct KeywordIndex {
    std::array<KeywordRef, kKeywordCount> byFirstByte{};
    std::array<std::uint16_t, 257> start{}; // keywords starting with byte b: [start[b], start[b+1])
};

constexpr KeywordIndex makeIndex() {
    KeywordIndex index;
    std::array<std::uint16_t, 256> counts{};
    for (const Rule& rule : kRules) {
        for (std::string_view k : rule.keywords()) {
            ++counts[static_cast<unsigned char>(k.front())];
        }
    }
    for (std::size_t b = 0; b < 256; ++b) {
        index.start[b + 1] = static_cast<std::uint16_t>(index.start[b] + counts[b]);
    }
    std::array<std::uint16_t, 256> next{};
    for (std::size_t b = 0; b < 256; ++b) {
        next[b] = index.start[b];
    }
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        for (std::string_view k : kRules[r].keywords()) {
            index.byFirstByte[next[static_cast<unsigned char>(k.front())]++] =
                KeywordRef{static_cast<std::uint8_t>(r), k};
        }
    }
    return index;
}

constexpr KeywordIndex kIndex = makeIndex();

static_assert(kRules.size() <= 64, "matched rules are kept in one 64-bit mask");

// Bit r is set when rule r has a keyword that occurs in the line.
std::uint64_t matchingRules(std::string_view line) {
    std::uint64_t matched = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        for (std::size_t j = kIndex.start[b]; j < kIndex.start[b + 1U]; ++j) {
            const KeywordRef& k = kIndex.byFirstByte[j];
            const std::uint64_t bit = std::uint64_t{1} << k.rule;
            // Most candidates fail on their second byte; test it before comparing the rest.
            if ((matched & bit) == 0 && line.size() - i >= k.text.size() &&
                (k.text.size() == 1 || line[i + 1] == k.text[1]) &&
                line.substr(i, k.text.size()) == k.text) {
                matched |= bit;
            }
        }
    }
    return matched;
}

} // namespace

Reply compose(std::string_view line, std::string_view name, core::Pcg32& random) {
    const std::uint64_t matched = matchingRules(line);
    Reply reply;
    reply.response = drawResponse(kRules[0], random);
    for (std::size_t r = 1; r < kRules.size(); ++r) {
        if ((matched >> r) & 1U) {
            reply.rule = static_cast<int>(r);
            reply.response = drawResponse(kRules[r], random);
        }
    }
    const Response& chosen =
        kRules[static_cast<std::size_t>(reply.rule)].responses()[reply.response];
    reply.text = chosen.textFor(name);
    return reply;
}

} // namespace divanel::engine
