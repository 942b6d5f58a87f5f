// Taking the item of the current room. Only treasures and spells weigh on the load limit;
// keys and food are used at once, and a mystery treasure first turns into another item.
#include "play/PickUp.h"

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "world/ItemCatalogue.h"

namespace {

const ItemEntry& entry(std::int32_t kind) { return ItemCatalogue[static_cast<std::size_t>(kind)]; }

// Treasures and spells go into the inventory.
bool isCarried(std::int32_t kind)
{
    return (kind >= Treasure && kind <= Ruby) || (kind >= TeleportationSpell && kind <= ShowmapSpell);
}

// 64 bits: a loaded inventory can make the carried weight anything.
bool withinLoad(std::int32_t kind, std::int64_t carried) { return carried + entry(kind).weight <= weightLimit; }

void writeTooHeavy()
{
    writeLine("If you pick this up you will be carrying too much weight.");
    writeLine("If you want to pick this up, drop some other less important items.");
}

void carryAway(Room& room, std::int32_t kind)
{
    game.inventory[static_cast<std::size_t>(kind)] = saturatingAdd(game.inventory[static_cast<std::size_t>(kind)], 1);
    room.item = NoItem;
}

void takeCarried(Room& room, std::int32_t kind, std::int64_t carried)
{
    if (withinLoad(kind, carried)) {
        carryAway(room, kind);
        return;
    }
    writeTooHeavy();
    pressEnter();
}

void eatFood(Room& room)
{
    game.life = saturatingAdd(game.life, 2);
    room.item = NoItem;
    write("Youve found food! You now have ");
    writeNumber(game.life);
    writeLine(" life points");
    pressEnter();
}

// Any named kind but another mystery treasure or a key.
std::int32_t drawMysteryKind()
{
    for (;;) {
        const std::int32_t kind = drawRandom(itemKindCount);
        if (kind != MysteryTreasure && kind != Key && isRealItem(kind))
            return kind;
    }
}

void revealMystery(Room& room, std::int32_t kind, std::int64_t carried)
{
    write("The treasure is a ");
    writeLine(entry(kind).name);
    if (withinLoad(kind, carried)) {
        carryAway(room, kind);
        writeLine("Picked Up");
    } else {
        writeTooHeavy();
        room.item = kind; // the revealed item now lies here in place of the mystery
    }
    pressEnter();
}

void openMystery(Room& room, std::int64_t carried)
{
    clearScreen();
    const std::int32_t kind = drawMysteryKind();
    // Every spell, the teleportation and kill spells too, is revealed and taken as a treasure is.
    if (kind == Food)
        eatFood(room);
    else
        revealMystery(room, kind, carried);
}

} // namespace

void pickUp()
{
    Room& room = currentRoom();
    if (room.monster != 0)
        return;
    const std::int64_t carried = carriedWeight();
    const std::int32_t kind = room.item;
    if (isCarried(kind)) {
        takeCarried(room, kind, carried);
    } else if (kind == Key) {
        game.keys = saturatingAdd(game.keys, 1);
        room.item = NoItem;
    } else if (kind == Food) {
        eatFood(room);
    } else if (kind == MysteryTreasure) {
        openMystery(room, carried);
    }
}
