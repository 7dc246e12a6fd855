#pragma once

// The program's pseudo-random generator: one per process, seeded once. With the same seed it
// gives the same draws on every compiler and standard library (PCG32, and no library
// distributions), and every range is drawn without modulo bias.

#include <cstdint>

namespace divanel::core {

// Seeds the generator from the clock.
void Randomize();

// Seeds the generator with a fixed value, for reproducible sessions.
void RandSeed(std::uint64_t seed);

// A uniform integer in 0 .. n - 1 (0 when n is 0, consuming nothing).
std::uint32_t Random(std::uint32_t n);

// The generator itself, for code that wants one of its own.
class Pcg32 {
public:
    explicit Pcg32(std::uint64_t seed);

    std::uint32_t next();
    std::uint32_t below(std::uint32_t n);

private:
    std::uint64_t state_ = 0;
};

} // namespace divanel::core
