// Start-up and the main loop of turns.
#pragma once

#include <string_view>

void startUp();  // the maze, the start values and the random life spell
void playTurn(); // one turn: draw the room, its event, the room action, the death test

// How a run begins: with the welcome and the first menu; at a terminal, first with the offer of
// the games kept when a signal stopped the program; or with the newest kept game (--resume).
enum class Opening { Welcome, OfferKeptGames, ResumeKeptGame };

// The whole program after the random source and the console are set: welcome, first menu,
// turns, farewell. The end of input ends it at once (endAtEndOfInput), with status 0; output that
// cannot be written ends it at once too, with a line on standard error and status 1. A stop
// signal ends it at once, as that signal would; a game in progress is kept first (a closed
// output, the end of a terminal's input and running out of memory keep it too; out of memory,
// the status is 1). With nothing to resume: a line on standard error and status 1. Returns the
// status through endProgram (Console.h). The line that says where a game was kept tells the
// player to run `startedAs` again, the command that started this run.
int runGame(Opening opening = Opening::Welcome, std::string_view startedAs = "ombrix");
