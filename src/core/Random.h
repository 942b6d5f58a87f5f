// The game's one random source. Every draw of the game comes from here.
//
// The generator is std::mt19937_64, whose output the C++ standard fixes, and its numbers are
// reduced to a range by this file's own code rather than by std::uniform_int_distribution,
// whose results differ between standard libraries: one seed gives the same game everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Returns the seed it took, so that the game can be played again.
std::uint64_t seedRandomFromClock();
// Any seed from 0 to 2^64 - 1; the same seed and the same input give the same game.
void seedRandom(std::uint64_t seed);

// A whole number from 0 to n - 1, each equally likely; n is at least 1.
std::int32_t drawRandom(std::int32_t n);

// One 64-bit output of the generator reduced to 0 to n - 1, or nothing when that output must be
// dropped and another drawn: the few lowest outputs, 2^64 mod n of them, are refused so that
// the rest divide evenly among the n results.
std::optional<std::int32_t> reduceDraw(std::uint64_t output, std::int32_t n);

// Tests: the next draws return these values, in order; a draw past the end, or a value
// outside the range asked for, is a fault of the test and throws std::logic_error.
void scriptRandomDraws(std::vector<std::int32_t> draws);
std::size_t scriptedDrawsLeft();
