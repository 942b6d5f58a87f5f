// Kept games: a game in progress that a stop signal (a closed terminal, `kill`, Ctrl-C) would
// have lost is written, as an ordinary saved game, into the player's state folder; a later
// run offers it back, or resumes it when asked to.
#pragma once

#include <string>

// Writes the running game into a new file of the kept games' folder, never over anything that
// is there and only when the folder is the player's alone; returns the file's name, or empty
// with `why` set when it could not.
std::string keepGame(std::string& why);

// For a player at a terminal, before the first menu: each kept game, newest first, with when it
// was kept and the question whether to resume it, or else whether to delete it. True when one was resumed: it
// is then the running game, and its file is gone.
bool offerKeptGames();

// The newest kept game that loads becomes the running game, and its file is removed; false
// when there is none.
bool resumeNewestKeptGame();
