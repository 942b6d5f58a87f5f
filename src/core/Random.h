// The game's one random source. Every draw of the game comes from here.
#pragma once

#include <cstdint>
#include <vector>

void seedRandomFromClock();

// A whole number from 0 to n - 1, each equally likely.
std::int32_t drawRandom(std::int32_t n);

// Tests: the next draws return these values, in order; a draw past the end, or a value
// outside the range asked for, is a fault of the test and throws std::logic_error.
void scriptRandomDraws(std::vector<std::int32_t> draws);
std::size_t scriptedDrawsLeft();
