/*
 * Writes a game down as text while it is played, and feeds such a text back in place of the
 * player. When recording, typed lines arrive through noteLine and file results through
 * fromOutside, and both are appended by one write function. When replaying, replayedLine and
 * fromOutside take their answers from the parsed entries through a single position in the record.
 * So the game must ask for its inputs in the order it did when recorded, and nextEntry ends the
 * program when it does not. All of this shares the one replay object, which a start function fills
 * before the game reads its first line.
 */
#include "core/Replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "core/Console.h"
#include "core/EscapedText.h"
#include "core/Random.h"
#include "core/ShareLink.h"
#include "menu/SavedGame.h"
#include "platform/Platform.h"

#ifndef OMBRIX_VERSION
#error "OMBRIX_VERSION comes from the CMake project"
#endif

namespace {

// The whole line must match for a record to be read, while the prefix alone tells a record from
// other files. A record of another format therefore gets a refusal of its own.
constexpr std::string_view formatLine = "ombrix record 1";
constexpr std::string_view formatPrefix = "ombrix record ";
constexpr std::string_view gameLine = "game " OMBRIX_VERSION;
constexpr std::int64_t longestPause = 2000; // ms

struct KindName {
    RecordKind kind;
    std::string_view name;
    // When false the entry is its bare name: recordEntryText drops the text and readEntry refuses
    // words after the name.
    bool hasText;
};
// The order of RecordKind.
constexpr std::array<KindName, 7> kindNames{{
    {RecordKind::Line, "line", true},
    {RecordKind::Load, "load", true},
    {RecordKind::LoadFailed, "load-failed", true},
    {RecordKind::Save, "save", false},
    {RecordKind::SaveFailed, "save-failed", true},
    {RecordKind::Resume, "resume", true},
    {RecordKind::ResumeFailed, "resume-failed", false},
}};
// nameOf uses the kind's value as an index, so an entry out of place would write the wrong name.
// The range is tested first, so that a kind beyond the table fails the assertion instead of
// indexing past the end.
static_assert(std::ranges::all_of(kindNames, [](const KindName& k) {
    return static_cast<std::size_t>(k.kind) < kindNames.size() &&
           kindNames[static_cast<std::size_t>(k.kind)].name == k.name;
}));

const KindName& nameOf(RecordKind kind) { return kindNames[static_cast<std::size_t>(kind)]; }

// The number must fill the whole text: "1520" gives 1520, while an empty text, "12x", "-1" and a
// value too large for Number give nothing. The sign is tested here because std::from_chars accepts
// a minus for signed types.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || text.front() == '+' || result.ec != std::errc{} || result.ptr != end)
        return std::nullopt;
    return value;
}

