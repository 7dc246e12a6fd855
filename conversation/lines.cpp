/*
 * Builds the transcript's lines: the greeting and each reply carry the kTherapist prefix, and a
 * user line is the name, "> ", then the input. Each value-returning form delegates to its assign
 * form.
 */
#include "conversation/lines.hpp"

namespace divanel::conversation {

std::string greeting(std::string_view name) {
    std::string line{kTherapist};
    line.append("Olá ").append(name).append(
        "! É um prazer imenso falar com você. Me diga, como eu posso te ajudar?");
    return line;
}

std::string user(std::string_view name, std::string_view input) {
    std::string line;
    assignUser(line, name, input);
    return line;
}

void assignUser(std::string& line, std::string_view name, std::string_view input) {
    line.clear();
    // Reserves the exact size up front, with 2 for "> ": name "Ana" and input "oi" give "Ana> oi",
    // seven bytes.
    line.reserve(name.size() + 2 + input.size());
    line.append(name).append("> ").append(input);
}

std::string therapist(std::string_view reply) {
    std::string line;
    assignTherapist(line, reply);
    return line;
}

void assignTherapist(std::string& line, std::string_view reply) {
    line.clear();
    line.reserve(kTherapist.size() + reply.size());
    line.append(kTherapist).append(reply);
}

} // namespace divanel::conversation
