#include "core/random.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace divanel::core {
namespace {

// A fixed seed must replay the same session on any build, so the sequence itself is pinned.
TEST(Pcg32, SeededSequenceIsPinned) {
    Pcg32 generator(7);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 6; ++i) {
        first.push_back(generator.next());
    }
    EXPECT_EQ(first, (std::vector<std::uint32_t>{1273465047U, 4201302492U, 1760530922U, 3811196712U,
                                                 629196892U, 2353405979U}));
}

TEST(Pcg32, DrawsStayInRangeAndCoverIt) {
    Pcg32 generator(42);
    for (std::uint32_t n : {1U, 2U, 3U, 7U, 15U, 30U}) {
        std::vector<int> seen(n, 0);
        for (int i = 0; i < 3000; ++i) {
            const std::uint32_t k = generator.below(n);
            ASSERT_LT(k, n);
            ++seen[k];
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            EXPECT_GT(seen[k], 3000 / static_cast<int>(n) / 2) << "n " << n << " k " << k;
        }
    }
    EXPECT_EQ(generator.below(0), 0U);
}

TEST(Pcg32, HugeRangeRejectsTheBiasedTail) {
    // For n just above 2^31 almost half of the raw values are redrawn; the result must still
    // lie in range and the generator must move on.
    Pcg32 generator(1);
    const std::uint32_t n = (1U << 31) + 1;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LT(generator.below(n), n);
    }
}

// A generator taken up again at a state it gave goes on exactly as the first one does, so a
// session put away mid-conversation draws what it would have drawn.
TEST(Pcg32, ResumedAtItsStateItGoesOnWithTheSameDraws) {
    Pcg32 first(20261217);
    for (int i = 0; i < 7; ++i) {
        first.below(30);
    }
    Pcg32 second = Pcg32::resumed(first.state());
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(second.below(1000), first.below(1000)) << "draw " << i;
    }
    EXPECT_EQ(second.state(), first.state());
}

} // namespace
} // namespace divanel::core