// The record's lines, each without its LF; a last line without one is cut short, and nothing.
std::vector<std::string_view> linesOf(std::string_view text, bool& cutShort)
{
    // These views point into the caller's text, which must outlive them; readRecordEntry copies
    // what it keeps.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            cutShort = true;
            return lines;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string lineProblem(std::size_t number, std::string_view what)
{
    return "line " + std::to_string(number) + ": " + std::string(what);
}

// One entry line; empty on success, else why not.
std::string readEntry(std::string_view line, std::int64_t& lastMillis, RecordEntry& entry)
{
    // Without a space, find gives npos and the substr below takes the whole line as the name.
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const auto* known =
        std::find_if(kindNames.begin(), kindNames.end(), [name](const KindName& k) { return k.name == name; });
    if (known == kindNames.end())
        return "not a record entry";
    entry.kind = known->kind;
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (!known->hasText)
        return space == std::string_view::npos ? std::string() : "unexpected words after " + std::string(name);
    // Only a missing space is refused here. A name followed by a space and nothing else goes on
    // with an empty text.
    if (space == std::string_view::npos)
        return "nothing after " + std::string(name);
    if (entry.kind == RecordKind::Line) {
        const std::size_t timeEnd = rest.find(' ');
        const std::optional<std::int64_t> millis = wholeNumber<std::int64_t>(rest.substr(0, timeEnd));
        // Equal times pass, earlier ones do not. The test for a second space also keeps
        // remove_prefix below within the text: "1520 e" leaves "e", and "1520" alone is refused.
        if (!millis || timeEnd == std::string_view::npos || *millis < lastMillis)
            return "a line without its time, or before the line ahead of it";
        entry.millis = lastMillis = *millis;
        rest.remove_prefix(timeEnd + 1);
    }
    // The size limits below count the unescaped bytes, so \x07 takes four characters in the record
    // but counts as one.
    std::optional<std::string> bytes = unescapedText(rest);
    if (!bytes)
        return "a malformed escape or a bare control character";
    // No game reads a longer line, nor loads or resumes a larger saved game.
    if (entry.kind == RecordKind::Line && bytes->size() > longestLine)
        return "a line longer than a game reads (" + std::to_string(longestLine) + " bytes)";
    if ((entry.kind == RecordKind::Load || entry.kind == RecordKind::Resume) && bytes->size() > largestSavedGame)
        return "a saved game larger than a game loads (" + std::to_string(largestSavedGame) + " bytes)";
    entry.text = *std::move(bytes);
    return {};
}

// The running record or replay.
struct Replay {
    bool recording = false;
    bool replaying = false;
    std::string file;                            // the record's name, as given
    std::chrono::steady_clock::time_point start; // when recording began
    bool writeFailed = false;                    // told once, then no more is written
    Record record;                               // what is replayed
    std::size_t next = 0;                        // its entry to come
    std::int64_t lastMillis = 0;                 // the time of the last line replayed
    std::int32_t speed = 1000;                   // thousandths of the recorded pace
    // A record still being written (startFollowing): waits for its next entries.
    void (*more)(std::vector<RecordEntry>&) = nullptr;
};
// Only nextEntry moves next forward, so typed lines and outside results are used up in one common
// order.
Replay replay;

// After a first failure every later entry is dropped: with one missing in between, the rest would
// no longer match what the game asks for.
void write(const RecordEntry& entry)
{
    if (replay.writeFailed)
        return;
    if (const std::error_code error = appendToRecordFile(recordEntryText(entry))) {
        replay.writeFailed = true;
        sayOnStandardError("ombrix: the record " + visibleText(replay.file) + " could not be written on (" +
                           visibleText(error.message()) + "): it holds the game up to there\n");
        endWithFailure();
    }
}

void noteLine(const std::string& line)
{
    // A steady clock does not go back when the system time is set, so the times never fall, which
    // readEntry requires of them.
    const auto since = std::chrono::steady_clock::now() - replay.start;
    write({RecordKind::Line, std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), line});
}

// The record's next entry, which must be one of these two kinds.
const RecordEntry& nextEntry(RecordKind done, RecordKind failed, std::string_view what)
{
    if (replay.next == replay.record.entries.size() && replay.more != nullptr)
        replay.more(replay.record.entries);
    // refuseReplay does not return, so the index below stays inside the entries.
    if (replay.next == replay.record.entries.size())
        refuseReplay("the record ends where the game " + std::string(what));
    // Taken only after more has run, since adding entries may move the vector's contents. For the
    // same reason the reference must not be held past the next call of more.
    const RecordEntry& entry = replay.record.entries[replay.next];
    if (entry.kind != done && entry.kind != failed)
        refuseReplay("the record does not follow the game, which " + std::string(what) + " at line " +
                     std::to_string(replay.next + 4) + " of the record");
    ++replay.next;
    return entry;
}

std::optional<std::string> replayedLine()
{
    if (replay.next == replay.record.entries.size() && replay.more != nullptr)
        replay.more(replay.record.entries);
    // A record may end before its game does: the reader then gets no line. The same end met in
    // fromOutside is refused, by nextEntry.
    if (replay.next == replay.record.entries.size())
        return std::nullopt;
    // A line has no failed form, so both kinds are the same; any other entry here means that the
    // game has left the record.
    const RecordEntry& entry = nextEntry(RecordKind::Line, RecordKind::Line, "reads a line");
    if (replay.speed > 0) {
        // A gap longer than the longest pause at the greatest speed is that pause, whatever its
        // length: the product below cannot overflow.
        constexpr std::int64_t longestGap = longestPause * 1000;
        const std::int64_t gap = std::min(entry.millis - replay.lastMillis, longestGap);
        // A gap of 1520 ms lasts 1520 ms at speed 1000 and 380 ms at 4000; at 500 it would be 3040
        // ms and is cut to 2000.
        const std::int64_t pause = std::min(gap * 1000 / replay.speed, longestPause);
        pauseFor(static_cast<std::int32_t>(std::max<std::int64_t>(pause, 0)));
    }
    replay.lastMillis = entry.millis;
    return entry.text;
}

} // namespace

