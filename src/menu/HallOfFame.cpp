#include "menu/HallOfFame.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "core/Console.h"
#include "core/EscapedText.h"
#include "core/GameState.h"
#include "core/Replay.h"
#include "platform/Platform.h"
#include "world/ItemCatalogue.h"

namespace {

constexpr std::string_view formatName = "ombrix hall of fame ";
constexpr int formatVersion = 1;
constexpr std::string_view formatLine = "ombrix hall of fame 1";
constexpr std::string_view hallName = "hall-of-fame.txt";
constexpr std::string_view lockName = "hall-of-fame.lock";
// The longest wait for a lock another program holds; then the game ends without its entry.
constexpr std::int32_t lockPatienceMs = 5000;

// The whole text must be one decimal number that fits the type: "12x", "+5", an empty word and a
// value out of range all give nullopt. A leading minus is accepted, as a score may be below zero.
template <typename Number>
std::optional<Number> numberOf(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '+' || result.ec != std::errc{} || result.ptr != end)
        return std::nullopt;
    return value;
}

// The next word of a line, up to a blank.
std::string_view takeWord(std::string_view& line)
{
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // Drops the blank too, so two blanks in a row give an empty word next time, which numberOf
    // refuses. After the last word the line is left empty.
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return word;
}

// Takes the words strictly in the order hallText writes them, as each takeWord moves the line on.
// A missing word comes out empty and fails as a number, so one check after all the reading is
// enough.
std::optional<HallEntry> readEntry(std::string_view line)
{
    HallEntry entry;
    const std::string_view ended = takeWord(line);
    if (ended != "won" && ended != "killed")
        return std::nullopt;
    entry.won = ended == "won";
    const auto score = numberOf<std::int64_t>(takeWord(line));
    // Keys, life, x and y, in this order; the indexes below depend on it.
    std::array<std::optional<std::int32_t>, 4> small{};
    for (auto& value : small)
        value = numberOf<std::int32_t>(takeWord(line));
    const auto when = numberOf<std::int64_t>(takeWord(line));
    // The name is all that remains after seven words, so blanks in it do not end it.
    std::optional<std::string> name = unescapedText(line);
    if (!score || !when || !name || std::ranges::any_of(small, [](const auto& v) { return !v.has_value(); }))
        return std::nullopt;
    entry.score = *score;
    entry.keys = *small[0];
    entry.life = *small[1];
    entry.x = *small[2];
    entry.y = *small[3];
    entry.when = *when;
    entry.name = *std::move(name);
    return entry;
}

// A strict order, as std::upper_bound needs: two games equal in all three respects rank before
// neither. Any win goes before any death, so a win with 10 points beats a death with 5,000.
bool ranksBefore(const HallEntry& a, const HallEntry& b)
{
    if (a.won != b.won)
        return a.won;
    if (a.score != b.score)
        return a.score > b.score;
    return a.when < b.when;
}

