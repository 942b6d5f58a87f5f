#include "core/Game.h"

#include <string>

#include "core/Console.h"
#include "core/GameState.h"
#include "menu/GameMenu.h"
#include "menu/KeptGame.h"
#include "platform/Platform.h"
#include "play/RoomActions.h"
#include "play/Spells.h"
#include "screens/RoomView.h"
#include "screens/TitleScreens.h"
#include "world/Maze.h"

namespace {

void drawCurrentRoom()
{
    const Room& room = currentRoom();
    drawRoom(room.north, room.east, room.south, room.west, game.side);
}

// The exit doorway without enough keys: a message, then the room again with its actions.
void showExitLocked()
{
    endLine();
    write("Congratulations ");
    writeTyped(game.playerName);
    writeLine(", you have found the exit doorway. However, you have not found");
    writeLine("all 10 keys you need to open the door to the real world.");
    writeLine("Go find them");
    blankLines(2);
    pressEnter();
    clearScreen();
    drawCurrentRoom();
}

void showExitOpened()
{
    endLine();
    write("Congratulations ");
    writeTyped(game.playerName);
    writeLine(", you have found the exit doorway and the end of this.");
    write("Thank you for playing ");
    writeTyped(game.playerName);
    writeLine(", I hope you enjoyed it.");
    pressEnter();
    game.runState = GameOver;
}

void enterTeleporter()
{
    endLine();
    writeLine("As you walk into this room you feel very strange.");
    writeLine("You see a kill spell in the middle of the room");
    game.inventory[KillSpell] = 1; // set, not added: a second visit still leaves one
    writeLine("You feel as if you are being pulled somewhere else.");
    endLine();
    pressEnter();
    endLine();
    writeLine("You pick up the kill spell just before ...");
    endLine();
    pressEnter();
    endLine();
    writeLine("... a blinding flash of light. Where are you?");
    writeLine("Your not in the same room as before.");
    writeLine("You have just been into the teleporter room.");
    writeLine("Suggestions : Dont go there again!");
    pressEnter();
    pickTeleportDestination();
    clearScreen();
    drawCurrentRoom();
}

// A resumed game goes straight on with its turns: it was past its first menu when kept.
void playWholeGame(Opening opening)
{
    if (opening != Opening::ResumeKeptGame) {
        startUp();
        if (opening != Opening::OfferKeptGames || !offerKeptGames()) {
            showWelcome();
            game.gameStarted = 0;
            gameMenu();
        }
    }
    game.gameStarted = 1;
    while (game.runState == Playing)
        playTurn();
    if (game.runState == ExitChosen)
        showFarewell();
}

// From the end of the first menu until the game is won, lost or left.
bool gameInProgress() { return game.gameStarted == 1 && game.runState == Playing; }

// Best effort, and the last words: the program is about to end, the player may be gone.
void keepGameInProgress()
{
    if (!gameInProgress())
        return;
    std::string why;
    const std::string file = keepGame(why);
    if (file.empty())
        writeStandardError("ombrix: the game in progress could not be kept: " + visibleText(why) + "\n");
    else
        writeStandardError("ombrix: the game in progress is kept in " + visibleText(file) +
                           "; 'ombrix --resume' plays it on\n");
}

int refuseToResume()
{
    const std::string folder = keptGamesFolder();
    writeStandardError("ombrix: no kept game to resume" +
                       (folder.empty() ? std::string() : " in " + visibleText(folder)) + "\n");
    return 1;
}

} // namespace

void startUp()
{
    startNewGame(); // the layout, and the player in the centre of the start room
    game.runState = Playing;
    game.keys = 0;
    game.life = 10;
    game.playerPower = 15;
    game.spare = 1;
    placeLifeSpell();
}

void playTurn()
{
    clearScreen();
    drawCurrentRoom();
    const bool atExit = game.x == exitX && game.y == exitY;
    const bool atTeleporter = game.x == teleporterX && game.y == teleporterY;
    if (atExit && game.keys >= keysToWin) {
        showExitOpened();
    } else {
        if (atExit)
            showExitLocked();
        else if (atTeleporter)
            enterTeleporter();
        showRoomActions();
        doRoomAction();
    }
    // Below 0 only from an edited saved game; such a player is no more alive than at 0.
    if (game.life <= 0) {
        game.runState = GameOver;
        writeLine("Ooops! Your dead! Try harder next time.");
    }
}

// Every way out comes through here (or through endAtEndOfInput), and leaves the terminal as it
// was found (restoreTerminal) before a word goes to standard error.
int runGame(Opening opening)
{
    if (opening == Opening::ResumeKeptGame) {
        startUp(); // the unsaved fields, as for any game
        if (!resumeNewestKeptGame())
            return endProgram(refuseToResume());
    }
    int stop = 0;
    std::string failure;
    try {
        takeOverTerminal();
        try {
            playWholeGame(opening);
        } catch (const InputEnded&) { // scripted input only: standard input ends in endAtEndOfInput
            endLine();
        }
    } catch (const StopRequested& stopped) {
        stop = stopped.signal;
    } catch (const OutputFailed& failed) {
        failure = failed.reason;
    }
    if (const std::error_code error = restoreTerminal(); error && stop == 0 && failure.empty()) {
        stop = stopSignal(); // the output gave up for it
        if (stop == 0)
            failure = error.message();
    }
    if (!failure.empty())
        writeStandardError("ombrix: cannot write to standard output: " + failure + "\n");
    if (stop != 0 || !failure.empty())
        keepGameInProgress();
    return endProgram(stop != 0 ? 128 + stop : failure.empty() ? 0 : 1);
}
