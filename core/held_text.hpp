#pragma once

// Text as the program holds it, and as the transcript file stores it. Inside the program text
// is UTF-8; every line it accepts is first held to what Windows-1252 can represent, so the
// transcript can always be written exactly.

#include <functional>
#include <string>
#include <string_view>

namespace divanel::core {

// Composes a sequence of code points to Unicode's Normalization Form C. Each front end brings
// its own (a Unicode library is no part of the core).
using Composer = std::function<std::u32string(std::u32string_view)>;

// The text up to its first line break (CR or LF), which ends a line however it is written.
std::string_view firstLine(std::string_view text);

// Incoming text as the program keeps it, in UTF-8: cut at its first line break, composed, and
// each maximal ill-formed UTF-8 sequence and each character Windows-1252 lacks replaced by one
// '?'. compose is called only for text that composition could change.
std::string holdToWindows1252(std::string_view utf8, const Composer& compose);

// The same, appended to out. The text is taken a piece of about 64 KiB at a time, each cut just
// before a character below U+0300 (which composition never reaches across), so a long line
// costs little more than its held copy; only a run without such a character is taken whole.
void appendHeld(std::string& out, std::string_view utf8, const Composer& compose);

// One transcript line as the file stores it: Windows-1252, then CR LF.
void appendFileLine(std::string& bytes, std::string_view line);

} // namespace divanel::core
