// Watching a game played elsewhere: its record followed as the recording game writes it, and
// shown as a replay at a terminal shows it, without pauses but the player's own.
#pragma once

#include <string>
#include <string_view>

// Follows the game recorded into `file`: what is written already is shown at once, then each
// entry as it comes; a finished record is so shown to its end. With no file at the name yet, says
// so on the screen and waits for one. Ends when the game ends (0), when the recording game goes
// away first (1, and one line on standard error), or as a stop signal ends a game (nothing
// kept). A file that is no record, and a record that parts from its game, are refused (2). The
// file is only read: no lock the recording game could meet, no file written, nothing typed read.
int watchGame(const std::string& file, std::string_view startedAs);
