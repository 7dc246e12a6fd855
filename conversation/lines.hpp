#pragma once

// The three kinds of transcript line. The name and the input go in unchanged.

#include <string>
#include <string_view>

namespace divanel::lines {

inline constexpr std::string_view kTherapist = "Terapeuta> ";

inline std::string greeting(std::string_view name) {
    std::string line{kTherapist};
    line.append("Olá ").append(name).append(
        "! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?");
    return line;
}

inline std::string user(std::string_view name, std::string_view input) {
    std::string line{name};
    line.append("> ").append(input);
    return line;
}

inline std::string therapist(std::string_view reply) {
    std::string line{kTherapist};
    line.append(reply);
    return line;
}

} // namespace divanel::lines
