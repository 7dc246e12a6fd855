#pragma once

namespace divanel::terminal {

// The whole program: options, the name, the conversation. Returns the exit status.
int run(int argc, char** argv);

} // namespace divanel::terminal
