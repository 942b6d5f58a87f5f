// Start-up and the main loop of turns.
#pragma once

void startUp();  // the maze, the start values and the random life spell
void playTurn(); // one turn: draw the room, its event, the room action, the death test
// The whole program after the random source and the console are set: welcome, first menu,
// turns, farewell. Returns the exit status; the end of input ends it at once.
int runGame();
