#pragma once

// One session of the conversation, the same for every front end: its name, the draws its
// replies come from, and the rules of a turn. A session starts with a name; then each line said
// is heard (the user line, as the transcript keeps it) and answered (the reply composed at once
// and held for the pause); saying waits until the held reply is delivered. The front ends bring
// the pause's timer, the display and the input, and keep the transcript.
//
//   not started --start(name)--> listening --hear--> heard --answer--> held --deliver--> listening

#include "core/random.hpp"
#include "core/storable_line.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divanel::conversation {

// What the program says when the session is started without a name.
inline constexpr std::string_view kNameMissing = "Escreva seu nome!";

// The pause before each reply, in milliseconds.
inline constexpr std::uint32_t kPauseMs = 1000;
// Up to one day: anything longer is a typing mistake.
inline constexpr std::uint32_t kLongestPauseMs = 86'400'000;

// A seed as the user writes it (decimal digits, 0 to 2^64 - 1); nothing for anything else.
std::optional<std::uint64_t> parseSeed(std::string_view text);

// A pause as the user writes it (decimal digits, 0 to kLongestPauseMs); nothing for anything
// else.
std::optional<std::uint32_t> parsePause(std::string_view text);

// Whether a reply of that rule can be in the catalogue: 0 (the default set) up to its last rule.
bool isRule(int rule);

// The answer to a name: the greeting that starts the session, or, for an empty name, the
// warning that starts nothing.
struct Start {
    bool started = false;
    std::string text; // the greeting line, or kNameMissing
};

// A line said, heard: the user line as the transcript keeps it, the name and what was said.
struct Turn {
    std::string userLine;
    std::size_t saidAt = 0; // where what was said begins, after the name

    std::string_view said() const { return std::string_view(userLine).substr(saidAt); }
};

// The reply held for the pause, and the rule that decided it.
struct Held {
    std::string text;
    int rule = 0;
};

// The held reply, delivered once the pause is over.
struct Delivery {
    std::string line; // the therapist line
    int rule = 0;
};

// What a session put away keeps of the conversation, to be taken up again as it was.
struct Kept {
    std::string name;
    std::optional<Held> held; // the reply the pause was on
    std::string draws;        // where the draws are, as decimal digits
};

class Conversation {
public:
    // The draws start from seed 0 until the front end seeds them.
    Conversation() = default;

    // Seeds the draws: with the seed, or from the clock when there is none.
    void seed(std::optional<std::uint64_t> seed);
    // The generator the replies draw from.
    core::Pcg32& random() { return random_; }

    // Starts the session with the name as given (already storable). An empty name starts
    // nothing.
    Start start(std::string name);
    const std::string& name() const { return name_; }

    // Whether a line can be said now: the session has started and no reply is pending.
    bool maySay() const { return phase_ == Phase::Listening; }

    // The line said, heard: its first line made storable straight after the name, a long one
    // copied once, a piece at a time, so the front end can give the raw text's memory back
    // before the reply is composed. Nothing, and nothing changes, when saying is not possible.
    std::optional<Turn> hear(std::string_view raw, const core::Composer& compose);
    // The same into turn, whose line's memory is used again where it has room: false, and turn
    // unchanged, when saying is not possible. Should making the line storable fail (no memory),
    // turn holds part of it and nothing else changes.
    bool hear(std::string_view raw, const core::Composer& compose, Turn& turn);
    // The same for text that is storable already (the window's box gives it so).
    std::optional<Turn> hear(std::string_view storable);

    // Composes the reply to what was said in the line just heard and holds it for the pause.
    // If composing fails, the line is taken as never heard: saying is possible again and the
    // draws are where they were. Only after hear(); std::logic_error otherwise.
    const Held& answer(std::string_view said);

    // The reply held, if any.
    const std::optional<Held>& held() const { return held_; }

    // The pause is over: the held reply as the therapist's line; saying is possible again.
    // Nothing when no reply is held.
    std::optional<Delivery> deliver();
    // The same into delivery, whose line's memory is used again where it has room: false, and
    // delivery unchanged, when no reply is held. Should there be no memory for the line, the
    // reply stays held.
    bool deliver(Delivery& delivery);

    // What was typed while a reply was held is dropped once it is delivered, so that each line
    // said is said to the reply before it.
    bool dropsTypedDuringPause() const { return true; }

    // Where the draws are, as decimal digits (parseSeed reads them back).
    std::string drawsState() const;

    // A session put away (its name(), held() and drawsState()) taken up again, as it was: false,
    // and nothing changed, when what was kept is no session (an empty name, a rule the catalogue
    // lacks, draws that are not decimal digits).
    bool resume(Kept kept);

private:
    enum class Phase { NotStarted, Listening, Heard, Holding };

    Phase phase_ = Phase::NotStarted;
    std::string name_;
    std::optional<Held> held_;
    core::Pcg32 random_{0};
    std::string spare_; // the memory of the last reply delivered, for the next one's text
};

} // namespace divanel::conversation
