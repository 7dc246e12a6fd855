#pragma once

#include "platform/widgets/form.hpp"

#include <optional>

namespace divanel {

// The program's start-up, up to its message loop: the application's settings, then the main
// window Form1 with all its components, whose creation event runs. The program (main.cpp),
// the benchmarks and the window tests all start the window through this.
void startProgram(platform::TApplication& application);

// The program's own options, answered before any window or display is needed: --help and
// --version print to standard output, and an option neither the program's nor Qt's is an error
// on standard error. The status to end with, or nothing when the window is to open.
std::optional<int> answerCommandLine(int argc, const char* const* argv);

// What --help prints.
extern const char* const kUsage;

} // namespace divanel
