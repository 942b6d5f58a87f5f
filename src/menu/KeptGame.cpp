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

// "kept-SECONDS-DIGITS.sav": the time orders them, and the hex digits, drawn so that no one can
// guess them, keep two games kept in the same second apart (older games have their process
// number there). Any other name is not a kept game.
std::optional<std::uint64_t> keptAtOf(std::string_view name)
{
    if (!name.starts_with(keptPrefix) || !name.ends_with(keptSuffix))
        return std::nullopt;
    name.remove_prefix(keptPrefix.size());
    name.remove_suffix(keptSuffix.size());
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), seconds);
    if (error != std::errc{} || end == name.data() + name.size() || *end != '-')
        return std::nullopt;
    const std::string_view digits = name.substr(static_cast<std::size_t>(end - name.data()) + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return seconds;
}

// The kept games that load, newest first; one that does not load is left where it is.
std::vector<KeptGame> keptGames()
{
    const std::string folder = keptGamesFolder();
    std::vector<KeptGame> kept;
    if (folder.empty() || folderTrust(folder) != FolderTrust::Private) // not the player's alone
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

void writeTwoDigits(int value)
{
    if (value < 10)
        write("0");
    writeNumber(value);
}

// The last second of the year 9999: a name with a later time (or one beyond what the system's
// clock holds) was not written by the game, and its time is not shown as if it were a date.
constexpr std::uint64_t latestKnownTime = 253402300799;

// "today at 04:10", "yesterday at 23:50" or "on 2026-12-15 at 04:10", in the player's local
// time; "at an unknown time" for a time no clock shows.
void writeWhen(std::uint64_t keptAt)
{
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::optional<LocalTime> shown =
        keptAt <= latestKnownTime ? localTime(static_cast<std::int64_t>(keptAt)) : std::nullopt;
    if (!shown) {
        write("at an unknown time");
        return;
    }
    const LocalTime& kept = *shown;
    constexpr std::int64_t oneDay = 24LL * 60 * 60;
    const auto sameDay = [&kept](const std::optional<LocalTime>& day) {
        return day && kept.year == day->year && kept.month == day->month && kept.day == day->day;
    };
    if (sameDay(localTime(now.count()))) {
        write("today");
    } else if (sameDay(localTime(now.count() - oneDay))) {
        write("yesterday");
    } else {
        write("on ");
        writeNumber(kept.year);
        write("-");
        writeTwoDigits(kept.month);
        write("-");
        writeTwoDigits(kept.day);
    }
    write(" at ");
    writeTwoDigits(kept.hour);
    write(":");
    writeTwoDigits(kept.minute);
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
    write(", kept ");
    writeWhen(kept.keptAt);
    endLine();
    endLine();
}

// Deleting is said, so that the player knows the game is gone and not merely passed over.
void deleteKept(const KeptGame& kept)
{
    endLine();
    if (const std::error_code error = removeFile(kept.file)) {
        write("The kept game could not be deleted: ");
        writeLine(error.message());
    } else {
        write("The kept game of ");
        writeTyped(kept.state.playerName);
        writeLine(" was deleted.");
    }
    pressEnter();
}

} // namespace

std::string keepGame(std::string& why)
{
    const std::string folder = keptGamesFolder();
    if (folder.empty()) {
        why = "no folder for it (neither XDG_STATE_HOME nor HOME names one from /)";
        return {};
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string prefix(keptPrefix);
    prefix.append(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count())).append("-");
    const NewFile made = writeNewPrivateFile(folder, prefix, keptSuffix, savedGameText(game));
    if (made.folder == FolderTrust::NotOwned)
        why = folder + " belongs to another user";
    else if (made.folder == FolderTrust::OthersMayWrite)
        why = "others may write in " + folder + "; it must be yours alone";
    else if (made.error)
        why = made.error.message();
    return made.name;
}

bool offerKeptGames()
{
    std::vector<KeptGame> kept = keptGames();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        describe(kept[i], i + 1, kept.size());
        if (ask("Resume this game? y/n : ", yesOrNo) == 'Y') {
            resume(kept[i]);
            return true;
        }
        if (ask("Delete it? y/n : ", yesOrNo) == 'Y')
            deleteKept(kept[i]);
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
