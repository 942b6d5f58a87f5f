/*
 * Holds the running game and an addition that stops at the 32-bit limits.
 */
#include "core/GameState.h"

#include <algorithm>
#include <limits>

GameState game;

std::int32_t saturatingAdd(std::int32_t value, std::int64_t amount)
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // Cutting the amount first keeps the 64-bit sum from overflowing.
    const std::int64_t sum = std::clamp<std::int64_t>(amount, lowest - highest, highest - lowest) + value;
    return static_cast<std::int32_t>(std::clamp(sum, lowest, highest));
}
