#include "core/Game.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/GameState.h"
#include "core/Replay.h"
#include "menu/GameMenu.h"
#include "menu/HallOfFame.h"
#include "menu/KeptGame.h"
#include "menu/SavedGameFile.h"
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
    endResumedKeptGame(); // won: nothing to offer again, whatever comes at the pause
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
    // Left, won or lost: the kept file goes before the farewell, whose pauses the input may
    // not reach.
    endResumedKeptGame();
    if (game.runState == ExitChosen)
        showFarewell();
}

// From the end of the first menu until the game is won, lost or left.
bool gameInProgress() { return game.gameStarted == 1 && game.runState == Playing; }

// Best effort: the program is about to end, the player may be gone. The line for standard
// error comes back, to be written once the terminal is the shell's again; empty when there
// was no game to keep. A resumed game that has ended (won, lost, left) has its kept file go; one
// still in progress that is not kept (the end of piped input) leaves it to be offered again.
std::string keepGameInProgress(bool keep, std::string_view startedAs)
{
    if (!gameInProgress()) {
        endResumedKeptGame();
        return {};
    }
    if (!keep || replaying()) // a replay writes no file
        return {};
    std::string why;
    std::string file;
    try {
        file = keepGame(why);
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    if (file.empty())
        return "ombrix: your game could not be kept: " + visibleText(why) + "\n";
    const std::string command = commandToTypeAgain(startedAs);
    return "ombrix: your game is kept in " + visibleText(file) + "; start " + command +
           " again at a terminal to resume it, or run " + command + " --resume\n";
}

// The state a resumed game starts from comes from outside: a replay takes it from its record,
// and a refusal's reason with it.
constexpr std::string_view playedElsewhere = "played elsewhere";

ResumeOutcome resumeGame()
{
    const OutsideResult resumed = fromOutside(Outside::Resume, [] {
        switch (resumeNewestKeptGame()) {
        case ResumeOutcome::Resumed: return OutsideResult{true, savedGameText(game)};
        case ResumeOutcome::PlayedElsewhere: return OutsideResult{false, std::string(playedElsewhere)};
        case ResumeOutcome::NothingKept: break;
        }
        return OutsideResult{};
    });
    if (!resumed.done)
        return resumed.text == playedElsewhere ? ResumeOutcome::PlayedElsewhere : ResumeOutcome::NothingKept;
    if (replaying()) {
        SavedGameReading reading = readSavedGame(resumed.text, game);
        if (!reading.state)
            refuseReplay("its resumed game cannot be read: " + reading.refusal);
        game = *std::move(reading.state);
    }
    return ResumeOutcome::Resumed;
}

int refuseToResume(ResumeOutcome outcome)
{
    // A replay read no folder: the viewer's own is not the one the record's player had.
    const std::string folder = replaying() ? std::string() : keptGamesFolder();
    writeStandardError(std::string(outcome == ResumeOutcome::PlayedElsewhere
                                       ? "ombrix: this game is being played elsewhere; no other kept game to resume"
                                       : "ombrix: no kept game to resume") +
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

namespace {

// How the game came to an end, when not as it always ends.
struct Ending {
    int stop = 0;             // the stop signal that came
    std::string failure;      // why standard output could not be written
    bool outOfMemory = false; // std::bad_alloc
    bool keep = false;        // the end of a terminal's input: the game is kept, as at a hang-up
    [[nodiscard]] bool keepsGame() const { return stop != 0 || !failure.empty() || outOfMemory || keep; }
};

Ending playToTheEnd(Opening opening, std::string_view startedAs)
{
    Ending ending;
    try {
        takeOverTerminal();
        try {
            playWholeGame(opening);
            if (game.runState == GameOver)
                enterHallOfFame(commandToTypeAgain(startedAs) + " --scores");
        } catch (const InputEnded& ended) { // scripted input, or a terminal's (Ctrl-D)
            endLine();
            ending.keep = ended.atTerminal;
        }
    } catch (const StopRequested& stopped) {
        ending.stop = stopped.signal;
    } catch (const OutputFailed& failed) {
        ending.failure = failed.reason;
    } catch (const std::bad_alloc&) {
        ending.outOfMemory = true;
    }
    return ending;
}

} // namespace

// Every way out comes through here (or through endAtEndOfInput). The game in progress is kept
// first, so that a terminal that no longer reads cannot lose it; then the terminal is left as
// it was found (restoreTerminal) before a word goes to standard error.
int runGame(Opening opening, std::string_view startedAs)
{
    if (opening == Opening::ResumeKeptGame) {
        startUp(); // the unsaved fields, as for any game
        if (const ResumeOutcome outcome = resumeGame(); outcome != ResumeOutcome::Resumed)
            return endProgram(refuseToResume(outcome));
    }
    Ending ending = playToTheEnd(opening, startedAs);
    std::string kept = keepGameInProgress(ending.keepsGame(), startedAs);
    if (const std::error_code error = restoreTerminal(); error && !ending.keepsGame()) {
        ending.stop = stopSignal(); // the output gave up for it
        if (ending.stop == 0)
            ending.failure = visibleText(error.message());
        kept = keepGameInProgress(true, startedAs);
    }
    if (!ending.failure.empty())
        writeStandardError("ombrix: cannot write to standard output: " + ending.failure + "\n");
    if (ending.outOfMemory)
        writeStandardError("ombrix: out of memory\n");
    writeStandardError(kept);
    const int status = ending.stop != 0 ? 128 + ending.stop : !ending.failure.empty() || ending.outOfMemory ? 1 : 0;
    return endProgram(status);
}
