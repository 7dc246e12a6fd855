// The page's side of the program: one conversation, on the shared engine, text rules and
// generator, behind a small C interface that takes and gives bytes only. The page's script
// writes its UTF-8 into the input buffer and reads every answer from the result buffer; no
// string crosses the boundary any other way, so no text is changed on its way in or out.

#include "conversation/conversation.hpp"
#include "core/storable_line.hpp"
#include "core/utf8.hpp"
#include "web/browser_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <emscripten.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Session {
    divanel::conversation::Conversation conversation;
    std::vector<std::string> transcript;
    // Beside each line, the rule that decided it when it is a reply shown in this page, else
    // kNoRule.
    std::vector<std::int8_t> rules;
    std::optional<std::uint64_t> seed;
    bool seedRefused = false;             // a value was no seed: the clock seeds
    divanel::conversation::Kept resuming; // a kept session, as it is given back
};

Session session;
std::string input;
std::string result;

constexpr int kError = -1;
constexpr int kRefused = -2; // the call's text is not what it takes; nothing changed
constexpr int kNoRule = -2;

// Room for one more, growing as push_back would.
template <typename Item> void makeRoom(std::vector<Item>& items) {
    if (items.size() == items.capacity()) {
        items.reserve(std::max<std::size_t>(16, 2 * items.capacity()));
    }
}

// Room for one more line, made before the conversation moves on, so that adding the line it
// gives cannot fail.
void makeRoomForLine() {
    makeRoom(session.transcript);
    makeRoom(session.rules);
}

void add(std::string line, int rule = kNoRule) {
    makeRoomForLine();
    session.transcript.push_back(std::move(line));
    session.rules.push_back(static_cast<std::int8_t>(rule));
}

std::string_view given(std::size_t size) {
    return std::string_view(input).substr(0, size);
}

// Runs one call; a failure leaves the session as it was and its message in the result.
template <typename Body> int guarded(Body body) {
    try {
        return body();
    } catch (const std::exception& error) {
        result = error.what();
    } catch (...) {
        result = "Unknown exception";
    }
    return kError;
}

std::string storable(std::string_view text) {
    return divanel::core::storableLine(text, divanel::web::composeNfc);
}

} // namespace

