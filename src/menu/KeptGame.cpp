#include "menu/KeptGame.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <system_error>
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
    std::string name;         // in the folder
    std::uint64_t keptAt = 0; // seconds since 1970, from the name
    GameState state;
    bool taken = false; // being played by another run of the program
};

// The resumed game's kept file stays, claimed by this run, until the game has ended, been saved
// or been kept anew: a run killed before then loses nothing, and the claim goes with it.
struct Resumed {
    PrivateFolder folder;
    std::string name;
    std::intptr_t claim = -1;
};
Resumed resumed;

// Only the newest few are offered one by one; one question covers the rest, so that a new game
// is a few answers away however many are kept.
constexpr std::size_t offeredOneByOne = 3;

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
std::vector<KeptGame> keptGames(const PrivateFolder& folder)
{
    std::vector<KeptGame> kept;
    for (const std::string& name : privateFolderEntries(folder)) {
        const std::optional<std::uint64_t> keptAt = keptAtOf(name);
        if (!keptAt)
            continue;
        std::string bytes;
        const FileOutcome read = readPrivateFile(folder, name, largestSavedGame, bytes);
        if (read.taken) {
            kept.push_back({name, *keptAt, GameState{}, true});
            continue;
        }
        if (read.failed())
            continue;
        SavedGameReading reading = readSavedGame(bytes, game);
        if (reading.state)
            kept.push_back({name, *keptAt, *std::move(reading.state), false});
    }
    std::ranges::sort(kept, [](const KeptGame& a, const KeptGame& b) {
        return a.keptAt != b.keptAt ? a.keptAt > b.keptAt : a.name > b.name;
    });
    return kept;
}

// The kept games' folder as it is now, held open; not held when there is none to trust.
PrivateFolder openKeptGamesFolder()
{
    const std::string path = keptGamesFolder();
    return path.empty() ? PrivateFolder{} : openPrivateFolder(path, false);
}

// What came of resuming a kept game that loaded when it was listed.
enum class Resuming {
    Resumed,
    Taken,     // another run has it now
    Damaged,   // changed since: no longer a saved game, or no longer a file the game reads
    Unreadable // the system could not read it
};

// Claims the kept game and makes it the running game. One that no longer loads is left where
// it is, as a kept game that never loaded is; `why` the system could not read it.
Resuming resume(PrivateFolder& folder, const KeptGame& kept, std::error_code& why)
{
    std::string bytes;
    std::intptr_t claim = -1;
    const FileOutcome read = claimPrivateFile(folder, kept.name, largestSavedGame, bytes, claim);
    if (read.taken)
        return Resuming::Taken;
    why = read.error;
    if (read.error)
        return Resuming::Unreadable;
    if (read.failed())
        return Resuming::Damaged;
    SavedGameReading reading = readSavedGame(bytes, game);
    if (!reading.state) {
        releaseClaim(claim);
        return Resuming::Damaged;
    }
    game = *std::move(reading.state);
    resumed = {folder, kept.name, claim};
    folder = PrivateFolder{}; // held from now on by `resumed`
    return Resuming::Resumed;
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

void sayPlayedElsewhere()
{
    endLine();
    writeLine("Sorry, this game is being played elsewhere.");
    pressEnter();
}

// Changed since it was offered; it stays where it is, as one that was damaged before does.
void sayNotResumed(const std::error_code& why)
{
    endLine();
    if (why) {
        write("Sorry, this kept game could not be read: ");
        writeOutside(why.message());
        endLine();
    } else {
        writeLine("Sorry, this kept game is damaged and cannot be resumed.");
    }
    pressEnter();
}

// Deleting is said, so that the player knows the game is gone and not merely passed over.
void deleteKept(const PrivateFolder& folder, const KeptGame& kept)
{
    std::string bytes;
    std::intptr_t claim = -1;
    const FileOutcome read = claimPrivateFile(folder, kept.name, largestSavedGame, bytes, claim);
    if (read.taken) { // another run plays it: it is that run's to end
        sayPlayedElsewhere();
        return;
    }
    endLine();
    std::error_code error = read.error;
    if (!read.failed())
        error = removeClaimedFile(folder, kept.name, claim);
    if (error) {
        write("The kept game could not be deleted: ");
        writeOutside(error.message());
        endLine();
    } else {
        write("The kept game of ");
        writeTyped(kept.state.playerName);
        writeLine(" was deleted.");
    }
    pressEnter();
}

// Resume it, else delete it: true when it was resumed.
bool offer(PrivateFolder& folder, const KeptGame& kept, std::size_t number, std::size_t count)
{
    describe(kept, number, count);
    if (ask("Resume this game? y/n : ", yesOrNo) == 'Y') {
        std::error_code why;
        const Resuming outcome = resume(folder, kept, why);
        if (outcome == Resuming::Taken)
            sayPlayedElsewhere();
        else if (outcome != Resuming::Resumed)
            sayNotResumed(why);
        return outcome == Resuming::Resumed;
    }
    if (ask("Delete it? y/n : ", yesOrNo) == 'Y')
        deleteKept(folder, kept);
    return false;
}

} // namespace