// 1,250 and -1,250.
std::string withCommas(std::int64_t value)
{
    // Negated as an unsigned number, because the lowest std::int64_t has no positive counterpart
    // and negating it directly would overflow.
    const std::string digits =
        std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
    std::string text(value < 0 ? 1 : 0, '-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits is still to come: in 1250 at i = 1, with 4
        // - 1 = 3 left. The test on i keeps 250 from becoming ",250".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string ordinal(std::size_t rank)
{
    // The last two digits are looked at first, since 11, 12 and 13 take "th" although they end in
    // 1, 2 and 3: 21st, but 11th and 111th.
    const std::size_t tens = rank % 100;
    const std::size_t ones = rank % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return std::to_string(rank) + suffix;
}

std::string digits(int value, std::size_t width)
{
    std::string text = std::to_string(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

// "2025-12-17 14:40", always as wide; nothing for a year a calendar of four digits cannot show.
std::optional<std::string> dateOf(std::int64_t when)
{
    const std::optional<LocalTime> local = localTime(when);
    if (!local || local->year < 0 || local->year > 9999)
        return std::nullopt;
    const LocalTime& at = *local;
    return digits(at.year, 4) + "-" + digits(at.month, 2) + "-" + digits(at.day, 2) + " " + digits(at.hour, 2) + ":" +
           digits(at.minute, 2);
}

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The player's folder for the hall, held open: the kept games' own.
struct HallFolder {
    std::string path; // for what is said of it
    // Closed by the destructor; copying is deleted because two owners would close the same folder
    // twice.
    PrivateFolder held;
    HallFolder() = default;
    HallFolder(const HallFolder&) = delete;
    HallFolder& operator=(const HallFolder&) = delete;
    ~HallFolder() { closePrivateFolder(held); }
    [[nodiscard]] std::string named(std::string_view name) const { return path + "/" + std::string(name); }
};

// What the folder's hall holds, read under its lock.
enum class HallState {
    Read,         // its games (none when there is no hall yet)
    Unreadable,   // the system could not read it: left as it is
    OtherVersion, // a hall of another version of ombrix: left as it is
    Damaged,      // no hall of fame: set aside by a game that enters it
};
struct HallFound {
    HallState state = HallState::Read;
    std::vector<HallEntry> entries;
    std::string why; // for the other states, in words from outside
};

HallFound readHallFile(const HallFolder& folder)
{
    std::string bytes;
    const FileOutcome outcome = readPrivateFile(folder.held, std::string(hallName), largestHall, bytes);
    if (outcome.error == std::errc::no_such_file_or_directory)
        return {};
    if (outcome.notRegular)
        return {HallState::Damaged, {}, "not a regular file"};
    if (outcome.tooLarge)
        return {HallState::Damaged, {}, "too large"};
    if (outcome.error)
        return {HallState::Unreadable, {}, outcome.error.message()};
    if (outcome.taken)
        return {HallState::Unreadable, {}, "another program holds it"};
    HallReading reading = readHall(bytes);
    if (reading.entries)
        return {HallState::Read, *std::move(reading.entries), {}};
    return {reading.otherVersion ? HallState::OtherVersion : HallState::Damaged, {}, std::move(reading.refusal)};
}

// Why a hall that is there cannot be shown or entered, after "cannot be read: ".
std::string unreadableWords(const HallFound& found)
{
    switch (found.state) {
    case HallState::Read:
    case HallState::Unreadable: break;
    case HallState::OtherVersion: return "it is " + found.why;
    case HallState::Damaged: return "it is damaged (" + found.why + ")";
    }
    return found.why;
}

// Why the hall's lock could not be taken, in words.
std::string lockRefusal(const HallFolder& folder, std::error_code error)
{
    if (error == std::errc::timed_out)
        return "it is locked by another program (" + visibleText(folder.named(lockName)) + ")";
    return "its lock " + visibleText(folder.named(lockName)) + " could not be taken: " + visibleText(error.message());
}

// A damaged hall is renamed aside (never emptied) with a word on standard error; its games are
// then gone from the hall.
void setAside(const HallFolder& folder, const std::string& why)
{
    const std::string aside = std::string(hallName) + ".damaged-" + std::to_string(now());
    const std::error_code error = renamePrivateFile(folder.held, hallName, aside);
    sayOnStandardError(
        "ombrix: the hall of fame " + visibleText(folder.named(hallName)) + " is damaged (" + visibleText(why) +
        (error ? "); it could not be set aside: " + visibleText(error.message()) + "\n"
               : "); it is set aside as " + visibleText(folder.named(aside)) + " and a new one begun\n"));
}

// Opens the folder, made when `forWriting`, when it is the player's own; otherwise it is not
// held, with a word on standard error (none for a folder that is not there to be read). False
// when a word was said.
bool openHallFolder(HallFolder& folder, bool forWriting)
{
    folder.path = keptGamesFolder();
    if (folder.path.empty()) {
        if (forWriting)
            sayOnStandardError(
                "ombrix: no folder for the hall of fame (neither XDG_STATE_HOME nor HOME names one from /)\n");
        return !forWriting;
    }
    folder.held = openPrivateFolder(folder.path, forWriting);
    if (folder.held.trust != FolderTrust::Private)
        sayOnStandardError("ombrix: the hall of fame is not used: " + visibleText(folder.path) +
                           (folder.held.trust == FolderTrust::NotOwned ? " belongs to another user\n"
                                                                       : " may be written by others\n"));
    else if (folder.held.error && (forWriting || folder.held.error != std::errc::no_such_file_or_directory))
        sayOnStandardError("ombrix: the hall of fame's folder " + visibleText(folder.path) +
                           " could not be opened: " + visibleText(folder.held.error.message()) + "\n");
    else
        return true;
    return false;
}

} // namespace

HallEntry finishedGame()
{
    HallEntry entry;
    entry.won = game.life > 0;
    entry.score = score();
    entry.keys = game.keys;
    entry.life = game.life;
    entry.x = game.x;
    entry.y = game.y;
    entry.when = now();
    entry.name = game.playerName;
    return entry;
}

std::string placingWords(std::int64_t points, std::size_t rank, std::size_t count)
{
    if (rank == 0)
        return "Your score of " + withCommas(points) + " is not among the " + std::to_string(count) +
               " best in the hall of fame";
    return "Your score of " + withCommas(points) + " is " + ordinal(rank) + " of " + std::to_string(count) +
           " in the hall of fame";
}

namespace {

std::string endedText(const HallEntry& entry)
{
    if (entry.won)
        return "won";
    return "killed in (" + std::to_string(entry.x) + "," + std::to_string(entry.y) + ")";
}

// Text wider than the column is returned whole, not cut. The comparison comes first because the
// unsigned subtraction would wrap round to a huge width.
std::string padLeft(const std::string& text, std::size_t width)
{
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// A column of numbers `width` wide, right-aligned, with a blank before it however wide they are.
std::string numberColumn(const std::string& text, std::size_t width) { return " " + padLeft(text, width - 1); }

// Names last, so that the columns stay aligned whatever their widths.
void showTable(const std::vector<HallEntry>& entries)
{
    write("Hall of fame: the best " + std::to_string(std::min(entries.size(), shownEntries)) + " of " +
          std::to_string(entries.size()) + " games\n\n");
    write("Rank      Score  Keys  Life  Date              Ended            Name\n");
    for (const auto& [rank, points, keys, life, date, ended, name] : shownRows(entries)) {
        write(padLeft(rank, 4) + numberColumn(points, 11) + numberColumn(keys, 6) + numberColumn(life, 6) + "  " +
              padRight(date, 16) + "  " + padRight(ended, 16) + " ");
        writeTyped(name);
        write("\n");
    }
}

void showInWords(const std::vector<HallEntry>& entries)
{
    write("The hall of fame holds " + std::to_string(entries.size()) + (entries.size() == 1 ? " game" : " games") +
          "; the best " + std::to_string(std::min(entries.size(), shownEntries)) + " follow.\n");
    for (std::size_t i = 0; i < entries.size() && i < shownEntries; ++i) {
        const HallEntry& entry = entries[i];
        write(ordinal(i + 1) + ": ");
        writeTyped(entry.name.empty() ? std::string("no name") : visibleText(entry.name));
        write(std::string(entry.won ? ", won"
                                    : ", killed in room " + std::to_string(entry.x) + " " + std::to_string(entry.y)) +
              ", with a score of " + withCommas(entry.score) + ", " + std::to_string(entry.keys) +
              (entry.keys == 1 ? " key and " : " keys and ") + std::to_string(entry.life) + " life, on " +
              dateOf(entry.when).value_or("an unknown date") + ".\n");
    }
}

} // namespace

std::vector<std::array<std::string, 7>> shownRows(const std::vector<HallEntry>& entries)
{
    std::vector<std::array<std::string, 7>> rows;
    for (std::size_t i = 0; i < entries.size() && i < shownEntries; ++i) {
        const HallEntry& entry = entries[i];
        rows.push_back({std::to_string(i + 1), withCommas(entry.score), std::to_string(entry.keys),
                        std::to_string(entry.life), dateOf(entry.when).value_or("unknown date"), endedText(entry),
                        visibleText(entry.name)});
    }
    return rows;
}

HallReading readHall(std::string_view text)
{
    if (!text.starts_with(formatLine) || text.substr(formatLine.size(), 1) != "\n") {
        if (text.starts_with(formatLine) && text.substr(formatLine.size(), 2) == "\r\n")
            return {std::nullopt, "its lines end in CR LF, not LF"};
        const std::string_view first = text.substr(0, text.find('\n'));
        const std::optional<int> version =
            first.starts_with(formatName) ? numberOf<int>(first.substr(formatName.size())) : std::nullopt;
        if (version && *version != formatVersion)
            return {std::nullopt, "of another version of ombrix (" + std::string(first) + ")", true};
        return {std::nullopt, "not a hall of fame of this ombrix"};
    }
    text.remove_prefix(formatLine.size() + 1);
    std::vector<HallEntry> entries;
    for (std::size_t number = 2; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return {std::nullopt, "cut short in line " + std::to_string(number)};
        std::optional<HallEntry> entry = readEntry(text.substr(0, end));
        if (!entry)
            return {std::nullopt, "line " + std::to_string(number) + " is no game"};
        if (entries.size() == hallSize)
            return {std::nullopt, "more than " + std::to_string(hallSize) + " games"};
        if (!entries.empty() && ranksBefore(*entry, entries.back()))
            return {std::nullopt, "line " + std::to_string(number) + " is out of order"};
        entries.push_back(*std::move(entry));
        text.remove_prefix(end + 1);
    }
    return {std::move(entries), {}};
}

std::string hallText(const std::vector<HallEntry>& entries)
{
    std::string text(formatLine);
    text += '\n';
    for (const HallEntry& entry : entries) {
        text.append(entry.won ? "won " : "killed ").append(std::to_string(entry.score));
        // The order here is the one readEntry expects. The smaller numbers are widened because the
        // braces need a single type.
        for (const std::int64_t value : {std::int64_t{entry.keys}, std::int64_t{entry.life}, std::int64_t{entry.x},
                                         std::int64_t{entry.y}, entry.when})
            text.append(" ").append(std::to_string(value));
        text.append(" ").append(escapedText(entry.name)).append("\n");
    }
    return text;
}

std::size_t placeEntry(std::vector<HallEntry>& entries, HallEntry entry)
{
    // After every game that ranks the same: a tie goes to the game already there.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry, ranksBefore);
    // Worked out before the insertion, which may move the vector's memory and leave `at` invalid.
    const auto rank = static_cast<std::size_t>(at - entries.begin()) + 1;
    entries.insert(at, std::move(entry));
    // At most one game is over, and it is the last. With 100 games held and a new one worse than
    // all, the rank is 101, the new game itself is dropped and 0 is returned.
    if (entries.size() > hallSize)
        entries.resize(hallSize);
    return rank > hallSize ? 0 : rank;
}

void enterHallOfFame(std::string_view scoresCommand)
{
    if (replaying() || !standardInputIsTerminal())
        return;
    HallFolder folder;
    if (!openHallFolder(folder, true))
        return;
    const HallEntry entry = finishedGame();
    const std::string notEntered = "ombrix: your game could not be entered in the hall of fame: ";
    if (const std::error_code error = lockPrivateFile(folder.held, lockName, lockPatienceMs)) {
        if (error == std::errc::not_supported) // a system that keeps no hall in files
            return;
        if (stopSignal() != 0) // ends the program now, as at any other wait
            throw StopRequested{stopSignal()};
        sayOnStandardError(notEntered + lockRefusal(folder, error) + "\n");
        return;
    }
    HallFound found = readHallFile(folder);
    if (found.state == HallState::Unreadable || found.state == HallState::OtherVersion) {
        unlockFile();
        sayOnStandardError(notEntered + visibleText(folder.named(hallName)) +
                           " cannot be read: " + visibleText(unreadableWords(found)) + "; it is left as it is\n");
        return;
    }
    if (found.state == HallState::Damaged)
        setAside(folder, found.why);
    std::vector<HallEntry>& entries = found.entries;
    const std::size_t rank = placeEntry(entries, entry);
    const std::error_code error = replacePrivateFile(folder.held, hallName, hallText(entries));
    unlockFile();
    if (error) {
        sayOnStandardError(notEntered + visibleText(error.message()) + "\n");
        return;
    }
    if (standardOutputIsTerminal()) // a piped session's bytes stay as they are
        writeLine(placingWords(entry.score, rank, entries.size()) + ": " + std::string(scoresCommand));
}

namespace {

// The hall for --scores, never changed: its games, or false with one line on standard error.
bool hallToShow(std::vector<HallEntry>& entries)
{
    HallFolder folder;
    if (!openHallFolder(folder, false))
        return false;
    const std::vector<std::string> names = privateFolderEntries(folder.held);
    const auto holds = [&names](std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Nothing is made in the folder by reading the hall: the lock only when there is a hall.
    if (folder.held.handle == -1 || !holds(hallName))
        return true;
    const std::string cannotRead =
        "ombrix: the hall of fame " + visibleText(folder.named(hallName)) + " cannot be read: ";
    if (const std::error_code error = lockPrivateFile(folder.held, lockName, lockPatienceMs)) {
        // A folder no one may write in (read-only, no lock made yet) holds a hall no one can
        // replace: it is read as it is.
        const bool readOnly =
            !holds(lockName) && (error == std::errc::permission_denied || error == std::errc::read_only_file_system);
        if (!readOnly) {
            sayOnStandardError(cannotRead + lockRefusal(folder, error) + "\n");
            return false;
        }
    }
    HallFound found = readHallFile(folder);
    unlockFile();
    if (found.state != HallState::Read) {
        sayOnStandardError(cannotRead + visibleText(unreadableWords(found)) + "\n");
        return false;
    }
    entries = std::move(found.entries);
    return true;
}

} // namespace

int showHallOfFame()
{
    std::vector<HallEntry> entries;
    if (!hallToShow(entries))
        return 1;
    try {
        if (entries.empty())
            write("The hall of fame is empty: no game has been won or lost at a terminal yet.\n");
        else if (plainText())
            showInWords(entries);
        else
            showTable(entries);
        flushOutput();
        return 0;
    } catch (const OutputFailed& failure) {
        if (failure.error == std::errc::broken_pipe) // the reader has all it wanted (`| head -1`)
            return 0;
        sayOnStandardError("ombrix: cannot write to standard output: " + failure.reason + "\n");
        return 1;
    }
}
