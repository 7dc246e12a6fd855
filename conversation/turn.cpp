/*
 * Joins transcript lines, storable text, the engine's reply composer and the core's shared
 * generator into the steps of a turn. A session opens with start, then each line goes through
 * hear, then answer, and then deliver once the pause is over. The parse helpers read seeds, pauses
 * and saved states as the user types them, and seedDraws or resumeDraws set the generator those
 * replies draw from.
 */
#include "conversation/turn.hpp"

#include "conversation/lines.hpp"
#include "core/random.hpp"
#include "engine/reply.hpp"

#include <charconv>
#include <cstdint>

namespace divanel::conversation {

std::optional<std::string> start(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    return greeting(name);
}

Turn hear(std::string_view name, std::string_view raw, const core::Composer& compose) {
    // user with an empty input gives just the prefix, so saidAt is its length: "Ana" gives "Ana>
    // ", 5.
    Turn turn{user(name, {}), 0, {}};
    turn.saidAt = turn.userLine.size();
    turn.userLine.reserve(turn.saidAt + raw.size());
    core::appendStorableLine(turn.userLine, raw, compose);
    return turn;
}

void answer(Turn& turn, std::string_view name, engine::RandomSource& random) {
    turn.reply = engine::compose(turn.said(), name, random);
}

std::string deliver(std::string_view reply) {
    return therapist(reply);
}

namespace {

// Decimal digits only, the whole text, no sign or blanks, within the type and max.
template <typename Number> std::optional<Number> parseDecimal(std::string_view text, Number max) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no sign or blank and stops at other text ("12a" leaves stop before 'a'). An
    // overflow of Number is an error, and max caps the value further, so the pause "86400001" is
    // refused.
    if (text.empty() || error != std::errc{} || stop != end || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::uint64_t> parseSeed(std::string_view text) {
    return parseDecimal<std::uint64_t>(text, UINT64_MAX);
}

std::optional<std::uint32_t> parsePause(std::string_view text) {
    return parseDecimal<std::uint32_t>(text, kLongestPauseMs);
}

void seedDraws(std::optional<std::uint64_t> seed) {
    if (seed) {
        core::RandSeed(*seed);
    } else {
        core::Randomize();
    }
}

std::string drawsState() {
    return std::to_string(core::RandState());
}

bool resumeDraws(std::string_view state) {
    // Any 64-bit value is a valid state; on bad text the draws stay where they were.
    const std::optional<std::uint64_t> value = parseSeed(state);
    if (value) {
        core::RandResume(*value);
    }
    return value.has_value();
}

} // namespace divanel::conversation
