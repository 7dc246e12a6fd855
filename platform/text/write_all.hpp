#pragma once

// The one loop that writes bytes to a descriptor, for the save and for divanel-cli's output.

#include <functional>
#include <string_view>

namespace divanel::platform {

// Writes all of bytes to fd, going on after partial writes and interruptions. Where fd would
// block (a full pipe or terminal opened non-blocking), wouldBlock is asked whether to go on
// (it waits until fd takes more, then returns true); without it, or when it returns false, the
// write stops with EAGAIN. Returns 0, or the errno that stopped the write (EIO when a write
// took nothing).
int writeAll(int fd, std::string_view bytes, const std::function<bool()>& wouldBlock = {});

} // namespace divanel::platform
