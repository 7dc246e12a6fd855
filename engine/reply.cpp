#include "engine/reply.hpp"

#include "engine/catalogue.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace divanel::engine {

namespace {

std::size_t drawResponse(const Rule& rule, core::Pcg32& random) {
    return random.below(static_cast<std::uint32_t>(rule.responses().size()));
}

// The keywords of every rule as one automaton (Aho-Corasick, built while compiling): one step
// per byte of the line, each state standing for the longest end of the line read so far that
// begins a keyword, and holding the rules of every keyword that ends there. A keyword occurs
// when it is a run of the line's bytes, exactly as a search for each keyword would find it.

static_assert(kRules.size() <= 64, "matched rules are kept in one 64-bit mask");

constexpr std::size_t kKeywordBytes = [] {
    std::size_t n = 0;
    for (const Rule& rule : kRules) {
        for (std::string_view k : rule.keywords()) {
            n += k.size();
        }
    }
    return n;
}();

// Bytes that no keyword holds are one class, 0: each of them takes the automaton back to its
// start. Every other byte is a class of its own, so the table has a column per byte keywords use.
struct ByteClasses {
    std::array<std::uint8_t, 256> of{};
    std::size_t count = 1;
};

constexpr ByteClasses makeClasses() {
    ByteClasses classes;
    for (const Rule& rule : kRules) {
        for (std::string_view k : rule.keywords()) {
            for (const char c : k) {
                auto& of = classes.of[static_cast<unsigned char>(c)];
                if (of == 0) {
                    of = static_cast<std::uint8_t>(classes.count++);
                }
            }
        }
    }
    return classes;
}

constexpr ByteClasses kClasses = makeClasses();
static_assert(kClasses.count <= 256);

// At most one state for each keyword byte, and the start.
constexpr std::size_t kMaxStates = kKeywordBytes + 1;
static_assert(kMaxStates <= 65536, "states are numbered in 16 bits");

struct Automaton {
    std::array<std::array<std::uint16_t, kClasses.count>, kMaxStates> next{};
    std::array<std::uint64_t, kMaxStates> rules{}; // bit r: a keyword of rule r ends here
};

constexpr Automaton makeAutomaton() {
    Automaton automaton;
    // The keywords as a tree of their beginnings; 0 is the start, and no edge leads back to it,
    // so an entry 0 is an edge not there yet.
    std::size_t states = 1;
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        for (std::string_view k : kRules[r].keywords()) {
            std::size_t state = 0;
            for (const char c : k) {
                auto& edge = automaton.next[state][kClasses.of[static_cast<unsigned char>(c)]];
                if (edge == 0) {
                    edge = static_cast<std::uint16_t>(states++);
                }
                state = edge;
            }
            automaton.rules[state] |= std::uint64_t{1} << r;
        }
    }
    // Breadth first, each state's missing edges are those of its longest proper end that is a
    // state too (its fallback), which is nearer the start and so complete already; a state holds
    // the rules of its fallback's keywords as well.
    std::array<std::uint16_t, kMaxStates> fallback{};
    std::array<std::uint16_t, kMaxStates> queue{};
    std::size_t head = 0;
    std::size_t tail = 0;
    for (std::size_t c = 1; c < kClasses.count; ++c) {
        if (const std::uint16_t child = automaton.next[0][c]; child != 0) {
            queue[tail++] = child;
        }
    }
    while (head < tail) {
        const std::uint16_t state = queue[head++];
        for (std::size_t c = 1; c < kClasses.count; ++c) {
            std::uint16_t& edge = automaton.next[state][c];
            const std::uint16_t onFallback = automaton.next[fallback[state]][c];
            if (edge == 0) {
                edge = onFallback;
            } else {
                fallback[edge] = onFallback;
                automaton.rules[edge] |= automaton.rules[onFallback];
                queue[tail++] = edge;
            }
        }
    }
    return automaton;
}

// The table as the search walks it: a state is the offset of its row, so each byte's step is
// one load from where the last one led (no multiplication waits on it). The states where a
// keyword ends are numbered last, so one comparison tells whether a step reached one; most steps
// do not, and only those that do look up the rules.
struct Rows {
    std::array<std::uint16_t, kMaxStates * kClasses.count> next{};
    std::array<std::uint64_t, kMaxStates> rules{}; // by state, as in Automaton, renumbered
    std::size_t firstMatchRow = 0;                 // the row of the first state where one ends
};

static_assert(kMaxStates * kClasses.count <= 65536, "row offsets are kept in 16 bits");

