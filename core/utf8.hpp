#pragma once

// UTF-8, the text inside the program. Ill-formed input is read as Unicode recommends: each
// maximal subpart of an ill-formed sequence stands for one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace divanel::core {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct Utf8Character {
    char32_t value;     // kReplacementCharacter for an ill-formed sequence
    std::size_t length; // bytes taken, at least one
};

// The character at the start of text, which must not be empty. The bytes that could still
// begin a well-formed sequence are taken together; reading resumes at the first that could not.
Utf8Character decodeUtf8Character(std::string_view text);

// Every character of text.
std::u32string decodeUtf8(std::string_view text);

void appendUtf8(std::string& utf8, char32_t character);

// The start of text holding at most `characters` characters, a continuation byte (10xxxxxx)
// going with the byte before it.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

} // namespace divanel::core
