// One reply's engine time, typical lines on the program's own seeded generator, as a plain
// program: the same source runs natively and, compiled by emscripten, in WebAssembly, so the
// two figures compare like with like.
//   bench_reply_timing [REPLIES]   prints "<nanoseconds per reply> ns/reply"

#include "core/random.hpp"
#include "engine/reply.hpp"
#include "lines.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const long replies = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200'000L;
    divanel::core::Pcg32 random(1);
    std::size_t checksum = 0;
    // The best of five rounds: the machine is shared, and only the fastest is the engine's.
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < replies; ++i) {
            const auto& turns = divanel::bench::kTurns;
            checksum += divanel::engine::compose(turns[static_cast<std::size_t>(i) % turns.size()],
                                                 "Ana", random)
                            .text.size();
        }
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        const double each = took.count() / static_cast<double>(replies);
        best = round == 0 ? each : std::min(best, each);
    }
    std::printf("%.1f ns/reply (checksum %zu)\n", best, checksum);
    return 0;
}
