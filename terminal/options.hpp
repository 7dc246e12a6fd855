#pragma once

#include "conversation/conversation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace divanel::terminal {

struct Options {
    std::optional<std::string> name;   // already made storable in the transcript
    std::optional<std::uint64_t> seed; // none: the clock seeds
    std::uint32_t pauseMs = conversation::kPauseMs;
    std::optional<std::string> savePath;
    bool help = false;
    bool version = false;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // one line, when options is empty
};

ParseResult parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

} // namespace divanel::terminal
