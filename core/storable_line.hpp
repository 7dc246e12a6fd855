#pragma once

// Lines as the transcript can store them. Inside the program text is UTF-8; every line it takes
// in (a name, a line said) is first made storable: cut at its first line break, composed, and
// left with only characters Windows-1252 has, so the transcript file can always be written
// exactly.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace divanel::core {

// Composes a sequence of code points to Unicode's Normalization Form C. Each front end brings
// its own (a Unicode library is no part of the core).
using Composer = std::function<std::u32string(std::u32string_view)>;

// The text up to its first line break (CR or LF), which ends a line however it is written.
std::string_view firstLine(std::string_view text);

// The first line of incoming text, storable, in UTF-8: cut at its first line break, composed,
// and each maximal ill-formed UTF-8 sequence and each character Windows-1252 lacks replaced by
// one '?'. compose is called only for text that composition could change.
std::string storableLine(std::string_view utf8, const Composer& compose);

// The same, appended to out. The text is taken a piece of about 64 KiB at a time, each cut just
// before a character below U+0300 (which composition never reaches across), so a long line
// costs little more than its storable copy; only a run without such a character is taken whole.
void appendStorableLine(std::string& out, std::string_view utf8, const Composer& compose);

// One transcript line as the file stores it: Windows-1252, then CR LF.
void appendFileLine(std::string& bytes, std::string_view line);

// The same bytes, written from out, which must have room for line.size() + 2 bytes; returns
// their end. And how many they are, counted without making them.
char* encodeFileLineInto(char* out, std::string_view line);
std::size_t fileLineSize(std::string_view line);

} // namespace divanel::core
