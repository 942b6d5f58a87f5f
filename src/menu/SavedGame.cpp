#include "menu/SavedGame.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include "core/Console.h"
#include "core/GameState.h"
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

std::error_code lastError() { return {errno, std::generic_category()}; }

// A NUL byte would cut the name short and open some other file.
std::error_code checkName(const std::string& name)
{
    return name.find('\0') == std::string::npos ? std::error_code{} : std::make_error_code(std::errc::invalid_argument);
}

// Creates the file, failing if it exists, and writes the text through to the disk. A file
// created here and not written whole is removed again.
std::error_code writeNewFile(const std::string& name, std::string_view text)
{
    std::FILE* file = std::fopen(name.c_str(), "wbx");
    if (file == nullptr)
        return lastError();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
                         fsync(fileno(file)) == 0;
    std::error_code error = written ? std::error_code{} : lastError();
    if (std::fclose(file) != 0 && !error)
        error = lastError();
    if (error)
        std::remove(name.c_str());
    return error;
}

// Beside the target, so that the rename stays on one file system; a name that is taken, such
// as a file of the player's, is left alone and the next one tried.
std::error_code writeTemporaryFile(const std::string& target, std::string_view text, std::string& temporary)
{
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp" + (attempt == 0 ? "" : std::to_string(attempt));
        error = writeNewFile(temporary, text);
        if (error != std::errc::file_exists)
            return error;
    }
    return error;
}

// The old file stays whole until the new one is complete beside it.
std::error_code replaceFile(const std::string& target, std::string_view text)
{
    std::string temporary;
    std::error_code error = checkName(target);
    if (!error)
        error = writeTemporaryFile(target, text, temporary);
    if (error)
        return error;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = lastError();
        std::remove(temporary.c_str());
    }
    return error;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::error_code readWholeFile(const std::string& name, std::string& bytes)
{
    if (const std::error_code error = checkName(name))
        return error;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file)
        return lastError();
    std::array<char, 4096> chunk{};
    for (std::size_t got = 0; (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0;)
        bytes.append(chunk.data(), got);
    return std::ferror(file.get()) != 0 ? lastError() : std::error_code{}; // a folder fails here
}

} // namespace

void saveGame()
{
    if (!askFileName())
        return;
    if (const std::error_code error = replaceFile(game.saveFileName, savedGameText(game))) {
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
    if (const std::error_code error = readWholeFile(game.saveFileName, bytes)) {
        tellFailure("Could not load ", error.message());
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
