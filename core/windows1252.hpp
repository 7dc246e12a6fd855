#pragma once

// Windows-1252, the code page of the transcript file: what it holds, and text encoded to it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace divanel::core {

// The byte for a character, if Windows-1252 has one. The five bytes the code page leaves
// undefined (0x81 0x8D 0x8F 0x90 0x9D) are those of the C1 controls of the same value, as Windows
// maps them, so every byte stands for a character.
std::optional<unsigned char> toWindows1252(char32_t character);

// UTF-8 appended as Windows-1252 bytes: '?' for each character without a byte, and for each
// maximal ill-formed UTF-8 sequence.
void appendWindows1252(std::string& bytes, std::string_view utf8);

// How many bytes appendWindows1252 makes of utf8 (one for each ASCII byte, each character and
// each maximal ill-formed sequence), counted without making them.
std::size_t windows1252Size(std::string_view utf8);

// The bytes appendWindows1252 makes of utf8, written from out, which must have room for
// utf8.size() bytes (the encoding is never longer than its text); returns their end. Runs of
// ASCII are copied eight bytes at a time, for a save's long transcripts.
char* encodeWindows1252Into(char* out, std::string_view utf8);

} // namespace divanel::core