constexpr Rows kRows = [] {
    const Automaton automaton = makeAutomaton();
    // The new numbers: the start first (no keyword is empty, so none ends there), then the
    // states where none ends, then the others, each group in its old order.
    std::array<std::uint16_t, kMaxStates> number{};
    std::size_t count = 0;
    for (std::size_t s = 0; s < kMaxStates; ++s) {
        if (automaton.rules[s] == 0) {
            number[s] = static_cast<std::uint16_t>(count++);
        }
    }
    Rows rows;
    rows.firstMatchRow = count * kClasses.count;
    for (std::size_t s = 0; s < kMaxStates; ++s) {
        if (automaton.rules[s] != 0) {
            number[s] = static_cast<std::uint16_t>(count++);
        }
    }
    for (std::size_t s = 0; s < kMaxStates; ++s) {
        for (std::size_t c = 0; c < kClasses.count; ++c) {
            rows.next[number[s] * kClasses.count + c] =
                static_cast<std::uint16_t>(number[automaton.next[s][c]] * kClasses.count);
        }
        rows.rules[number[s]] = automaton.rules[s];
    }
    return rows;
}();

static_assert(kRows.firstMatchRow > 0, "the start is a state where no keyword ends");

constexpr std::size_t kLongestKeyword = [] {
    std::size_t longest = 0;
    for (const Rule& rule : kRules) {
        for (std::string_view k : rule.keywords()) {
            longest = std::max(longest, k.size());
        }
    }
    return longest;
}();
static_assert(kLongestKeyword > 0);

// Bit r is set when rule r has a keyword that occurs in the text.
std::uint64_t matchingRulesOneWay(std::string_view text) {
    std::uint64_t matched = 0;
    std::size_t row = 0;
    for (const char c : text) {
        row = kRows.next[row + kClasses.of[static_cast<unsigned char>(c)]];
        if (row >= kRows.firstMatchRow) {
            matched |= kRows.rules[row / kClasses.count];
        }
    }
    return matched;
}

// From this length a line is read as two halves side by side: each step waits for the one before
// it (a load from where that led), so two walks at once take about half the time.
constexpr std::size_t kTwoWaysFrom = 128;
static_assert(kTwoWaysFrom / 2 >= kLongestKeyword, "the first half's walk stays in the line");

// Bit r is set when rule r has a keyword that occurs in the line. A long line is walked in two
// halves at once, the first from the start and the second from its middle, both from the start
// state: the second finds every keyword that begins from the middle on, and the first, going on
// past the middle for one keyword's length less a byte, every keyword that begins before it.
std::uint64_t matchingRules(std::string_view line) {
    if (line.size() < kTwoWaysFrom) {
        return matchingRulesOneWay(line);
    }
    const std::size_t middle = line.size() / 2;
    const char* first = line.data();
    const char* second = line.data() + middle;
    const char* const firstEnd = second; // then kLongestKeyword - 1 bytes more, alone
    std::uint64_t matched = 0;
    std::size_t firstRow = 0;
    std::size_t secondRow = 0;
    for (; first < firstEnd; ++first, ++second) {
        firstRow = kRows.next[firstRow + kClasses.of[static_cast<unsigned char>(*first)]];
        secondRow = kRows.next[secondRow + kClasses.of[static_cast<unsigned char>(*second)]];
        if (firstRow >= kRows.firstMatchRow) {
            matched |= kRows.rules[firstRow / kClasses.count];
        }
        if (secondRow >= kRows.firstMatchRow) {
            matched |= kRows.rules[secondRow / kClasses.count];
        }
    }
    // The second half, as long as the first or a byte longer, ends alone; the first goes on
    // into it (which is longer than a keyword) for kLongestKeyword - 1 bytes.
    const char* const end = line.data() + line.size();
    for (; second < end; ++second) {
        secondRow = kRows.next[secondRow + kClasses.of[static_cast<unsigned char>(*second)]];
        if (secondRow >= kRows.firstMatchRow) {
            matched |= kRows.rules[secondRow / kClasses.count];
        }
    }
    const char* const firstStop = firstEnd + (kLongestKeyword - 1);
    for (; first < firstStop; ++first) {
        firstRow = kRows.next[firstRow + kClasses.of[static_cast<unsigned char>(*first)]];
        if (firstRow >= kRows.firstMatchRow) {
            matched |= kRows.rules[firstRow / kClasses.count];
        }
    }
    return matched;
}

} // namespace

Reply compose(std::string_view line, std::string_view name, core::Pcg32& random) {
    Reply reply;
    compose(line, name, random, reply);
    return reply;
}

void compose(std::string_view line, std::string_view name, core::Pcg32& random, Reply& reply) {
    const std::uint64_t matched = matchingRules(line);
    reply.rule = 0;
    reply.response = drawResponse(kRules[0], random);
    // The rules that matched, in order: one bit each, from the lowest.
    for (std::uint64_t rest = matched & ~std::uint64_t{1}; rest != 0; rest &= rest - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(rest));
        reply.rule = static_cast<int>(r);
        reply.response = drawResponse(kRules[r], random);
    }
    const Response& chosen =
        kRules[static_cast<std::size_t>(reply.rule)].responses()[reply.response];
    chosen.assignTextFor(reply.text, name);
}

} // namespace divanel::engine
