// The inventory screen: keys, weight and points, the list of items, dropping and spells.
#pragma once

void showInventory(); // stays until "B" or a teleport
void dropItem();
void useSpells();
// Closes the inventory screen at the end of its current pass; a teleport does this.
void leaveInventoryScreen();
