/*
 * Draws come from the seeded generator or from a script of fixed values. Seeding and scripting
 * each switch to their own source, so the later call decides which one drawRandom uses.
 */
#include "core/Random.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>

namespace {

std::mt19937_64 generator; // used unless a script is set
bool scripted = false;
std::vector<std::int32_t> script; // the scripted draws still to come
std::size_t scriptPos = 0;

} // namespace

std::uint64_t seedRandomFromClock()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    seedRandom(static_cast<std::uint64_t>(ticks));
    return static_cast<std::uint64_t>(ticks);
}

void seedRandom(std::uint64_t seed)
{
    scripted = false;
    generator.seed(seed);
}

std::optional<std::int32_t> reduceDraw(std::uint64_t output, std::int32_t n)
{
    const auto range = static_cast<std::uint64_t>(n);
    // Unsigned wrap makes 0 - range equal to 2^64 - range, which leaves the same remainder as
    // 2^64. For n = 10 that is 6: outputs 0 to 5 are refused, and 6 is the first one taken.
    const std::uint64_t refused = (std::uint64_t{0} - range) % range; // 2^64 mod n
    if (output < refused)
        return std::nullopt;
    return static_cast<std::int32_t>(output % range);
}

std::int32_t drawRandom(std::int32_t n)
{
    if (n < 1)
        throw std::logic_error("a random draw for " + std::to_string(n));
    if (!scripted) {
        for (;;)
            if (const std::optional<std::int32_t> value = reduceDraw(generator(), n))
                return *value;
    }
    if (scriptPos >= script.size())
        throw std::logic_error("random script ran out at a draw for " + std::to_string(n));
    const std::int32_t value = script[scriptPos++];
    // The position has already moved on, so a value refused here no longer counts among the draws
    // left.
    if (value < 0 || value >= n)
        throw std::logic_error("scripted draw " + std::to_string(value) + " is outside 0 to " + std::to_string(n - 1));
    return value;
}

void scriptRandomDraws(std::vector<std::int32_t> draws)
{
    scripted = true;
    script = std::move(draws);
    scriptPos = 0;
}

std::size_t scriptedDrawsLeft() { return script.size() - scriptPos; }
