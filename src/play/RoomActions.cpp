/*
 * Lists what the player can do in the current room, then reads one letter and carries it out.
 * Printing and acting are separate calls that pass nothing between them: each works out the offer
 * again from the global game state, so a rule changed in one must be changed in the other. A step
 * is made here by changing the position and arrival side in that state; fights, items, inventory
 * and menu are handed on.
 */
#include "play/RoomActions.h"

#include <array>
#include <cstddef>
#include <string_view>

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
    // Both coordinates are tested before either is stored, so a refused step leaves position and
    // side untouched. Going west from x = 0 gives -1 and is refused even through an open door.
    if (door != 1 || x < 0 || x >= mazeSize || y < 0 || y >= mazeSize)
        return;
    game.x = x;
    game.y = y;
    game.side = arrivalSide;
}

// The letters showRoomActions offers, in its order.
struct Choices {
    std::array<char, 8> letters{};
    std::size_t size = 0;
    void add(char letter) { letters[size++] = letter; }
    // The view points into this object's own array, so the Choices must outlive its use.
    [[nodiscard]] std::string_view view() const { return {letters.data(), size}; }
};

Choices roomChoices()
{
    const Room& room = currentRoom();
    Choices choices;
    // A monster hides the item: P is offered only once the room has none, and pickUp refuses by
    // the same test.
    if (room.monster != 0)
        choices.add('F');
    else if (room.item != NoItem)
        choices.add('P');
    if (room.north == 1 && !inExitRoom())
        choices.add('N');
    if (room.east == 1)
        choices.add('E');
    if (room.south == 1)
        choices.add('S');
    if (room.west == 1)
        choices.add('W');
    choices.add('I');
    choices.add('M');
    return choices;
}

// The line of the ways out, for each set of open doors (north, east, south and west as the bits
// 8, 4, 2 and 1), made when the program is built: one write a turn rather than five.
struct GoLine {
    std::array<char, 40> text{};
    std::size_t size = 0;
};
constexpr auto goLines = [] {
    constexpr std::array<std::string_view, 4> ways{"(N)orth,", "(E)ast,", "(S)outh,", "(W)est,"};
    std::array<GoLine, 16> lines{};
    for (std::size_t doors = 0; doors < lines.size(); ++doors) {
        GoLine& line = lines[doors];
        for (const char c : std::string_view("Go "))
            line.text[line.size++] = c;
        // Way 0 tests bit 8, way 3 bit 1. Doors 10 (8 + 2) gives "Go (N)orth,(S)outh,". The
        // longest line, for 15, takes 33 of the 40 characters.
        for (std::size_t way = 0; way < ways.size(); ++way)
            if ((doors & (8U >> way)) != 0)
                for (const char c : ways[way])
                    line.text[line.size++] = c;
    }
    return lines;
}();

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
        // North is masked in the exit room as in roomChoices, so the line names no way whose
        // letter is missing.
        const std::size_t doors = (room.north == 1 && !inExitRoom() ? 8U : 0U) | (room.east == 1 ? 4U : 0U) |
                                  (room.south == 1 ? 2U : 0U) | (room.west == 1 ? 1U : 0U);
        writeLine(std::string_view(goLines[doors].text.data(), goLines[doors].size));
    }
    writeLine("Show (I)nventory");
    writeLine("(M)enu");
    endLine();
}

void doRoomAction()
{
    // A copy from before the question: the doors and monster tested below are those the letters
    // were built from.
    const Room room = currentRoom();
    const Choices choices = roomChoices();
    switch (ask("Enter your choice then press enter : ", choices.view())) {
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
