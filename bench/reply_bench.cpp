// Time to compose one reply: typical lines, and long lines to show the cost grows with the
// line's length and no faster.

#include "engine/reply.hpp"
#include "typical_lines.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

namespace {

class CheapRandom final : public divanel::engine::RandomSource {
public:
    std::uint32_t draw(std::uint32_t n) override {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }

private:
    std::uint64_t state_ = 1;
};

void TypicalLine(benchmark::State& state) {
    CheapRandom random;
    std::size_t i = 0;
    for (auto _ : state) {
        auto reply = divanel::engine::compose(
            divanel::bench::kTypicalLines[i++ % divanel::bench::kTypicalLines.size()], "Ana",
            random);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(TypicalLine);

void LongLine(benchmark::State& state) {
    // Ordinary words with no keyword, so every rule scans the whole line.
    std::string line;
    const std::string words = "uma frase comum sem nada ";
    while (line.size() < static_cast<std::size_t>(state.range(0))) {
        line += words;
    }
    line.resize(static_cast<std::size_t>(state.range(0)));
    CheapRandom random;
    for (auto _ : state) {
        auto reply = divanel::engine::compose(line, "Ana", random);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(LongLine)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
