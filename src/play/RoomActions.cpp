#include "play/RoomActions.h"

#include <string>

#include "core/Console.h"
#include "core/GameState.h"
#include "menu/GameMenu.h"
#include "play/Combat.h"
#include "play/Inventory.h"
#include "play/PickUp.h"
#include "world/ItemCatalogue.h"

namespace {

bool inExitRoom() { return game.x == exitX && game.y == exitY; }

// A step through an open door, refused if it would leave the grid whatever the door says.
void move(std::int32_t door, std::int32_t dx, std::int32_t dy, Side arrivalSide)
{
    const std::int32_t x = game.x + dx;
    const std::int32_t y = game.y + dy;
    if (door != 1 || x < 0 || x >= mazeSize || y < 0 || y >= mazeSize)
        return;
    game.x = x;
    game.y = y;
    game.side = arrivalSide;
}

// The letters showRoomActions offers, in its order.
std::string roomChoices()
{
    const Room& room = currentRoom();
    std::string letters;
    if (room.monster != 0)
        letters += 'F';
    else if (room.item != NoItem)
        letters += 'P';
    if (room.north == 1 && !inExitRoom())
        letters += 'N';
    if (room.east == 1)
        letters += 'E';
    if (room.south == 1)
        letters += 'S';
    if (room.west == 1)
        letters += 'W';
    return letters + "IM";
}

} // namespace

void showRoomActions()
{
    const Room& room = currentRoom();
    blankLines(2);
    writeTyped(game.playerName);
    writeLine(" do you wish to :");
    if (room.monster != 0)
        writeLine("(F)ight the monster");
    else if (room.item != NoItem) {
        write("(P)ick up the ");
        writeLine(isRealItem(room.item) ? ItemCatalogue[static_cast<std::size_t>(room.item)].name : "");
    }
    if (room.north + room.east + room.south + room.west > 0) {
        write("Go ");
        if (room.north == 1 && !inExitRoom())
            write("(N)orth,");
        if (room.east == 1)
            write("(E)ast,");
        if (room.south == 1)
            write("(S)outh,");
        if (room.west == 1)
            write("(W)est,");
        endLine();
    }
    writeLine("Show (I)nventory");
    writeLine("(M)enu");
    endLine();
}

void doRoomAction()
{
    const Room room = currentRoom();
    switch (ask("Enter your choice then press enter : ", roomChoices())) {
    case 'N':
        if (!inExitRoom())
            move(room.north, 0, 1, AtSouthDoor);
        break;
    case 'E': move(room.east, 1, 0, AtWestDoor); break;
    case 'S': move(room.south, 0, -1, AtNorthDoor); break;
    case 'W': move(room.west, -1, 0, AtEastDoor); break;
    case 'F':
        if (room.monster != 0)
            fightMonster();
        break;
    case 'P': pickUp(); break;
    case 'I': showInventory(); break;
    case 'M': gameMenu(); break;
    default: break;
    }
}
