/*
 * Runs the game menu as a loop that shows the choices, asks for one letter and carries it out
 * until a choice ends it, with game.gameStarted deciding both which letters are offered and
 * whether S and B leave the menu.
 */
#include "menu/GameMenu.h"

#include <string_view>

#include "core/Console.h"
#include "core/GameState.h"
#include "menu/SavedGame.h"
#include "world/Maze.h"

namespace {

void showMenuChoices()
{
    clearScreen();
    writeTyped(game.playerName);
    writeLine(" do you wish to :");
    if (game.gameStarted == 1) {
        writeLine("(S)ave game");
        writeLine("(B)ack to game");
    }
    writeLine("(L)oad game");
    writeLine("(N)ew game");
    writeLine("E(x)it");
    endLine();
}

// The letters showMenuChoices offers.
std::string_view menuChoices() { return game.gameStarted == 1 ? "SBLNX" : "LNX"; }

// Carries out a choice; false when the menu is to be shown again.
bool actOnChoice(char choice)
{
    const bool playing = game.gameStarted == 1;
    switch (choice) {
    case 'S':
        if (playing)
            saveGame();
        // With no game running nothing is saved, and the false brings the menu up again.
        return playing;
    case 'B': return playing;
    case 'L': loadGame(); return true;
    case 'N': startNewGame(); return true;
    // Only notes the exit in the shared state; the menu ends and the program is left running.
    case 'X': game.runState = ExitChosen; return true;
    default: return false;
    }
}

} // namespace

void startNewGame()
{
    setUpMaze();
    game.y = startY;
    game.x = startX;
    game.side = InCentre;
}

void gameMenu()
{
    bool menuDone = false;
    while (!menuDone) {
        showMenuChoices();
        menuDone = actOnChoice(ask("Enter your choice then press enter : ", menuChoices()));
    }
}
