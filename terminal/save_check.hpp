#pragma once

#include <string>

namespace divanel::terminal {

// Whether a file could be saved at path, judged before the session from stat and faccessat
// alone: the folder exists and takes a new file, or the existing file may be written. Nothing
// is opened or created (a FIFO's reader would see its end); the save still reports its own
// errors.
bool maySaveAt(const std::string& path);

} // namespace divanel::terminal
