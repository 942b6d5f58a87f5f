#include "menu/KeptGame.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <vector>

#include "core/Console.h"
#include "core/GameState.h"
#include "menu/SavedGame.h"
#include "menu/SavedGameFile.h"
#include "platform/Platform.h"

namespace {

constexpr std::string_view keptPrefix = "kept-";
constexpr std::string_view keptSuffix = ".sav";

struct KeptGame {
    std::string file;
    std::uint64_t keptAt = 0; // seconds since 1970, from the name
    GameState state;
};

// "kept-SECONDS-PROCESS.sav": the time orders them, the process number keeps two games kept
// in the same second apart.
std::optional<std::uint64_t> keptAtOf(std::string_view name)
{
    if (!name.starts_with(keptPrefix) || !name.ends_with(keptSuffix))
        return std::nullopt;
    name.remove_prefix(keptPrefix.size());
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), seconds);
    if (error != std::errc{} || *end != '-')
        return std::nullopt;
    return seconds;
}

// The kept games that load, newest first; one that does not load is left where it is.
std::vector<KeptGame> keptGames()
{
    const std::string folder = keptGamesFolder();
    std::vector<KeptGame> kept;
    if (folder.empty())
        return kept;
    for (const std::string& name : folderEntries(folder)) {
        const std::optional<std::uint64_t> keptAt = keptAtOf(name);
        if (!keptAt)
            continue;
        std::string file = folder;
        file.append("/").append(name);
        std::string bytes;
        if (readRegularFile(file, largestSavedGame, bytes).failed())
            continue;
        SavedGameReading reading = readSavedGame(bytes, game);
        if (reading.state)
            kept.push_back({std::move(file), *keptAt, *std::move(reading.state)});
    }
    std::ranges::sort(kept, [](const KeptGame& a, const KeptGame& b) {
        return a.keptAt != b.keptAt ? a.keptAt > b.keptAt : a.file > b.file;
    });
    return kept;
}

void resume(KeptGame& kept)
{
    game = std::move(kept.state);
    removeFile(kept.file);
}

void describe(const KeptGame& kept, std::size_t number, std::size_t count)
{
    clearScreen();
    write("A game was kept when Ombrix was stopped");
    if (count > 1) {
        write(" (");
        writeNumber(static_cast<std::int64_t>(number));
        write(" of ");
        writeNumber(static_cast<std::int64_t>(count));
        write(")");
    }
    writeLine(":");
    endLine();
    write("    ");
    writeTyped(kept.state.playerName);
    write(", life ");
    writeNumber(kept.state.life);
    write(", keys ");
    writeNumber(kept.state.keys);
    endLine();
    endLine();
}

} // namespace

std::string keepGame(std::string& why)
{
    const std::string folder = keptGamesFolder();
    if (folder.empty()) {
        why = "no home folder (HOME is not set)";
        return {};
    }
    if (const std::error_code error = makeFolders(folder)) {
        why = error.message();
        return {};
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string file = folder;
    file.append("/")
        .append(keptPrefix)
        .append(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()))
        .append("-")
        .append(std::to_string(processNumber()))
        .append(keptSuffix);
    const FileOutcome outcome = replaceFile(file, savedGameText(game));
    if (outcome.failed()) {
        why = failureOf(outcome);
        return {};
    }
    return file;
}

bool offerKeptGames()
{
    std::vector<KeptGame> kept = keptGames();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        describe(kept[i], i + 1, kept.size());
        if (ask("Resume this game? y/n : ") == 'Y') {
            resume(kept[i]);
            return true;
        }
        if (ask("Delete it? y/n : ") == 'Y')
            removeFile(kept[i].file);
    }
    return false;
}

bool resumeNewestKeptGame()
{
    std::vector<KeptGame> kept = keptGames();
    if (kept.empty())
        return false;
    resume(kept.front());
    return true;
}
