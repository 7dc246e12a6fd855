#pragma once

// The program's own options, read from its command line before the application is made, so that
// asking for them (--help, --version) needs no display. Qt's own options (-platform NAME, -style
// NAME, -display NAME, -reverse...) are passed over, for the application to take as it starts.

#include <string>
#include <vector>

namespace divanel::platform {

struct TCommandLine {
    std::vector<std::string> given; // the program's options found, each by its first name
    std::string unknown;            // the first option that is neither the program's nor Qt's
    std::string missingValue;       // a Qt option at the end that wants a value
    std::string unwantedValue;      // an option given a value (--help=x) that takes none
    std::string argument;           // the first argument that is no option
    bool ok() const {
        return unknown.empty() && missingValue.empty() && unwantedValue.empty() && argument.empty();
    }
};

// Reads argv for the given options (each a list of names: {"h", "help"}; none takes a value),
// as -NAME or --NAME. Nothing of the application is needed.
TCommandLine ReadCommandLine(int argc, const char* const* argv,
                             const std::vector<std::vector<std::string>>& options);

} // namespace divanel::platform
