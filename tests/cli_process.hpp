#pragma once

// Runs a program as a child process with a given standard input, and collects what it printed.

#include <string>
#include <vector>

namespace divanel::testing {

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// With a signal, it is sent once the child has run for delayMs.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, int signal = 0, int delayMs = 0);

} // namespace divanel::testing
