// Feeds arbitrary bytes to the saved game loader, and as typed lines to the console. Besides the
// sanitizers' faults, it stops on a loaded game that breaks what the rest of the game relies on
// or does not come back the same through a save and a load, on a typed line longer than the
// bound, and on a control character of player text that reaches a terminal raw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "menu/SavedGameFile.h"

namespace {

bool within(std::int32_t value, std::int32_t lowest, std::int32_t highest)
{
    return value >= lowest && value <= highest;
}

bool keepsTheInvariants(const GameState& state)
{
    bool good = within(state.x, 0, mazeSize - 1) && within(state.y, 0, mazeSize - 1) && within(state.side, 0, 4);
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y) {
            const Room& room = state.maze[x][y];
            good = good && within(room.north, 0, 1) && within(room.east, 0, 1) && within(room.south, 0, 1) &&
                   within(room.west, 0, 1) && within(room.item, 0, 20) && within(room.monster, 0, 9);
            good = good && !(room.north == 1 && y == mazeSize - 1 && x != exitX) &&
                   !(room.east == 1 && x == mazeSize - 1) && !(room.south == 1 && y == 0) &&
                   !(room.west == 1 && x == 0);
        }
    return good;
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The bytes as a player's input, every line written back to a terminal.
void checkTypedLines(std::string_view text)
{
    useScript(std::string(text), true);
    try {
        for (;;) {
            const std::string line = readLine();
            if (line.size() > longestLine)
                std::abort();
            writeTyped(line);
        }
    } catch (const InputEnded&) {
    }
    const std::string shown = takeOutput();
    const auto at = [&shown](std::size_t i) { return static_cast<unsigned char>(shown[i]); };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool c1Range = at(i) >= 0x80 && at(i) < 0xA0;
        const bool c1InUtf8 = c1Range && i > 0 && at(i - 1) == 0xC2;
        // 0x80 to 0x9F may stand only inside a sequence of bytes above 127, never after ASCII.
        const bool c1Raw = c1Range && (i == 0 || at(i - 1) < 0x80);
        if (isControl(at(i)) || c1InUtf8 || c1Raw)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkTypedLines(text);
    const SavedGameReading reading = readSavedGame(text, GameState{});
    if (!reading.state) {
        if (reading.refusal.empty())
            std::abort(); // a refusal always tells why
        return 0;
    }
    if (!keepsTheInvariants(*reading.state))
        std::abort();
    const std::string saved = savedGameText(*reading.state);
    const SavedGameReading again = readSavedGame(saved, GameState{});
    if (!again.state || savedGameText(*again.state) != saved)
        std::abort();
    return 0;
}
