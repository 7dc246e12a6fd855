/*
 * Forwards each engine draw to the program-wide core::Random generator.
 */
#include "conversation/program_random.hpp"

#include "core/random.hpp"

namespace divanel::conversation {

std::uint32_t ProgramRandom::draw(std::uint32_t n) {
    return core::Random(n);
}

} // namespace divanel::conversation
