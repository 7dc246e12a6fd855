#pragma once

// The greeting to a user named Ana, as the transcript shows it and as its file stores it.

#include <string>

namespace divanel::tests {

inline const std::string kGreeting = "Terapeuta> Olá Ana! É um prazer imenso falar com você. Me "
                                     "diga, como eu posso te ajudar?";

inline const std::string kGreetingBytes = "Terapeuta> Ol\xE1 Ana! \xC9 um prazer imenso falar "
                                          "com voc\xEA. Me diga, como eu posso te ajudar?\r\n";

} // namespace divanel::tests
