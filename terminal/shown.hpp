#pragma once

// Text as a terminal is to show it. A terminal obeys the control characters it is sent (an
// escape sequence moves the cursor, sets the title, writes the clipboard); text the user gave
// (a name, a piped line) is shown instead, as cat -v shows it.

#include <string>
#include <string_view>

namespace divanel::terminal {

// Appends text (UTF-8) with every control character but tab in caret notation: the C0 controls
// as ^@ to ^_, DEL as ^?, the C1 controls U+0080 to U+009F as M-^@ to M-^_ (so too a byte 0x80
// to 0x9F that belongs to no character). Everything else is copied as it is.
void appendShown(std::string& out, std::string_view text);

std::string shown(std::string_view text);

} // namespace divanel::terminal
