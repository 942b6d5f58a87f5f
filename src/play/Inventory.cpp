// The inventory screen. It is drawn afresh after every choice, so its totals always show the
// last drop or spell, until the player goes back to the map or teleports away.
#include "play/Inventory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"
#include "play/Spells.h"
#include "screens/MazeMap.h"
#include "world/ItemCatalogue.h"
#include "world/Maze.h"

namespace {

bool leaveInventory = false; // set by "B" and by a teleport; the screen closes after the pass

std::int32_t& held(std::int32_t kind) { return game.inventory[static_cast<std::size_t>(kind)]; }

// Kinds 0 to 17 are counted; the named ones among them are listed, numbered kind + 1.
constexpr std::int32_t lastCountedKind = ShowmapSpell;
constexpr std::int32_t droppableKinds = 10; // kinds 0 to 9, entered as 1 to 10; no spells

std::int64_t itemCount()
{
    std::int64_t count = 0;
    for (std::int32_t kind = 0; kind <= lastCountedKind; ++kind)
        count += held(kind);
    return count;
}

// In the order the "(U)se spell" line tests them; any one held shows it.
constexpr std::array<ItemKind, 5> spellKinds{ShowmapSpell, LeadToGoldSpell, LifeSpell, KillSpell, TeleportationSpell};

bool anySpellHeld()
{
    return std::ranges::any_of(spellKinds, [](ItemKind kind) { return held(kind) >= 1; });
}

void writeTotals()
{
    write("Number of keys : ");
    writeNumber(game.keys);
    write("     Inventory weight : ");
    writeNumber(carriedWeight());
    write(" out of ");
    writeNumber(weightLimit);
    write("     Points : ");
    writeNumber(score());
    endLine();
    endLine();
}

void writeItemList()
{
    for (std::int32_t kind = 0; kind <= lastCountedKind; ++kind) {
        if (!isRealItem(kind))
            continue;
        writeNumber(kind + 1);
        write(". ");
        writeNumber(held(kind));
        write(" ");
        write(ItemCatalogue[static_cast<std::size_t>(kind)].name);
        writeLine("(s)");
    }
    endLine();
}

// The letters drawInventoryScreen offers.
std::string inventoryChoices()
{
    std::string letters;
    if (itemCount() > 0)
        letters += 'D';
    if (anySpellHeld())
        letters += 'U';
    return letters + 'B';
}

void drawInventoryScreen()
{
    clearScreen();
    writeTotals();
    writeItemList();
    if (itemCount() > 0)
        writeLine("(D)rop item");
    if (anySpellHeld())
        writeLine("(U)se spell");
    writeLine("(B)ack to map");
}

void putDown(std::int32_t kind, std::int32_t x, std::int32_t y)
{
    writeLine("Dropped");
    game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].item = kind;
    held(kind) = saturatingAdd(held(kind), -1);
}

void dropAtRandom(std::int32_t kind)
{
    writeLine("This room already has an item in it, your dropped item will be placed randomly");
    writeLine("in the rooms.");
    writeLine("Continue? y/n");
    readChoice(yesOrNo);
    if (game.choice != 'Y')
        return;
    // Only an edited saved game can fill every room; then the item stays in the inventory.
    if (!anyRoomTakesItem()) {
        writeLine("Every room already holds an item, so you keep yours.");
        return;
    }
    const RoomPosition room = drawRoomForItem();
    putDown(kind, room.x, room.y);
}

void dropNumber(std::optional<std::int32_t> number)
{
    if (!number || *number < 1 || *number > droppableKinds) {
        writeLine("No such item");
        return;
    }
    const std::int32_t kind = *number - 1;
    if (held(kind) <= 0)
        writeLine("You have none of that item, you cannot drop one.");
    else if (currentRoom().item == NoItem)
        putDown(kind, game.x, game.y);
    else
        dropAtRandom(kind);
}

struct SpellOffer {
    bool (*offered)();
    std::string_view prompt;
    void (*cast)();
};

// The use dialogue's questions, in the order they are asked.
constexpr std::array<SpellOffer, 5> spellOffers{{
    {[] { return held(ShowmapSpell) >= 1; }, "Use a showmap spell? y/n : ", showMap},
    {[] { return held(LifeSpell) >= 1; }, "Use a life spell? y/n : ", castLifeSpell},
    {[] { return held(LeadToGoldSpell) >= 1; }, "Use a lead to gold spell? y/n : ", castLeadToGoldSpell},
    {[] { return held(KillSpell) == 1 && currentRoom().monster != 0; }, "Use a killspell? y/n : ", castKillSpell},
    // Two teleportation spells (one picked up again after a new game) still teleport.
    {[] { return held(TeleportationSpell) >= 1; }, "Use a teleportation spell? y/n : ", castTeleportSpell},
}};

void actOnChoice(char choice)
{
    switch (choice) {
    case 'B': leaveInventory = true; break;
    case 'D': dropItem(); break;
    case 'U': useSpells(); break;
    default: break;
    }
}

} // namespace

void leaveInventoryScreen() { leaveInventory = true; }

void showInventory()
{
    leaveInventory = false;
    while (!leaveInventory) {
        drawInventoryScreen();
        readChoice(inventoryChoices());
        actOnChoice(game.choice);
    }
}

void dropItem()
{
    writeLine("Drop what item? (Enter number)");
    dropNumber(readNumber());
    waitForEnter(); // a silent wait
    clearScreen();
}

void useSpells()
{
    bool spellAsked = false;
    for (const SpellOffer& offer : spellOffers) {
        if (!offer.offered())
            continue;
        spellAsked = true;
        if (ask(offer.prompt, yesOrNo) == 'Y')
            offer.cast();
    }
    if (!spellAsked) {
        writeLine("You have nothing to use");
        pressEnter();
    }
}
