// The inventory screen: keys, weight and points, the list of items, dropping and spells.
#pragma once

void showInventory();
void dropItem();
void useSpells();
