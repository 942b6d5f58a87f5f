#include "menu/SavedGame.h"

#include <string>
#include <system_error>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Platform.h"
#include "menu/SavedGameFile.h"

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
    game.saveFileName += ".sav";
    return true;
}

void tellFailure(std::string_view couldNot, std::string_view why)
{
    write(couldNot);
    writeTyped(game.saveFileName);
    write(": ");
    writeLine(why);
    pressEnter();
}

// A NUL byte would cut the name short and open some other file.
bool nameHasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

// Far above the 629 short lines the game writes, far below what would hurt to read.
constexpr std::size_t largestSavedGame = std::size_t{64} * 1024;

// Why the saved game cannot be read, or nothing when `bytes` holds all of it.
std::string readSavedGameFile(const std::string& name, std::string& bytes)
{
    if (nameHasNul(name))
        return std::make_error_code(std::errc::invalid_argument).message();
    const FileReading reading = readRegularFile(name, largestSavedGame, bytes);
    if (reading.error)
        return reading.error.message();
    if (reading.notRegular)
        return "not a regular file";
    if (reading.tooLarge)
        return "too large for a saved game (over " + std::to_string(largestSavedGame) + " bytes)";
    return {};
}

} // namespace

void saveGame()
{
    if (!askFileName())
        return;
    std::error_code error = std::make_error_code(std::errc::invalid_argument);
    if (!nameHasNul(game.saveFileName))
        error = replaceFile(game.saveFileName, savedGameText(game));
    if (error) {
        tellFailure("Could not save ", error.message());
        return;
    }
    writeLine("Saved");
    pressEnter();
}

void loadGame()
{
    if (!askFileName())
        return;
    std::string bytes;
    if (const std::string failure = readSavedGameFile(game.saveFileName, bytes); !failure.empty()) {
        tellFailure("Could not load ", failure);
        return;
    }
    SavedGameReading reading = readSavedGame(bytes, game);
    if (!reading.state) {
        tellFailure("Could not load ", reading.refusal);
        return;
    }
    game = *std::move(reading.state);
    writeLine("Loaded");
    pressEnter();
}
