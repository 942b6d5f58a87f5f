#include "menu/SavedGame.h"

// Not built yet: the actions do nothing.
void saveGame() {}
void loadGame() {}