std::string keepGame(std::string& why)
{
    const std::string path = keptGamesFolder();
    if (path.empty()) {
        why = "no folder for it (neither XDG_STATE_HOME nor HOME names one from /)";
        return {};
    }
    PrivateFolder opened;
    if (resumed.folder.handle < 0)
        opened = openPrivateFolder(path, true);
    const PrivateFolder& folder = resumed.folder.handle < 0 ? opened : resumed.folder;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string prefix(keptPrefix);
    prefix.append(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count())).append("-");
    std::string name;
    if (folder.trust == FolderTrust::NotOwned)
        why = path + " belongs to another user";
    else if (folder.trust == FolderTrust::OthersMayWrite)
        why = "others may write in " + path + "; it must be yours alone";
    else if (folder.error)
        why = folder.error.message();
    else if (std::error_code error;
             (name = writeNewPrivateFile(folder, prefix, keptSuffix, savedGameText(game), error)).empty())
        why = error.message();
    closePrivateFolder(opened);
    if (name.empty())
        return {};
    endResumedKeptGame(); // kept anew: the older kept file goes
    return path + "/" + name;
}

void endResumedKeptGame()
{
    if (resumed.claim < 0)
        return;
    removeClaimedFile(resumed.folder, resumed.name, resumed.claim); // best effort: it is offered again otherwise
    closePrivateFolder(resumed.folder);
    resumed = Resumed{};
}

bool offerKeptGames()
{
    PrivateFolder folder = openKeptGamesFolder();
    std::vector<KeptGame> kept = keptGames(folder);
    std::erase_if(kept, [](const KeptGame& one) { return one.taken; }); // another run's now
    bool resumedOne = false;
    for (std::size_t i = 0; i < kept.size() && !resumedOne; ++i) {
        if (i == offeredOneByOne) {
            clearScreen();
            write("There are ");
            writeNumber(static_cast<std::int64_t>(kept.size() - i));
            write(" more kept games, ");
            writeNumber(static_cast<std::int64_t>(kept.size()));
            writeLine(" in all.");
            endLine();
            if (ask("See them one by one? y/n : ", yesOrNo) != 'Y')
                break;
        }
        resumedOne = offer(folder, kept[i], i + 1, kept.size());
    }
    closePrivateFolder(folder);
    return resumedOne;
}

ResumeOutcome resumeNewestKeptGame()
{
    PrivateFolder folder = openKeptGamesFolder();
    ResumeOutcome outcome = ResumeOutcome::NothingKept;
    for (const KeptGame& kept : keptGames(folder)) {
        std::error_code why; // passed over, as a kept game that never loaded is
        const Resuming resuming = kept.taken ? Resuming::Taken : resume(folder, kept, why);
        if (resuming == Resuming::Resumed)
            return ResumeOutcome::Resumed;
        if (resuming == Resuming::Taken)
            outcome = ResumeOutcome::PlayedElsewhere;
    }
    closePrivateFolder(folder);
    return outcome;
}
