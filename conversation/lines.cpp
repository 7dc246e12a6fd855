#include "conversation/lines.hpp"

namespace divanel::conversation {

std::string greeting(std::string_view name) {
    std::string line{kTherapist};
    line.append("Olá ").append(name).append(
        "! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?");
    return line;
}

std::string user(std::string_view name, std::string_view input) {
    std::string line{name};
    line.append("> ").append(input);
    return line;
}

std::string therapist(std::string_view reply) {
    std::string line{kTherapist};
    line.append(reply);
    return line;
}

} // namespace divanel::conversation
