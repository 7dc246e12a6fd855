// Time to compose one reply: typical lines, and long lines to show the cost grows with the
// line's length and no faster.

#include "engine/reply.hpp"

#include "lines.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using divanel::bench::kTurns;
using divanel::core::Pcg32;

void TypicalLine(benchmark::State& state) {
    Pcg32 random(1);
    std::size_t i = 0;
    for (auto _ : state) {
        auto reply = divanel::engine::compose(kTurns[i++ % kTurns.size()], "Ana", random);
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
    Pcg32 random(1);
    for (auto _ : state) {
        auto reply = divanel::engine::compose(line, "Ana", random);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(LongLine)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