RecordReading readRecord(std::string_view text)
{
    bool cutShort = false;
    const std::vector<std::string_view> lines = linesOf(text, cutShort);
    // Tested before the missing line end, so that some other file is not called a damaged record.
    // Together the two tests ensure that lines[0] exists below: the text is not empty and its
    // first line is ended.
    if (!text.starts_with(formatPrefix))
        return {std::nullopt, "not an ombrix record"};
    if (cutShort)
        return {std::nullopt, "cut short: line " + std::to_string(lines.size() + 1) + " has no line end"};
    if (lines[0] != formatLine)
        return {std::nullopt, "a record of another format (" + visibleText(lines[0]) + "; this ombrix reads " +
                                  std::string(formatLine) + ")"};
    if (lines.size() < 3)
        return {std::nullopt, "cut short before its seed"};
    if (lines[1] != gameLine)
        return {std::nullopt,
                "not made by this game (" + visibleText(lines[1]) + "; this is " + std::string(gameLine) + ")"};
    Record record;
    // Read as unsigned 64-bit, since a seed may be anything up to 2^64 - 1.
    const std::optional<std::uint64_t> seed =
        lines[2].starts_with("seed ") ? wholeNumber<std::uint64_t>(lines[2].substr(5)) : std::nullopt;
    if (!seed)
        return {std::nullopt, lineProblem(3, "not the seed")};
    record.seed = *seed;
    std::int64_t lastMillis = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        RecordEntry entry;
        if (std::string problem = readRecordEntry(lines[i], i + 1, lastMillis, entry); !problem.empty())
            return {std::nullopt, std::move(problem)};
        record.entries.push_back(std::move(entry));
    }
    return {std::move(record), {}};
}

std::string readRecordEntry(std::string_view line, std::size_t number, std::int64_t& lastMillis, RecordEntry& entry)
{
    if (const std::string problem = readEntry(line, lastMillis, entry); !problem.empty())
        return lineProblem(number, problem);
    const bool resume = entry.kind == RecordKind::Resume || entry.kind == RecordKind::ResumeFailed;
    if (resume != (number == 4 && resume)) // a game starts from a kept one at its start only
        return lineProblem(number, "a resumed game after the start");
    return {};
}

std::string recordHeader(std::uint64_t seed)
{
    // readRecord compares these lines exactly and in this order, so the two must change together.
    return std::string(formatLine) + "\n" + std::string(gameLine) + "\nseed " + std::to_string(seed) + "\n";
}

std::string recordEntryText(const RecordEntry& entry)
{
    const KindName& kind = nameOf(entry.kind);
    std::string text(kind.name);
    if (entry.kind == RecordKind::Line)
        text.append(" ").append(std::to_string(entry.millis));
    if (kind.hasText) {
        text += ' ';
        text += escapedText(entry.text);
    }
    text += '\n';
    return text;
}

std::string startRecording(const std::string& file, std::uint64_t seed)
{
    replay.start = std::chrono::steady_clock::now();
    const FileOutcome outcome = createRecordFile(file, formatPrefix, recordHeader(seed));
    if (outcome.error)
        return outcome.error.message();
    if (outcome.notRegular)
        return "not a regular file";
    if (outcome.otherKind)
        return "not a record (it does not begin with \"" + std::string(formatPrefix) + "\"), so it is left as it is";
    if (outcome.recording)
        return "another game is being recorded into it";
    // Set only once every refusal is behind, so after a failed start recording() stays false and
    // no lines are noted.
    replay.file = file;
    replay.recording = true;
    noteLinesRead(noteLine);
    return {};
}

bool recording() { return replay.recording; }

