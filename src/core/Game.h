// Start-up and the main loop of turns.
#pragma once

void startUp();  // the maze, the start values and the random life spell
void playTurn(); // one turn: draw the room, its event, the room action, the death test
// The whole program after the random source and the console are set: welcome, first menu,
// turns, farewell. The end of input ends it at once, with status 0; output that cannot be
// written ends it at once too, with a line on standard error and status 1.
int runGame();
