#pragma once

// Text inside the program is UTF-8; the transcript file is Windows-1252. Every line the program
// accepts is first held to what Windows-1252 can represent, so it can always be written exactly.

#include <optional>
#include <string>
#include <string_view>

namespace divanel::platform {

// The character a Windows-1252 byte stands for. The five bytes the code page leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) stand for the C1 controls of the same value, as Windows maps them,
// so every byte survives a round trip.
char32_t fromWindows1252(unsigned char byte);

// The byte for a character, if Windows-1252 has one.
std::optional<unsigned char> toWindows1252(char32_t character);

// Incoming text as the program keeps it: cut at its first line break, composed (NFC), each
// maximal invalid UTF-8 sequence and each character Windows-1252 lacks replaced by one '?'.
// The result is UTF-8.
std::string holdToWindows1252(std::string_view utf8);

// UTF-8 to Windows-1252 bytes ('?' for anything without a byte) and back.
std::string encodeWindows1252(std::string_view utf8);
void appendWindows1252(std::string& bytes, std::string_view utf8);
std::string decodeWindows1252(std::string_view bytes);

} // namespace divanel::platform
