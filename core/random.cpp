/*
 * Implements PCG32: a 64-bit state is advanced by a fixed multiply-add, and each 32-bit output is
 * taken from the state before the step by an xorshift and then a rotation. Randomize reseeds the
 * generator from two clocks.
 */
#include "core/random.hpp"

#include <chrono>

namespace divanel::core {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

} // namespace

Pcg32::Pcg32(std::uint64_t seed) {
    // The reference seeding: step once, add the seed, step again.
    next();
    state_ += seed;
    next();
}

Pcg32 Pcg32::resumed(std::uint64_t state) {
    Pcg32 generator;
    // Set directly, with no seeding steps, so the value state() gave resumes the same sequence.
    generator.state_ = state;
    return generator;
}

std::uint32_t Pcg32::next() {
    const std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rotation = static_cast<std::uint32_t>(old >> 59U);
    // The rotation is the top five bits, 0 to 31; masking the left shift keeps it below 32 when
    // the rotation is 0.
    return (xorshifted >> rotation) | (xorshifted << ((0U - rotation) & 31U));
}

std::uint32_t Pcg32::below(std::uint32_t n) {
    if (n == 0) {
        return 0;
    }
    // Values under 2^32 mod n would make the low residues likelier; draw again instead.
    const std::uint32_t threshold = (0U - n) % n;
    for (;;) {
        const std::uint32_t r = next();
        if (r >= threshold) {
            return r % n;
        }
    }
}

void Randomize(Pcg32& generator) {
    const auto wall =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto steady =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    generator = Pcg32{wall ^ (steady * 0x9E3779B97F4A7C15ULL)};
}

} // namespace divanel::core
