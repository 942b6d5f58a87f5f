// The room view: the current room drawn as a box of walls with its doors, the monster's or
// the item's picture, the player's figure at the door of entry and the life line above.
#pragma once

#include <array>
#include <cstdint>

#include "core/Console.h"
#include "world/ItemCatalogue.h"

inline constexpr Picture PlayerFigure{" @  ", "/|\\ ", " &  ", "/ \\ "};

// Indexed by monster kind; kind 0 is no monster and is never drawn.
inline constexpr std::array<Picture, 10> MonsterFigures{{
    {"", "", "", ""},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" /\\ ", "/GB\\", "\\GB/", " \\/ "},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
    {" ** ", "/DI\\", " /\\ ", "/^^\\"},
}};

// The shape of the view drawRoom draws with these door flags, in the current room of `game`:
// the terminal copies a view that fits as it stands, without measuring it.
PictureShape roomViewShape(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west);

// Draws the current room of `game` with these door flags and side. The last line of the
// picture is left open: what follows continues it unless it starts with a line end.
void drawRoom(std::int32_t north, std::int32_t east, std::int32_t south, std::int32_t west, std::int32_t side);
