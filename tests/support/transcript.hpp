#pragma once

// The greeting to a user named Ana, as the transcript shows it (from the table of texts) and as
// its file stores it.

#include "support/golden.hpp"

#include <string>

namespace divanel::tests {

inline const std::string kGreeting = golden::text("greeting", {{"nome", "Ana"}});

inline const std::string kGreetingBytes = "Terapeuta> Ol\xE1 Ana! \xC9 um prazer imenso falar "
                                          "com voc\xEA. Me diga, como eu posso te ajudar?\r\n";

} // namespace divanel::tests