extern "C" {

// Where the script puts the text of the next call: at least size bytes.
EMSCRIPTEN_KEEPALIVE char* divanel_buffer(std::size_t size) {
    input.resize(size);
    return input.data();
}

EMSCRIPTEN_KEEPALIVE const char* divanel_result() {
    return result.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t divanel_result_size() {
    return result.size();
}

// One value of the address's seed parameter, in the order given: the last one counts, as with
// divanel-cli's --seed given more than once.
EMSCRIPTEN_KEEPALIVE int divanel_seed_value(std::size_t size) {
    return guarded([&] {
        session.seed = divanel::conversation::parseSeed(given(size));
        session.seedRefused = session.seedRefused || !session.seed;
        return 0;
    });
}

// Seeds the draws once: with the seed divanel-cli --seed would take from those values, or
// from the clock when there are none or one is no seed. 1 when seeded so.
EMSCRIPTEN_KEEPALIVE int divanel_seed_apply() {
    return guarded([] {
        const std::optional<std::uint64_t> seed = session.seedRefused ? std::nullopt : session.seed;
        session.seed.reset();
        session.seedRefused = false;
        session.conversation.seed(seed);
        return seed ? 1 : 0;
    });
}

// The start button: 1 for an empty name (nothing changes, the result is what to say), else
// the greeting is added.
EMSCRIPTEN_KEEPALIVE int divanel_start(std::size_t size) {
    return guarded([&] {
        makeRoomForLine();
        divanel::conversation::Start start = session.conversation.start(storable(given(size)));
        if (!start.started) {
            result = std::move(start.text);
            return 1;
        }
        add(std::move(start.text));
        return 0;
    });
}

// Whether a line can be said now: 1 or 0.
EMSCRIPTEN_KEEPALIVE int divanel_may_say() {
    return session.conversation.maySay() ? 1 : 0;
}

// A turn: the user line is added and the reply composed now, to be shown after the pause. The
// reply is composed before anything changes, so a failure leaves the turn unsaid. kRefused
// when no line can be said now (a reply is pending).
EMSCRIPTEN_KEEPALIVE int divanel_say(std::size_t size) {
    return guarded([&] {
        makeRoomForLine();
        std::optional<divanel::conversation::Turn> turn =
            session.conversation.hear(given(size), divanel::web::composeNfc);
        if (!turn) {
            return kRefused;
        }
        session.conversation.answer(turn->said());
        add(std::move(turn->userLine));
        return 0;
    });
}

// The reply held for the pause, in the result; returns the rule that decided it, or kRefused
// when no reply is pending.
EMSCRIPTEN_KEEPALIVE int divanel_pending() {
    return guarded([] {
        const std::optional<divanel::conversation::Held>& held = session.conversation.held();
        if (!held) {
            return kRefused;
        }
        result = held->text;
        return held->rule;
    });
}

// The pause is over: the therapist line. Returns the rule that decided it, or kRefused when no
// reply is pending.
EMSCRIPTEN_KEEPALIVE int divanel_reply() {
    return guarded([] {
        makeRoomForLine();
        std::optional<divanel::conversation::Delivery> delivery = session.conversation.deliver();
        if (!delivery) {
            return kRefused;
        }
        add(std::move(delivery->line), delivery->rule);
        return delivery->rule;
    });
}

// Whether what was typed during the pause is dropped once the reply is given: 1 or 0.
EMSCRIPTEN_KEEPALIVE int divanel_drops_typed() {
    return session.conversation.dropsTypedDuringPause() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t divanel_count() {
    return session.transcript.size();
}

// A transcript line as the list shows it: at most that many characters of it.
EMSCRIPTEN_KEEPALIVE int divanel_line(std::size_t index, std::size_t characters) {
    return guarded([&] {
        result = divanel::core::firstCharacters(session.transcript.at(index), characters);
        return 0;
    });
}

// The rule that decided the reply on that line, or kNoRule.
EMSCRIPTEN_KEEPALIVE int divanel_rule(std::size_t index) {
    return guarded([&] { return static_cast<int>(session.rules.at(index)); });
}

EMSCRIPTEN_KEEPALIVE int divanel_name() {
    return guarded([] {
        result = session.conversation.name();
        return 0;
    });
}

// The transcript file's bytes: the same the window's save writes.
EMSCRIPTEN_KEEPALIVE int divanel_file() {
    return guarded([] {
        result.clear();
        for (const std::string& line : session.transcript) {
            divanel::core::appendFileLine(result, line);
        }
        return 0;
    });
}

// The pause the address asks for, in milliseconds, taken as divanel-cli takes --pause; kRefused
// for anything else.
EMSCRIPTEN_KEEPALIVE int divanel_pause(std::size_t size) {
    return guarded([&] {
        const std::optional<std::uint32_t> pause = divanel::conversation::parsePause(given(size));
        return pause ? static_cast<int>(*pause) : kRefused;
    });
}

// Where the draws are now, as decimal digits in the result: what the page keeps for the tab.
EMSCRIPTEN_KEEPALIVE int divanel_draws() {
    return guarded([] {
        result = session.conversation.drawsState();
        return 0;
    });
}

// --- A session the page kept for its tab, taken up again after a reload: the name, then each
// line in order, the reply still pending if the pause was on, and the draws where they were,
// which take the conversation up again. The kept text is held to the transcript's rules again,
// so whatever the tab's storage held, the lines stay storable. Any kRefused means the page
// drops the kept session and starts afresh.

// Empties the session: nothing said yet, no name.
EMSCRIPTEN_KEEPALIVE void divanel_reset() {
    session = Session{};
}

EMSCRIPTEN_KEEPALIVE int divanel_resume_name(std::size_t size) {
    return guarded([&] {
        std::string name = storable(given(size));
        if (name.empty() || !session.transcript.empty()) {
            return kRefused;
        }
        session.resuming.name = std::move(name);
        return 0;
    });
}

// A line of the kept transcript, with the rule that decided it (kNoRule when it is no reply or
// the rule was not kept).
EMSCRIPTEN_KEEPALIVE int divanel_resume_line(std::size_t size, int rule) {
    return guarded([&] {
        if (session.resuming.name.empty() ||
            (rule != kNoRule && !divanel::conversation::isRule(rule))) {
            return kRefused;
        }
        add(storable(given(size)), rule);
        return 0;
    });
}

EMSCRIPTEN_KEEPALIVE int divanel_resume_pending(std::size_t size, int rule) {
    return guarded([&] {
        if (session.transcript.empty() || !divanel::conversation::isRule(rule)) {
            return kRefused;
        }
        session.resuming.held = divanel::conversation::Held{storable(given(size)), rule};
        return 0;
    });
}

// The last of a kept session: the conversation is taken up again, as it was.
EMSCRIPTEN_KEEPALIVE int divanel_resume_draws(std::size_t size) {
    return guarded([&] {
        session.resuming.draws = given(size);
        return session.conversation.resume(std::move(session.resuming)) ? 0 : kRefused;
    });
}

// Text going into a box: what comes before its first line break.
EMSCRIPTEN_KEEPALIVE int divanel_cut(std::size_t size) {
    return guarded([&] {
        result = divanel::core::firstLine(given(size));
        return 0;
    });
}

} // extern "C"
