#include "play/Inventory.h"

// Not built yet: the actions do nothing.
void showInventory() {}
void dropItem() {}
void useSpells() {}
