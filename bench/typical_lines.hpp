#pragma once

// Lines a user might say, for the benchmarks that time ordinary turns.

#include <array>

namespace divanel::bench {

inline constexpr std::array<const char*, 8> kTypicalLines{
    "Tenho medo do meu pai.",
    "Oi, tudo bem?",
    "Eu não sei o que fazer com a minha vida, está tudo muito difícil.",
    "Você acha que eu deveria mudar de emprego?",
    "Estou triste",
    "Meu trabalho me deixa cansado e com stress",
    "tchau",
    "Hoje eu acordei e fui trabalhar como sempre"};

} // namespace divanel::bench
