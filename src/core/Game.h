// Start-up and the main loop of turns.
#pragma once

void startUp();  // the maze, the start values and the random life spell
void playTurn(); // one turn: draw the room, its event, the room action, the death test
// The whole program after the random source and the console are set: welcome, first menu,
// turns, farewell; returns the exit status. The end of input ends it at once, with a line end
// and status 0; output that cannot be written ends it at once too, with a line on standard
// error and status 1.
int runGame();
// Every end of the program passes here: what is still to be written goes out, and the exit
// status comes back (1 when that output could not be written).
int endProgram(int status);
// The real program's end of input, wherever it is read: a line end, then endProgram and exit
// with its status. Scripted input ends by throwing InputEnded instead, to runGame.
[[noreturn]] void endAtEndOfInput();
