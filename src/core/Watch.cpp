#include "core/Watch.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Console.h"
#include "core/Game.h"
#include "core/Replay.h"
#include "platform/Platform.h"

namespace {

constexpr std::int32_t lookEvery = 80; // ms between two looks at the file
// How long a record with nothing but its header is given to show whether its game was resumed:
// a resumed game writes that at its start, before anything is shown.
constexpr auto resumeShowsWithin = std::chrono::milliseconds(1500);

struct Followed {
    std::string file;
    std::intptr_t handle = -1;
    std::string pending;      // read, not yet a whole line
    std::size_t consumed = 0; // the bytes before it, taken as whole lines
    std::size_t lines = 0;    // those lines
    std::int64_t lastMillis = 0;
};
Followed followed;

// A file that is no record, or a record that is damaged: the terminal given back, one line, status 2.
[[noreturn]] void refuse(std::string_view why)
{
    restoreTerminal();
    writeStandardError("ombrix: cannot watch " + visibleText(followed.file) + ": " + visibleText(why) + "\n");
    std::exit(endProgram(2));
}

std::string refusalOf(const FileOutcome& outcome)
{
    if (outcome.error == std::errc::not_supported)
        return "not supported on this system";
    if (outcome.error)
        return outcome.error.message();
    if (outcome.notRegular)
        return "not a regular file";
    if (outcome.shrunk)
        return "cut short while it was watched";
    return "too large for a record (over " + std::to_string(largestRecord) + " bytes)";
}

[[noreturn]] void endByStopSignal()
{
    restoreTerminal();
    std::exit(endProgram(0)); // which ends the program as the signal would
}

// Reads what was written since, and adds its whole lines to `entries`; a partial last line waits.
void takeWholeLines(std::vector<RecordEntry>& entries)
{
    const FileOutcome outcome = readMoreOfFile(followed.handle, largestRecord - followed.consumed, followed.pending);
    if (outcome.failed())
        refuse(refusalOf(outcome));
    std::size_t start = 0;
    for (std::size_t end = 0; (end = followed.pending.find('\n', start)) != std::string::npos; start = end + 1) {
        RecordEntry entry;
        const std::string_view line = std::string_view(followed.pending).substr(start, end - start);
        if (const std::string problem = readRecordEntry(line, ++followed.lines, followed.lastMillis, entry);
            !problem.empty())
            refuse(problem);
        entries.push_back(std::move(entry));
    }
    followed.consumed += start;
    followed.pending.erase(0, start);
}

// The replay's entries ran out: waits for the next ones. The recording game lets its lock go
// only once all it wrote is in the file, so a last look after that takes all there is.
void waitForMore(std::vector<RecordEntry>& entries)
{
    const std::size_t before = entries.size();
    flushOutput();
    for (;;) {
        takeWholeLines(entries);
        if (entries.size() > before)
            return;
        if (!fileStillRecorded(followed.handle)) {
            takeWholeLines(entries);
            if (entries.size() > before)
                return;
            if (!followed.pending.empty())
                refuse("cut short: line " + std::to_string(followed.lines + 1) + " has no line end");
            sayOnStandardError("ombrix: the game recorded in " + visibleText(followed.file) +
                               " stopped before its end\n");
            endWithFailure();
            endAtEndOfInput();
        }
        pauseFor(lookEvery);
        if (const int signal = stopSignal())
            throw StopRequested{signal};
    }
}

// Until a file has the name. A game locks its record and writes its header before the record
// takes the name, so the file found is a game's record being written, or one finished (its game
// is then shown to its end at once), or no record at all, which the reading refuses.
std::intptr_t waitForRecord()
{
    bool announced = false;
    for (;;) {
        std::intptr_t handle = -1;
        const FileOutcome outcome = openFollowedFile(followed.file, handle);
        if (!outcome.failed())
            return handle;
        if (outcome.error != std::errc::no_such_file_or_directory)
            refuse(refusalOf(outcome));
        if (!announced) {
            write("Waiting for a game to be recorded into ");
            writeOutside(followed.file);
            write("...");
            endLine();
            flushOutput();
            announced = true;
        }
        pauseFor(lookEvery);
        if (stopSignal() != 0)
            endByStopSignal();
    }
}

// The record as it is now: its header and its whole lines, checked as a replay's.
Record recordSoFar()
{
    const FileOutcome outcome = readMoreOfFile(followed.handle, largestRecord, followed.pending);
    if (outcome.failed())
        refuse(refusalOf(outcome));
    const std::size_t whole = followed.pending.rfind('\n') + 1; // 0 without any line end
    RecordReading reading = readRecord(std::string_view(followed.pending).substr(0, whole));
    if (!reading.record)
        refuse(reading.refusal);
    for (std::size_t i = 0; i < whole; ++i)
        followed.lines += followed.pending[i] == '\n' ? 1 : 0;
    for (const RecordEntry& entry : reading.record->entries)
        if (entry.kind == RecordKind::Line)
            followed.lastMillis = entry.millis;
    followed.consumed = whole;
    followed.pending.erase(0, whole);
    return *std::move(reading.record);
}

} // namespace

int watchGame(const std::string& file, std::string_view startedAs)
{
    followed.file = file;
    try {
        followed.handle = waitForRecord();
    } catch (const OutputFailed& failed) {
        writeStandardError("ombrix: cannot write to standard output: " + failed.reason + "\n");
        return endProgram(1);
    }
    Record record = recordSoFar();
    // Nothing but the header: a resumed game says so at once, any other waits for its player.
    const auto until = std::chrono::steady_clock::now() + resumeShowsWithin;
    while (record.entries.empty() && fileStillRecorded(followed.handle) && std::chrono::steady_clock::now() < until) {
        pauseFor(lookEvery);
        if (stopSignal() != 0)
            endByStopSignal();
        takeWholeLines(record.entries);
    }
    startFollowing(file, std::move(record), waitForMore);
    return runGame(replayResumes() ? Opening::ResumeKeptGame : Opening::Welcome, startedAs);
}
