#pragma once

// What a turn of the conversation is, for every front end: starting with a name, a line said
// with its reply composed and held, the reply delivered after the pause, and the seed of the
// draws. The front ends show the lines and keep the transcript; the text they take in is made
// storable with their own composer (core::Composer).

#include "core/storable_line.hpp"
#include "engine/random_source.hpp"
#include "engine/reply.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divanel::conversation {

// What the program says when the session is started without a name.
inline constexpr std::string_view kNameMissing = "Escreva seu nome!";

// The greeting that starts the session for a name, already storable; nothing for an empty name,
// which starts nothing (the front end says kNameMissing).
std::optional<std::string> start(std::string_view name);

// A line said: the user's line as the transcript keeps it, and the reply composed for it,
// held until the pause is over.
struct Turn {
    std::string userLine;
    std::size_t saidAt = 0; // where the line said begins, after the name
    engine::Reply reply;

    std::string_view said() const { return std::string_view(userLine).substr(saidAt); }
};

// The raw line, made storable straight after the name: a long line is copied once, a piece at a
// time, so the front end can give the raw line's memory back before the reply is composed.
Turn hear(std::string_view name, std::string_view raw, const core::Composer& compose);

// Composes the reply to the line heard; the front end shows the user's line and keeps the
// reply once this has returned, so a failure leaves the turn unsaid.
void answer(Turn& turn, std::string_view name, engine::RandomSource& random);

// The therapist's line that delivers a reply once the pause is over.
std::string deliver(std::string_view reply);

// A seed as the user writes it (decimal digits, 0 to 2^64 - 1); nothing for anything else.
std::optional<std::uint64_t> parseSeed(std::string_view text);

// Seeds the program's draws once: with the seed, or from the clock when there is none.
void seedDraws(std::optional<std::uint64_t> seed);

// Where the draws are, as decimal digits (parseSeed reads them back), and the draws taken up
// again from there, so a session put away and resumed gives the replies it would have given.
std::string drawsState();
bool resumeDraws(std::string_view state);

// The pause before each reply, in milliseconds.
inline constexpr std::uint32_t kPauseMs = 1000;
// Up to one day: anything longer is a typing mistake.
inline constexpr std::uint32_t kLongestPauseMs = 86'400'000;

// A pause as the user writes it (decimal digits, 0 to kLongestPauseMs); nothing for anything
// else.
std::optional<std::uint32_t> parsePause(std::string_view text);

} // namespace divanel::conversation
