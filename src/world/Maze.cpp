/*
 * Resets the running maze from the layout and finds random rooms for items, with one shared test
 * behind both the check and the draw.
 */
#include "world/Maze.h"

#include "core/Random.h"

namespace {

bool takesItem(std::int32_t x, std::int32_t y)
{
    // A monster does not rule a room out.
    const bool refusedRoom = (x == teleporterX && y == teleporterY) || (x == 9 && y == 8);
    return !refusedRoom && game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].item == NoItem;
}

} // namespace

void setUpMaze() { game.maze = mazeLayout; }

bool anyRoomTakesItem()
{
    for (std::int32_t x = 0; x < mazeSize; ++x)
        for (std::int32_t y = 0; y < mazeSize; ++y)
            if (takesItem(x, y))
                return true;
    return false;
}

RoomPosition drawRoomForItem()
{
    for (;;) {
        // Two statements fix the order of the draws; as arguments of one call it would be
        // unspecified.
        const std::int32_t x = drawRandom(mazeSize);
        const std::int32_t y = drawRandom(mazeSize);
        if (takesItem(x, y))
            return {x, y};
    }
}

void placeLifeSpell()
{
    const RoomPosition room = drawRoomForItem();
    game.maze[static_cast<std::size_t>(room.x)][static_cast<std::size_t>(room.y)].item = LifeSpell;
}
