// Saved games: the whole game written to a text file named by the player, and read back.
#pragma once

void saveGame();
void loadGame();
