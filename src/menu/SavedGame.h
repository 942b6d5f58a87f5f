// Saved games: the whole game written to a text file named by the player, and read back.
// A save never damages the file it replaces, and a load takes nothing from a file until the
// whole file has been read and checked; every failure is told to the player in one line.
#pragma once

void saveGame();
void loadGame();
