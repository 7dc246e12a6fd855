/*
 * Implements the session's turn cycle and the parsing of what the user writes for a seed or a
 * pause. A Conversation moves from start through hear, answer and deliver. hear builds the stored
 * user line and records where the said text begins. answer composes on a copy of the generator and
 * holds the reply. deliver turns the held reply into the therapist line and keeps its buffer in
 * spare_ for the next answer. resume rebuilds name, held reply and draws from kept strings,
 * checking all of them before changing anything.
 */
#include "conversation/conversation.hpp"

#include "conversation/lines.hpp"
#include "engine/catalogue.hpp"
#include "engine/reply.hpp"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace divanel::conversation {

namespace {

// Decimal digits only, the whole text, no sign or blanks, within the type and max.
template <typename Number> std::optional<Number> parseDecimal(std::string_view text, Number max) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A sign, a blank or a trailing "a" in "12a" fails here through error or stop != end, and
    // overflow of the type gives an error too; "86400001" parses but is over kLongestPauseMs, so
    // parsePause rejects it.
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

bool isRule(int rule) {
    return rule >= 0 && static_cast<std::size_t>(rule) < engine::kRules.size();
}

void Conversation::seed(std::optional<std::uint64_t> seed) {
    if (seed) {
        random_ = core::Pcg32{*seed};
    } else {
        core::Randomize(random_);
    }
}

Start Conversation::start(std::string name) {
    if (name.empty()) {
        return {false, std::string(kNameMissing)};
    }
    std::string line = greeting(name);
    name_ = std::move(name);
    // A second start only renames: the phase moves only out of NotStarted, so a turn that is heard
    // or held stays pending.
    if (phase_ == Phase::NotStarted) {
        phase_ = Phase::Listening;
    }
    return {true, std::move(line)};
}

std::optional<Turn> Conversation::hear(std::string_view raw, const core::Composer& compose) {
    Turn turn;
    if (!hear(raw, compose, turn)) {
        return std::nullopt;
    }
    return turn;
}

bool Conversation::hear(std::string_view raw, const core::Composer& compose, Turn& turn) {
    if (!maySay()) {
        return false;
    }
    assignUser(turn.userLine, name_, {});
    // saidAt is the prefix's length, so said() begins right after the name part.
    turn.saidAt = turn.userLine.size();
    turn.userLine.reserve(turn.saidAt + raw.size());
    core::appendStorableLine(turn.userLine, raw, compose);
    phase_ = Phase::Heard;
    return true;
}

std::optional<Turn> Conversation::hear(std::string_view storable) {
    if (!maySay()) {
        return std::nullopt;
    }
    // said() skips the name and the two characters counted after it.
    Turn turn{user(name_, storable), name_.size() + 2};
    phase_ = Phase::Heard;
    return turn;
}

const Held& Conversation::answer(std::string_view said) {
    if (phase_ != Phase::Heard) {
        throw std::logic_error("no line heard to answer");
    }
    // Drawn on a copy, kept only once the reply is: a failure leaves the draws as they were.
    core::Pcg32 draws = random_;
    try {
        engine::Reply reply{std::move(spare_)};
        // A moved-from string's contents are unspecified, so spare_ is cleared before it is
        // reused.
        spare_.clear();
        engine::compose(said, name_, draws, reply);
        held_.emplace(Held{std::move(reply.text), reply.rule});
    } catch (...) {
        phase_ = Phase::Listening;
        throw;
    }
    // The draws are committed only after the reply is held, so a throw anywhere above leaves
    // random_ untouched.
    random_ = draws;
    phase_ = Phase::Holding;
    return *held_;
}

std::optional<Delivery> Conversation::deliver() {
    Delivery delivery;
    if (!deliver(delivery)) {
        return std::nullopt;
    }
    return delivery;
}

bool Conversation::deliver(Delivery& delivery) {
    if (!held_) {
        return false;
    }
    // The line is built before anything is released, so a failure here leaves the reply held.
    assignTherapist(delivery.line, held_->text);
    delivery.rule = held_->rule;
    spare_ = std::move(held_->text);
    held_.reset();
    phase_ = Phase::Listening;
    return true;
}

bool Conversation::resume(Kept kept) {
    const std::optional<std::uint64_t> state = parseSeed(kept.draws);
    // Every check runs before any member is assigned, so returning false leaves the session as it
    // was.
    if (kept.name.empty() || !state || (kept.held && !isRule(kept.held->rule))) {
        return false;
    }
    name_ = std::move(kept.name);
    held_ = std::move(kept.held);
    random_ = core::Pcg32::resumed(*state);
    phase_ = held_ ? Phase::Holding : Phase::Listening;
    return true;
}

std::string Conversation::drawsState() const {
    return std::to_string(random_.state());
}

} // namespace divanel::conversation
