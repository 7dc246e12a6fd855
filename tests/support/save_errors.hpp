#pragma once

// A failed save as each front end says it: divanel-cli in its own words, the path and the
// system's reason after a colon; the window's error box with the platform's text and the reason
// after a full stop. The reason is the C library's, in the language the environment gives (the
// tests' environment is the programs' too).

#include "platform/text/strings.hpp"

#include <string>

namespace divanel::tests {

inline std::string because(int error) {
    return error == 0 ? std::string() : ": " + platform::SystemReason(error);
}

inline std::string cliCannotCreate(const std::string& path, int error) {
    return "não foi possível criar o arquivo " + path + because(error);
}

inline std::string cliCannotWrite(const std::string& path, int error) {
    return "não foi possível gravar o arquivo " + path + because(error);
}

// What divanel-cli writes on standard error, the whole line.
inline std::string cliSaid(const std::string& message) {
    return "divanel-cli: " + message + "\n";
}

inline std::string boxText(const std::string& platformText, int error) {
    return error == 0 ? platformText : platformText + ". " + platform::SystemReason(error);
}

} // namespace divanel::tests
