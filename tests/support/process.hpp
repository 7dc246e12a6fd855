#pragma once

// Runs a program as a child process with a given standard input, and collects what it printed.

#include <string>
#include <vector>

namespace divanel::tests {

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    int signal = 0; // sent once the child has run for delayMs
    int delayMs = 0;
    std::string signalAfterOutput; // ... and has printed this (when not empty)
    std::string stdinPath;         // read standard input from here instead of the input text
    int stdinFlags = 0;            // open flags for stdinPath (O_RDONLY by default)
    bool closedStdout = false;     // standard output is a pipe nobody reads
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const ProcessOptions& options = {});

// A child left running, for tests that act while it runs; waitProcess ends the wait for it.
struct RunningProcess {
    int pid = -1;
    std::string in, out, err; // the files its standard input, output and error are
};

// Starts program as runProcess does, with each NAME=VALUE of environment added to its own.
RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input,
                            const std::vector<std::string>& environment = {});
ProcessResult waitProcess(RunningProcess& process);

} // namespace divanel::tests
