#pragma once

// What the benchmarks say to the therapist: lines a user might say, in Brazilian Portuguese,
// hitting most of the therapist's keywords (and some lines hitting none), and transcripts made
// of those lines and the engine's own replies. Everything is drawn from fixed seeds of the
// program's generator, so every run and every benchmark sees the same lines.

#include "core/random.hpp"
#include "engine/reply.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace divanel::bench {

// The first eight are the ordinary turns the reply benchmarks time (kTurns), kept as they were
// when those figures were first taken.
inline constexpr std::array<std::string_view, 50> kSaid{
    "Tenho medo do meu pai.",
    "Oi, tudo bem?",
    "Eu não sei o que fazer com a minha vida, está tudo muito difícil.",
    "Você acha que eu deveria mudar de emprego?",
    "Estou triste",
    "Meu trabalho me deixa cansado e com stress",
    "tchau",
    "Hoje eu acordei e fui trabalhar como sempre",
    "Estou triste hoje, sem motivo nenhum.",
    "Meu trabalho me deixa cansado e com stress o dia inteiro.",
    "Não consigo dormir direito faz uma semana.",
    "Minha mãe liga todo dia perguntando se eu comi.",
    "Eu chorei no ônibus ontem e fiquei com vergonha.",
    "Ele nunca me escuta quando eu falo.",
    "Ela disse que ia voltar amanhã, mas não voltou.",
    "Eu te amo, sabia?",
    "Acho que eu amo a minha vizinha.",
    "Sinto uma paixão enorme pela música.",
    "Nunca fui tão feliz quanto naquele verão.",
    "O problema é que ninguém me entende.",
    "Amanhã tenho uma prova e estou nervosa.",
    "Sinto muita raiva do meu chefe.",
    "Não tenho tempo para nada, nem para mim.",
    "Quero muito me mudar para outra cidade.",
    "Estou sem dinheiro para pagar o aluguel.",
    "Tenho pensado muito na morte do meu avô.",
    "Que merda de semana, viu.",
    "A ansiedade não me deixa em paz.",
    "Não sei bem explicar o que sinto.",
    "Tenho preguiça de sair da cama de manhã.",
    "Eu procrastino tudo o que é importante.",
    "Será que eu tenho algum transtorno?",
    "Fiquei cansada só de pensar na reunião.",
    "Meu irmão é gay e meus pais não aceitam.",
    "Vc acha que isso tem cura?",
    "Tchau, até a próxima sessão.",
    "Quando eu era criança, morava perto do mar.",
    "Gosto de cozinhar nos fins de semana.",
    "O café da padaria ficou mais caro.",
    "Choveu a tarde inteira e eu fiquei lendo.",
    "É difícil admitir, mas sinto ciúmes.",
    "Minha avó fazia um bolo de fubá incrível.",
    "Eu não queria ter dito aquilo para ela.",
    "Às vezes acho que ninguém liga para mim.",
    "Comecei a correr três vezes por semana.",
    "Estou pensando em voltar a estudar música.",
    "O médico disse que é só estresse.",
    "Perdi o ônibus e cheguei atrasado de novo.",
    "Meu gato dorme em cima do meu pé.",
    "Por que eu sempre escolho as pessoas erradas?",
};

inline constexpr std::span<const std::string_view> kTurns = std::span(kSaid).first<8>();

// Picks one of the n lines of a pool.
inline std::size_t pick(core::Pcg32& generator, std::size_t n) {
    return generator.below(static_cast<std::uint32_t>(n));
}

// A conversation of any length from a small pool: pairs of a user's line ("Ana> ...") and a
// reply the engine composed for it ("Terapeuta> ..."), each line 20 to 120 bytes. The pool is
// small (a few hundred lines) so that what a benchmark measures is the list, not the pool.
class Transcript {
public:
    static constexpr std::size_t kMinBytes = 20;
    static constexpr std::size_t kMaxBytes = 120;

    explicit Transcript(std::string_view name = "Ana") {
        core::Pcg32 random(7); // the engine's draws, the same on every build
        for (int round = 0; round < 8; ++round) {
            for (std::string_view said : kSaid) {
                std::string user = std::string(name) + "> " + std::string(said);
                std::string reply = "Terapeuta> " + engine::compose(said, name, random).text;
                if (fits(user) && fits(reply)) {
                    pairs_.emplace_back(std::move(user), std::move(reply));
                }
            }
        }
    }

    // The next line of the conversation: a user's line, then its reply, then another pair.
    std::string_view next() {
        if (!replyNext_) {
            current_ = pick(draw_, pairs_.size());
        }
        const auto& pair = pairs_[current_];
        const std::string_view line = replyNext_ ? pair.second : pair.first;
        replyNext_ = !replyNext_;
        return line;
    }

private:
    static bool fits(const std::string& line) {
        return line.size() >= kMinBytes && line.size() <= kMaxBytes;
    }

    std::vector<std::pair<std::string, std::string>> pairs_;
    core::Pcg32 draw_{1};
    std::size_t current_ = 0;
    bool replyNext_ = false;
};

} // namespace divanel::bench
