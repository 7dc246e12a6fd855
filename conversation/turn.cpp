#include "conversation/turn.hpp"

#include "conversation/lines.hpp"
#include "core/random.hpp"
#include "engine/reply.hpp"

#include <charconv>

namespace divanel::conversation {

std::optional<std::string> start(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    return greeting(name);
}

Turn hear(std::string_view name, std::string_view raw, const core::Composer& compose) {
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

std::optional<std::uint64_t> parseSeed(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

void seedDraws(std::optional<std::uint64_t> seed) {
    if (seed) {
        core::RandSeed(*seed);
    } else {
        core::Randomize();
    }
}

} // namespace divanel::conversation
