// The showmap spell's screen: a fixed picture of the maze, the same in every game. It shows
// nothing of the running game (no position, item or monster).
#include "screens/MazeMap.h"

#include <array>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"

namespace {

// North at the top. Room marks stand in every other column from the fifth, "S" for the start
// and "E" for the end; "-" and "|" between them are passages. Trailing blanks are part of it.
// clang-format off
constexpr std::array<std::string_view, 20> MapScreen{{
    "                |  ",
    "    X-X-X X X-X E-X X-X",
    "    |   | | | | |     |",
    "    X X X-X X X-X-X-X X",
    "    | |     |       | |",
    "    X X-X-X X X X-X X-X",
    "    | |     | | | |    ",
    "    X X-X-X X-X-X X-X X",
    "        |           | |",
    "    X-X X-X-X X X X X X",
    "      | |     | | | | |",
    "    X X X-X-X-X-X X-X X",
    "    | | |     |   | | |",
    "    X-X-X X-X-X-X-X-X-X",
    "    | |   | | |     | |",
    "    X X-X-X X X X-X X-X",
    "    |   |   | | | |   |",
    "    X-X-X-X-X X-X X-X X",
    "    |     | |   |   | |",
    "    S-X-X-X-X-X X-X-X-X",
}};
// clang-format on
constexpr std::string_view mapLegend = "S=Start, E=End, X=Rooms, -|=Passages";

static_assert(MapScreen.size() == 20);
static_assert(
    [] {
        if (MapScreen[0].size() != 19)
            return false;
        for (std::size_t line = 1; line < MapScreen.size(); ++line)
            if (MapScreen[line].size() != 23)
                return false;
        return true;
    }(),
    "the line above the map is 19 wide, every other map line 23");
static_assert(mapLegend.size() == 36);

} // namespace

void showMap()
{
    game.inventory[ShowmapSpell] = saturatingAdd(game.inventory[ShowmapSpell], -1);
    clearScreen();
    for (std::string_view line : MapScreen)
        writeLine(line);
    endLine();
    writeLine(mapLegend);
    endLine();
    pressEnter();
}
