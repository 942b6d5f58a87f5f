#include "play/Spells.h"

#include "core/GameState.h"
#include "core/Random.h"

// Not built yet: the spells do nothing.
void castKillSpell() {}
void castLifeSpell() {}
void castLeadToGoldSpell() {}
void castTeleportSpell() {}

void pickTeleportDestination()
{
    game.side = InCentre;
    std::int32_t x = 0;
    std::int32_t y = 0;
    do {
        x = drawRandom(mazeSize);
        y = drawRandom(mazeSize);
    } while ((x == exitX && y == exitY) || (x == teleporterX && y == teleporterY) || (x == startX && y == startY));
    game.x = x;
    game.y = y;
}
