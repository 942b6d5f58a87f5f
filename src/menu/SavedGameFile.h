// The saved game file as text: the player's name on the first line, then every saved number,
// one a line, each line ending in CR LF. Pure functions on text, so that tests and the fuzzer
// need no files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/GameState.h"

inline constexpr int savedGameLines = 629;

// The whole file for a game: 629 lines, nothing after the last line end.
std::string savedGameText(const GameState& state);

// What a saved game's text gives: the game, or why the text cannot be one.
struct SavedGameReading {
    std::optional<GameState> state; // set only when the whole text is good
    std::string refusal;            // otherwise: why, in words for the player
};

// Reads and checks the whole text before anything is taken from it; the state is `into` with
// every saved field replaced, so the fields that are not saved (runState, gameStarted, choice,
// saveFileName) keep their values.
SavedGameReading readSavedGame(std::string_view text, GameState into);
