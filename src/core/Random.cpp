#include "core/Random.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>

namespace {

std::mt19937 generator; // used unless a script is set
bool scripted = false;
std::vector<std::int32_t> script; // the scripted draws still to come
std::size_t scriptPos = 0;

} // namespace

void seedRandomFromClock()
{
    scripted = false;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                       std::chrono::system_clock::now().time_since_epoch().count();
    generator.seed(static_cast<std::mt19937::result_type>(ticks));
}

std::int32_t drawRandom(std::int32_t n)
{
    if (!scripted)
        return std::uniform_int_distribution<std::int32_t>(0, n - 1)(generator);
    if (scriptPos >= script.size())
        throw std::logic_error("random script ran out at a draw for " + std::to_string(n));
    const std::int32_t value = script[scriptPos++];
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
