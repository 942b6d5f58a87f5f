// Kept games: a game in progress that a stop signal (a closed terminal, `kill`, Ctrl-C) would
// have lost is written, as an ordinary saved game, into the player's state folder; a later
// run offers it back, or resumes it when asked to.
#pragma once

#include <string>

// Writes the running game into a new file of the kept games' folder, never over anything that
// is there and only when the folder is the player's alone; returns the file's name, or empty
// with `why` set when it could not. Once kept anew, a resumed game's older kept file goes.
std::string keepGame(std::string& why);

// For a player at a terminal, before the first menu: the newest few kept games one by one, with
// when each was kept and the question whether to resume it, or else whether to delete it, then
// one question for the rest. A game that another run of the program plays is not offered, and
// one that another run takes meanwhile is said to be played elsewhere, one damaged meanwhile
// is said to be damaged and left where it is. True when one was
// resumed: it is then the running game, claimed by this run (endResumedKeptGame).
bool offerKeptGames();

// The newest kept game that loads and that no other run plays becomes the running game, claimed
// by this run.
enum class ResumeOutcome { Resumed, NothingKept, PlayedElsewhere };
ResumeOutcome resumeNewestKeptGame();

// The resumed game has ended or been saved: its kept file goes, and with it the claim. Nothing
// when no kept game was resumed.
void endResumedKeptGame();
