// The one record of the running game and the small types it is built from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Where the player stands inside the current room; tells the room view where to draw the figure.
enum Side : std::int32_t { AtNorthDoor = 0, AtEastDoor = 1, AtSouthDoor = 2, AtWestDoor = 3, InCentre = 4 };

enum RunState : std::int32_t { Playing = 0, ExitChosen = 1, GameOver = 2 };

// Codes 0 to 20; the names and pictures are in the item catalogue.
// clang-format off
enum ItemKind : std::int32_t {
    Treasure = 0, Diamond = 1, GoldBar = 2, PlatinumBlock = 3, Emerald = 4, LeadBlock = 5,
    Sapphire = 6, GoldSack = 7, Ruby = 8, NoItem = 10, BlankItem = 11,
    TeleportationSpell = 13, KillSpell = 14, LeadToGoldSpell = 15, LifeSpell = 16, ShowmapSpell = 17,
    MysteryTreasure = 18, Key = 19, Food = 20,
};
// clang-format on
inline constexpr int itemKindCount = 21;

struct Room {
    std::int32_t north = 0; // 1 = open passage to the north, 0 = wall
    std::int32_t east = 0;
    std::int32_t south = 0;
    std::int32_t west = 0;
    std::int32_t item = NoItem; // the ItemKind lying here
    std::int32_t monster = 0;   // 0 = none, 1 to 9 = the monster's picture
    bool operator==(const Room&) const = default;
};

inline constexpr int mazeSize = 10;
// Indexed [x][y]: x the column (0 west), y the row (0 south); room number x * 10 + y.
using Maze = std::array<std::array<Room, mazeSize>, mazeSize>;

// Counter k is the number of items of kind k that the player carries.
using Inventory = std::array<std::int32_t, itemKindCount>;

struct GameState {
    std::int32_t side = 0;        // a Side
    std::int32_t y = 0;           // row of the current room, 0 (south) to 9 (north)
    std::int32_t x = 0;           // column of the current room, 0 (west) to 9 (east)
    std::int32_t runState = 0;    // a RunState
    std::int32_t keys = 0;        // keys collected
    std::int32_t life = 0;        // life points; 0 means dead
    std::int32_t playerPower = 0; // the player's maximum strike
    std::int32_t spare = 0;       // only kept in saved games
    std::int32_t gameStarted = 0; // 1 once the first game menu is over
    char choice = 0;              // last answer of readChoice, upper-cased
    std::string saveFileName;     // name typed at the last save or load prompt, with ".sav"
    std::string playerName;       // as typed at the welcome or read from a saved game
    Maze maze{};
    Inventory inventory{};
    bool operator==(const GameState&) const = default;
};

extern GameState game; // the whole running game; lives from start to end of the program

inline constexpr int startX = 0, startY = 0;
inline constexpr int teleporterX = 5, teleporterY = 5;
inline constexpr int exitX = 8, exitY = 9;
inline constexpr std::int32_t weightLimit = 250;
inline constexpr std::int32_t keysToWin = 10;

// Inline: a turn asks for it a dozen times. A position off the grid (never loaded) throws.
inline Room& currentRoom()
{
    return game.maze.at(static_cast<std::size_t>(game.x)).at(static_cast<std::size_t>(game.y));
}

// Adds without passing the 32-bit limits: values loaded from a saved game may lie anywhere.
std::int32_t saturatingAdd(std::int32_t value, std::int64_t amount);
