#pragma once

#include "engine/random_source.hpp"

namespace divanel::conversation {

// The engine draws from the program's one generator (the core's Random), which the front end
// seeds once.
class ProgramRandom final : public engine::RandomSource {
public:
    std::uint32_t draw(std::uint32_t n) override;
};

} // namespace divanel::conversation
