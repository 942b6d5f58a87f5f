// The game menu: new game, save, load, back to the game and exit.
#pragma once

void gameMenu();
void startNewGame(); // the layout back and the player at the start; keys, life and inventory kept