namespace {

#ifndef __EMSCRIPTEN__ // the page reads its links itself (web/share.js), without zlib
// A name that no file has (a link's slashes and '#' name no file the system finds, or one too
// long) is read as a shared game's link when it looks like one; an existing file never is.
bool sharedLinkInstead(const std::string& file, const FileOutcome& outcome)
{
    const std::error_code error = outcome.error;
    return (error == std::errc::no_such_file_or_directory || error == std::errc::filename_too_long ||
            error == std::errc::not_a_directory || error == std::errc::invalid_argument) &&
           looksLikeShareLink(file);
}
#endif

std::string startReplayOf(const std::string& file, RecordReading reading, std::int32_t speedThousandths)
{
    if (!reading.record)
        return reading.refusal;
    replay.file = file;
    replay.record = *std::move(reading.record);
    replay.speed = speedThousandths;
    replay.replaying = true;
    // This has to come before the game's first draw, or the maze would differ from the recorded
    // one.
    seedRandom(replay.record.seed);
    takeLinesFrom(replayedLine);
    return {};
}

} // namespace

std::string startReplay(const std::string& file, std::int32_t speedThousandths)
{
    std::string bytes;
    const FileOutcome outcome = readRegularFile(file, largestRecord, bytes);
#ifndef __EMSCRIPTEN__
    // Asked before the error is reported, because a link gets here as a file that could not be
    // opened.
    if (sharedLinkInstead(file, outcome))
        return startReplayOf(file, readShareLink(file), speedThousandths);
#endif
    if (outcome.error)
        return outcome.error.message();
    if (outcome.notRegular)
        return "not a regular file";
    if (outcome.tooLarge)
        return "too large for a record (over " + std::to_string(largestRecord) + " bytes)";
    return startReplayOf(file, readRecord(bytes), speedThousandths);
}

bool replaying() { return replay.replaying; }

// The record comes already read, so there is no refusal to return. It may have no entries yet, as
// more is called when they run out.
void startFollowing(const std::string& file, Record record, void (*more)(std::vector<RecordEntry>&))
{
    replay.file = file;
    replay.record = std::move(record);
    replay.speed = 0; // each entry is shown as soon as it is there: the player's own pace
    replay.more = more;
    replay.replaying = true;
    seedRandom(replay.record.seed);
    takeLinesFrom(replayedLine);
}

bool replayResumes()
{
    // Looking at the first entry is enough, since readRecordEntry admits a resume nowhere else.
    // The answer does not depend on how far the replay has come.
    return !replay.record.entries.empty() && (replay.record.entries.front().kind == RecordKind::Resume ||
                                              replay.record.entries.front().kind == RecordKind::ResumeFailed);
}

OutsideResult fromOutside(Outside what, const std::function<OutsideResult()>& fetch)
{
    // Both tables are indexed by the value of Outside and must keep its order.
    constexpr std::array<std::array<RecordKind, 2>, 3> kinds{{
        {RecordKind::Load, RecordKind::LoadFailed},
        {RecordKind::Save, RecordKind::SaveFailed},
        {RecordKind::Resume, RecordKind::ResumeFailed},
    }};
    constexpr std::array<std::string_view, 3> doing{"loads a game", "saves a game", "resumes a kept game"};
    const auto& [done, failed] = kinds[static_cast<std::size_t>(what)];
    if (replay.replaying) {
        const RecordEntry& entry = nextEntry(done, failed, doing[static_cast<std::size_t>(what)]);
        return {entry.kind == done, entry.text};
    }
    OutsideResult result = fetch();
    // The entry is written before the game gets the result. Its time of 0 does not reach the file,
    // as recordEntryText writes a time for lines only.
    if (replay.recording)
        write({result.done ? done : failed, 0, what == Outside::Save && result.done ? std::string() : result.text});
    return result;
}

void refuseReplay(std::string_view problem)
{
    // The terminal is given back first, so that the message appears on the player's ordinary
    // screen.
    restoreTerminal();
    writeStandardError(std::string(replay.more != nullptr ? "ombrix: cannot watch " : "ombrix: cannot replay ") +
                       visibleText(replay.file) + ": " + std::string(problem) + "\n");
    // std::exit does not unwind the callers, so the handlers in playToTheEnd do not run and status
    // 2 stands.
    std::exit(endProgram(2));
}
