#pragma once

#include "platform/widgets/form.hpp"

namespace divanel {

// The program's start-up, up to its message loop: the application's settings, then the main
// window Form1 with all its components, whose creation event runs. The program (main.cpp),
// the benchmarks and the window tests all start the window through this.
void startProgram(platform::TApplication& application);

} // namespace divanel
