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

// Where the generator is in its sequence, and the way back there: a session that is put away and
// taken up again goes on with the very draws it would have had.
std::uint64_t RandState();
void RandResume(std::uint64_t state);

// The generator itself, for code that wants one of its own.
class Pcg32 {
public:
    explicit Pcg32(std::uint64_t seed);

    // The generator at a state that state() gave.
    static Pcg32 resumed(std::uint64_t state);

    std::uint32_t next();
    std::uint32_t below(std::uint32_t n);
    std::uint64_t state() const { return state_; }

private:
    Pcg32() = default;

    std::uint64_t state_ = 0;
};

} // namespace divanel::core
