#include "menu/SavedGame.h"

#include <string>
#include <system_error>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Replay.h"
#include "menu/KeptGame.h"
#include "menu/SavedGameFile.h"
#include "platform/Platform.h"

namespace {

// The prompt that saving and loading share; false when the name is left empty, and then
// nothing else happens.
bool askFileName()
{
    clearScreen();
    write("Enter file name : ");
    game.saveFileName = readLine();
    if (game.saveFileName.empty())
        return false;
    // Added to whatever was typed, so "a.sav" becomes "a.sav.sav".
    game.saveFileName += ".sav";
    return true;
}

void tellFailure(std::string_view couldNot, std::string_view why)
{
    write(couldNot);
    writeTyped(game.saveFileName);
    write(": ");
    writeOutside(why); // a record's words when replayed, which anyone may have written
    endLine();
    pressEnter();
}

// A NUL byte would cut the name short and open some other file.
bool nameHasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

const FileOutcome nulInName{std::make_error_code(std::errc::invalid_argument), false, false};

} // namespace

std::string failureOf(const FileOutcome& outcome)
{
    if (outcome.error && outcome.inFolder)
        return outcome.error.message() + " (in the folder that holds it)";
    if (outcome.error)
        return outcome.error.message();
    if (outcome.notRegular)
        return "not a regular file";
    if (outcome.tooLarge)
        return "too large for a saved game (over " + std::to_string(largestSavedGame) + " bytes)";
    if (outcome.recording)
        return "the game is being recorded into it";
    return {};
}

void saveGame()
{
    if (!askFileName())
        return;
    const OutsideResult saved = fromOutside(Outside::Save, [] {
        const FileOutcome outcome =
            nameHasNul(game.saveFileName) ? nulInName : replaceFile(game.saveFileName, savedGameText(game));
        return OutsideResult{!outcome.failed(), failureOf(outcome)};
    });
    if (!saved.done) {
        tellFailure("Could not save ", saved.text);
        return;
    }
    // Reached only after a successful save; a failed one returns above and leaves the kept file in
    // place.
    endResumedKeptGame(); // the game is safe in the player's own file now
    writeLine("Saved");
    pressEnter();
}

void loadGame()
{
    if (!askFileName())
        return;
    const OutsideResult read = fromOutside(Outside::Load, [] {
        std::string bytes;
        const FileOutcome outcome =
            nameHasNul(game.saveFileName) ? nulInName : readRegularFile(game.saveFileName, largestSavedGame, bytes);
        // The text is the file's content when done is true, otherwise the reason.
        return outcome.failed() ? OutsideResult{false, failureOf(outcome)} : OutsideResult{true, std::move(bytes)};
    });
    if (!read.done) {
        tellFailure("Could not load ", read.text);
        return;
    }
    // Works on a copy of the game, so a refusal halfway through the numbers leaves the running
    // game unchanged.
    SavedGameReading reading = readSavedGame(read.text, game);
    if (!reading.state) {
        tellFailure("Could not load ", reading.refusal);
        return;
    }
    game = *std::move(reading.state);
    writeLine("Loaded");
    pressEnter();
}
