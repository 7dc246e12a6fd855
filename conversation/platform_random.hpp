#pragma once

#include "core/random.hpp"
#include "random_source.hpp"

namespace divanel {

// The engine draws from the program's one generator, which the front end seeds once.
class PlatformRandom final : public engine::RandomSource {
public:
    std::uint32_t draw(std::uint32_t n) override { return core::Random(n); }
};

} // namespace divanel
