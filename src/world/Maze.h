// The fixed maze layout and the set-up of a new game.
#pragma once

#include <array>
#include <string_view>

#include "core/GameState.h"

// The layout as cells "doors item monster", row by row from north (y = 9) to south (y = 0),
// each row from west (x = 0) to east (x = 9).
// clang-format off
inline constexpr std::array<std::array<std::string_view, mazeSize>, mazeSize> mazeLayoutRows{{
    /* 9 */ {"ES 19 1", "EW 10 0", "SW 0 0", "ES 20 0", "ESW 20 0", "SW 10 0", "ES 7 0", "W 20 0", "NE 10 1", "SW 10 1"},
    /* 8 */ {"NS 10 0", "S 20 0", "NE 10 1", "NW 10 0", "NS 10 0", "NE 10 0", "NEW 10 0", "EW 10 0", "SW 10 0", "NS 10 0"},
    /* 7 */ {"NS 10 0", "NES 7 0", "EW 2 0", "W 11 1", "NS 10 0", "S 3 1", "ES 10 0", "SW 10 0", "NE 10 1", "NW 10 0"},
    /* 6 */ {"N 19 1", "NE 10 0", "ESW 18 1", "W 5 0", "NE 8 0", "NEW 10 0", "NW 10 0", "NE 6 0", "SW 10 0", "S 10 0"},
    /* 5 */ {"E 20 0", "SW 15 0", "NES 10 0", "EW 5 0", "W 1 0", "S 14 0", "S 19 1", "S 8 0", "NS 10 0", "NS 19 1"},
    /* 4 */ {"S 18 1", "NS 10 1", "NES 10 0", "EW 11 1", "EW 10 0", "NESW 20 0", "NW 17 1", "NES 19 1", "NSW 10 1", "NS 20 0"},
    /* 3 */ {"NES 10 0", "NESW 6 0", "NW 20 0", "ES 18 1", "ESW 10 0", "NESW 10 0", "EW 10 0", "NEW 10 0", "NESW 10 0", "NSW 3 1"},
    /* 2 */ {"NS 5 0", "NE 0 0", "ESW 10 0", "NW 10 0", "NS 20 0", "NS 19 1", "ES 13 0", "SW 8 0", "NE 18 1", "NSW 10 0"},
    /* 1 */ {"NES 10 0", "EW 18 1", "NEW 10 0", "ESW 5 0", "NSW 10 1", "NE 10 0", "NSW 10 0", "NE 10 0", "SW 20 0", "NS 10 1"},
    /* 0 */ {"NE 19 1", "EW 10 0", "EW 4 0", "NEW 10 0", "NEW 10 0", "W 1 0", "NE 10 0", "EW 2 0", "NEW 10 0", "NW 20 1"},
}};
// clang-format on

// One cell of the layout read into a room, e.g. "NE 19 1".
constexpr Room parseLayoutCell(std::string_view cell)
{
    Room room{};
    std::size_t pos = 0;
    for (; cell[pos] != ' '; ++pos) {
        switch (cell[pos]) {
        case 'N': room.north = 1; break;
        case 'E': room.east = 1; break;
        case 'S': room.south = 1; break;
        case 'W': room.west = 1; break;
        default: throw "a door letter is N, E, S or W";
        }
    }
    const auto readNumber = [&] {
        std::int32_t value = 0;
        for (++pos; pos < cell.size() && cell[pos] != ' '; ++pos)
            value = value * 10 + (cell[pos] - '0');
        return value;
    };
    room.item = readNumber();
    room.monster = readNumber();
    return room;
}

inline constexpr Maze mazeLayout = [] {
    Maze maze{};
    for (std::size_t row = 0; row < mazeSize; ++row)
        for (std::size_t x = 0; x < mazeSize; ++x)
            maze[x][mazeSize - 1 - row] = parseLayoutCell(mazeLayoutRows[row][x]);
    return maze;
}();

// Neighbours agree on their doors, and only the exit room's north door leads off the grid.
static_assert([] {
    for (std::size_t x = 0; x < mazeSize; ++x)
        for (std::size_t y = 0; y < mazeSize; ++y) {
            const Room& room = mazeLayout[x][y];
            const bool isExit = x == exitX && y == exitY;
            if (y + 1 < mazeSize ? room.north != mazeLayout[x][y + 1].south : room.north != (isExit ? 1 : 0))
                return false;
            if (x + 1 < mazeSize ? room.east != mazeLayout[x + 1][y].west : room.east != 0)
                return false;
            if ((y == 0 && room.south != 0) || (x == 0 && room.west != 0))
                return false;
        }
    return true;
}());
static_assert(mazeLayout[0][0].north == 1 && mazeLayout[0][0].east == 1 && mazeLayout[0][0].item == Key);
static_assert(mazeLayout[exitX][exitY].north == 1 && mazeLayout[exitX][exitY].monster == 1);
static_assert(mazeLayout[teleporterX][teleporterY].item == KillSpell);

void setUpMaze();      // every room back to the layout
void placeLifeSpell(); // one life spell in a random room that may take an item

// Draws column then row until the room holds no item and is neither the teleporter room nor
// (9,8); the same rule places the start-up life spell and an item dropped at random.
// Callers make sure anyRoomTakesItem() first: without such a room, which only an edited
// saved game brings about, the draws would never end.
struct RoomPosition {
    std::int32_t x;
    std::int32_t y;
};
bool anyRoomTakesItem();
RoomPosition drawRoomForItem();
