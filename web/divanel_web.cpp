// The page's side of the program: one conversation, on the shared engine, text rules and
// generator, behind a small C interface that takes and gives bytes only. The page's script
// writes its UTF-8 into the input buffer and reads every answer from the result buffer; no
// string crosses the boundary any other way, so no text is changed on its way in or out.

#include "conversation/lines.hpp"
#include "conversation/program_random.hpp"
#include "core/held_text.hpp"
#include "core/random.hpp"
#include "engine/reply.hpp"
#include "platform/text/text.hpp"
#include "terminal/options.hpp"

#include <cstddef>
#include <cstdint>
#include <emscripten.h>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Session {
    std::string name;
    std::vector<std::string> transcript;
    std::string resposta;
    int rule = 0; // the rule that decided the pending reply
    std::vector<std::string> seedArguments;
};

Session session;
std::string input;
std::string result;

constexpr int kError = -1;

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

std::string held(std::string_view text) {
    return divanel::platform::holdToWindows1252(text);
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

// One value of the address's seed parameter, in the order given.
EMSCRIPTEN_KEEPALIVE int divanel_seed_value(std::size_t size) {
    return guarded([&] {
        session.seedArguments.emplace_back("--seed");
        session.seedArguments.emplace_back(input.substr(0, size));
        return 0;
    });
}

// Seeds the draws once: with the seed divanel-cli --seed would take from those values, or
// from the clock when there are none or divanel-cli would refuse them. 1 when seeded so.
EMSCRIPTEN_KEEPALIVE int divanel_seed_apply() {
    return guarded([] {
        const auto parsed = divanel::terminal::parseOptions(session.seedArguments);
        session.seedArguments.clear();
        if (parsed.options && parsed.options->seed) {
            divanel::core::RandSeed(*parsed.options->seed);
            return 1;
        }
        divanel::core::Randomize();
        return 0;
    });
}

// The start button: 1 for an empty name (nothing changes), else the greeting is added.
EMSCRIPTEN_KEEPALIVE int divanel_start(std::size_t size) {
    return guarded([&] {
        std::string name = held(std::string_view(input).substr(0, size));
        if (name.empty()) {
            return 1;
        }
        session.transcript.push_back(divanel::lines::greeting(name));
        session.name = std::move(name);
        return 0;
    });
}

// A turn: the user line is added and the reply composed now, to be shown after the pause. The
// reply is composed before anything changes, so a failure leaves the turn unsaid.
EMSCRIPTEN_KEEPALIVE int divanel_say(std::size_t size) {
    return guarded([&] {
        const std::string line = held(std::string_view(input).substr(0, size));
        divanel::ProgramRandom random;
        divanel::engine::Reply reply = divanel::engine::compose(line, session.name, random);
        session.transcript.push_back(divanel::lines::user(session.name, line));
        session.resposta = std::move(reply.text);
        session.rule = reply.rule;
        return 0;
    });
}

// The pause is over: the therapist line. Returns the rule that decided it.
EMSCRIPTEN_KEEPALIVE int divanel_reply() {
    return guarded([] {
        session.transcript.push_back(divanel::lines::therapist(session.resposta));
        return session.rule;
    });
}

EMSCRIPTEN_KEEPALIVE std::size_t divanel_count() {
    return session.transcript.size();
}

// A transcript line as the list shows it: at most that many characters of it.
EMSCRIPTEN_KEEPALIVE int divanel_line(std::size_t index, std::size_t characters) {
    return guarded([&] {
        const std::string& line = session.transcript.at(index);
        std::size_t end = 0;
        for (std::size_t n = 0; end < line.size() && n < characters; ++n) {
            ++end;
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0U) == 0x80U) {
                ++end;
            }
        }
        result.assign(line, 0, end);
        return 0;
    });
}

EMSCRIPTEN_KEEPALIVE int divanel_name() {
    return guarded([] {
        result = session.name;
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

// Text going into a box: what comes before its first line break.
EMSCRIPTEN_KEEPALIVE int divanel_cut(std::size_t size) {
    return guarded([&] {
        result = divanel::core::firstLine(std::string_view(input).substr(0, size));
        return 0;
    });
}

} // extern "C"
