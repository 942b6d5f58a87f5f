// The random source: one seed gives the same draws on every platform, and the reduction of the
// generator's 64-bit numbers to a range is exact.
#include "core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t largestRange = std::numeric_limits<std::int32_t>::max(); // 2^31 - 1

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override { scriptRandomDraws({}); }
};

// Worked out once, and checked against a separate implementation of the published
// mt19937_64 algorithm: a change of generator, seeding or reduction changes these.
TEST_F(RandomTest, SeedFortyTwoGivesThesePinnedDraws)
{
    struct Case {
        std::int32_t n;
        std::vector<std::int32_t> draws;
    };
    const Case cases[] = {
        {10, {6, 4, 0, 2, 1, 8, 6, 4, 0, 7}},
        {2, {1, 0, 0, 0, 1}},
        {7, {3, 3, 1, 5, 2}},
        {largestRange, {350863269, 1460822948, 1119094643, 941712851, 1691630335}},
        {1, {0, 0, 0, 0, 0}}, // each still takes a number from the generator
        {100, {59, 83, 2, 88, 16}},
    };
    seedRandom(42);
    for (const Case& c : cases)
        for (std::size_t i = 0; i < c.draws.size(); ++i)
            EXPECT_EQ(drawRandom(c.n), c.draws[i]) << "draw " << i << " for " << c.n;
}

TEST_F(RandomTest, SeedingAgainRepeatsTheDrawsAndEndsAScript)
{
    scriptRandomDraws({3, 3, 3});
    seedRandom(7);
    std::vector<std::int32_t> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(drawRandom(1000));
    seedRandom(7);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(drawRandom(1000), first[static_cast<std::size_t>(i)]) << i;
    seedRandom(8);
    std::vector<std::int32_t> other;
    for (int i = 0; i < 20; ++i)
        other.push_back(drawRandom(1000));
    EXPECT_NE(other, first);
}

// 2^64 mod n of the lowest outputs are refused; the rest map to output mod n.
TEST_F(RandomTest, ReductionRefusesExactlyTheUnevenRemainder)
{
    struct Case {
        std::uint64_t output;
        std::int32_t n;
        std::optional<std::int32_t> result;
    };
    const Case cases[] = {
        {0, 1, 0},
        {largest, 1, 0},
        {0, 2, 0},
        {largest, 2, 1},
        {1, 7, std::nullopt}, // 2^64 mod 7 = 2
        {2, 7, 2},
        {largest, 7, 1},
        {5, 10, std::nullopt}, // 2^64 mod 10 = 6
        {6, 10, 6},
        {16, 10, 6},
        {largest, 10, 5},
        {3, largestRange, std::nullopt}, // 2^64 mod (2^31 - 1) = 4
        {4, largestRange, 4},
        {largest, largestRange, 3},
        {std::uint64_t{1} << 40, largestRange, 512}, // 2^40 = 2^9 * 2^31
    };
    for (const Case& c : cases)
        EXPECT_EQ(reduceDraw(c.output, c.n), c.result) << c.output << " for " << c.n;
}

TEST_F(RandomTest, DrawsStayInRangeAndReachAllOfIt)
{
    seedRandom(2024);
    for (const std::int32_t n : {1, 2, 7, 10, largestRange}) {
        std::int32_t low = n;
        std::int32_t high = -1;
        for (int i = 0; i < 20000; ++i) {
            const std::int32_t value = drawRandom(n);
            ASSERT_GE(value, 0) << n;
            ASSERT_LT(value, n) << n;
            low = std::min(low, value);
            high = std::max(high, value);
        }
        // Both ends of the range are reached, or come within a thousandth of it.
        EXPECT_LE(low, n / 1000) << n;
        EXPECT_GE(high, n - 1 - n / 1000) << n;
    }
}

TEST_F(RandomTest, EveryResultIsAboutEquallyLikely)
{
    seedRandom(99);
    std::array<int, 7> counts{};
    constexpr int drawsEach = 10000;
    for (int i = 0; i < 7 * drawsEach; ++i)
        ++counts[static_cast<std::size_t>(drawRandom(7))];
    for (const int count : counts) {
        EXPECT_GT(count, drawsEach * 95 / 100);
        EXPECT_LT(count, drawsEach * 105 / 100);
    }
}

TEST_F(RandomTest, ADrawForAnEmptyRangeIsAFault)
{
    seedRandom(1);
    EXPECT_THROW(drawRandom(0), std::logic_error);
    EXPECT_THROW(drawRandom(-5), std::logic_error);
}

} // namespace
