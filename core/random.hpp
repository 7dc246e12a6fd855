#pragma once

// The program's pseudo-random generator. With the same seed it gives the same draws on every
// compiler and standard library (PCG32, and no library distributions), and every range is drawn
// without modulo bias. Each conversation has one, and passes it to the engine for each reply.

#include <cstdint>

namespace divanel::core {

class Pcg32 {
public:
    explicit Pcg32(std::uint64_t seed);

    // The generator at a state that state() gave: a session that is put away and taken up again
    // goes on with the very draws it would have had.
    static Pcg32 resumed(std::uint64_t state);

    std::uint32_t next();
    // A uniform integer in 0 .. n - 1 (0 when n is 0, consuming nothing).
    std::uint32_t below(std::uint32_t n);
    std::uint64_t state() const { return state_; }

private:
    Pcg32() = default;

    std::uint64_t state_ = 0;
};

// Seeds the generator from the clock.
void Randomize(Pcg32& generator);

} // namespace divanel::core
