#pragma once

#include <cstdint>

namespace divanel::engine {

// Where the reply's chance comes from. The engine asks for one uniform draw per decision, in the
// order the rules are tried, so a scripted source can replay any conversation.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    // A uniform integer in 0 .. n - 1; n is at least 1.
    virtual std::uint32_t draw(std::uint32_t n) = 0;
};

} // namespace divanel::engine
