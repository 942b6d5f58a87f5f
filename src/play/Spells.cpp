// The effects of the spells. The use dialogue of the inventory screen decides which spell is
// offered; the showmap spell lives with its map screen.
#include "play/Spells.h"

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "play/Inventory.h"

namespace {

bool isForbiddenDestination(std::int32_t x, std::int32_t y)
{
    return (x == exitX && y == exitY) || (x == teleporterX && y == teleporterY) || (x == startX && y == startY);
}

// Anything from 5 to 20, whatever the life was before.
void drawNewLife()
{
    game.life = 5 + drawRandom(16);
    write("Your life is now ");
    writeNumber(game.life);
    writeLine(" points.");
    pressEnter();
}

} // namespace

void castKillSpell()
{
    game.inventory[KillSpell] = 0;
    currentRoom().monster = 0;
    writeLine("The monster has been killed");
    blankLines(2);
    pressEnter();
}

void castLifeSpell()
{
    clearScreen();
    writeLine("WARNING : Life spells are unstable. They change your life energy");
    writeLine("          to anything between 5 and 20 points.");
    endLine();
    if (ask("Proceed? y/n : ", yesOrNo) == 'Y')
        drawNewLife();
}

void castLeadToGoldSpell()
{
    blankLines(2);
    std::int32_t& lead = game.inventory[LeadBlock];
    if (lead == 0) {
        writeLine("You have no blocks of lead in your inventory.");
        return;
    }
    write("You have ");
    writeNumber(lead);
    writeLine(" blocks of lead in your inventory.");
    writeLine("They will all be turned into gold.");
    endLine();
    if (ask("Continue? y/n : ", yesOrNo) != 'Y')
        return;
    game.inventory[GoldBar] = saturatingAdd(game.inventory[GoldBar], lead);
    lead = 0;
    endLine();
    writeLine("Done.");
    pressEnter();
}

void castTeleportSpell()
{
    clearScreen();
    pickTeleportDestination();
    writeLine("Teleportation complete");
    pressEnter();
    clearScreen();
    leaveInventoryScreen();
}

void pickTeleportDestination()
{
    game.side = InCentre;
    std::int32_t x = 0;
    std::int32_t y = 0;
    do {
        x = drawRandom(mazeSize); // the column is drawn before the row
        y = drawRandom(mazeSize);
    } while (isForbiddenDestination(x, y));
    game.x = x;
    game.y = y;
}
