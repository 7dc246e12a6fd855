#pragma once

// The three kinds of transcript line. The name and the input go in unchanged.

#include <string>
#include <string_view>

namespace divanel::conversation {

inline constexpr std::string_view kTherapist = "Terapeuta> ";

// The therapist's welcome, once the name is given.
std::string greeting(std::string_view name);

// What the user said, after the name.
std::string user(std::string_view name, std::string_view input);
// The same in line, whose memory is used again where it has room.
void assignUser(std::string& line, std::string_view name, std::string_view input);

// The therapist's reply.
std::string therapist(std::string_view reply);
// The same in line, whose memory is used again where it has room.
void assignTherapist(std::string& line, std::string_view reply);

} // namespace divanel::conversation
