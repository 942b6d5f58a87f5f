// Saved games: the whole game written to a text file named by the player, and read back.
// A save never damages the file it replaces, and a load takes nothing from a file until the
// whole file has been read and checked; every failure is told to the player in one line.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Platform.h"

// Far above the 629 short lines the game writes, far below what would hurt to read.
inline constexpr std::size_t largestSavedGame = std::size_t{64} * 1024;

void saveGame();
void loadGame();

// Why a saved game could not be read or replaced, in words for the player; empty when it was.
std::string failureOf(const FileOutcome& outcome);
