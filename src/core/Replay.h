// Records and replays: a game written down as it is played, and played again from that.
//
// A record is a small text file of LF-ended lines:
//
//     ombrix record 1          the format's version
//     game 1.0                 the version of ombrix that played it
//     seed 1234567             the random source's seed
//     line 1520 e              a line typed, 1520 ms after the start
//     load <bytes>             what a load read; load-failed <why> when it could not
//     save                     a save that was written; save-failed <why> when it was not
//     resume <bytes>           the kept game a resumed game started from (resume-failed: none)
//
// Each entry's text is its bytes escaped to stand on one line (core/EscapedText.h). No
// line is longer than a game reads (longestLine), no load or resume larger than a load takes
// (largestSavedGame): a record that holds one is refused as damaged. A record
// names no file: a replay reads nothing and writes nothing but the record it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RecordKind { Line, Load, LoadFailed, Save, SaveFailed, Resume, ResumeFailed };

struct RecordEntry {
    RecordKind kind = RecordKind::Line;
    std::int64_t millis = 0; // a line's time since the start
    std::string text;
};

struct Record {
    std::uint64_t seed = 0;
    std::vector<RecordEntry> entries;
};

// What a record's text gives: the record, or why the text is none, in one line.
struct RecordReading {
    std::optional<Record> record;
    std::string refusal;
};

// Far above any game a person plays, far below what would hurt to read.
inline constexpr std::size_t largestRecord = std::size_t{16} * 1024 * 1024;

// Pure, for tests and the fuzzer: the whole text is read and checked before anything is taken.
RecordReading readRecord(std::string_view text);
// One entry, the record's line `number` (counted from 1; the header has three), after a line
// timed `lastMillis`; empty on success, else why not, naming the line.
std::string readRecordEntry(std::string_view line, std::size_t number, std::int64_t& lastMillis, RecordEntry& entry);
std::string recordHeader(std::uint64_t seed);
std::string recordEntryText(const RecordEntry& entry);

// Recording: the record's header is written into a new file that takes the name `file` at
// once (createRecordFile: an existing file only when it is a record no game holds), and each
// entry as it comes. Returns why it could not start, or empty. An entry that cannot be written
// leaves the record whole up to the one before; it is said once on standard error, nothing more
// is written, and the program ends with status 1.
std::string startRecording(const std::string& file, std::uint64_t seed);
bool recording();

// Replaying: the lines the game reads come from the record, each after its recorded pause
// divided by speed (in thousandths: 1000 is the recorded pace, 0 no pause), never longer than 2 s.
// The random source is seeded from it. Returns why the file is refused, in one line, or empty.
std::string startReplay(const std::string& file, std::int32_t speedThousandths);
bool replaying();
// Following a record still being written (Watch.h): a replay without pauses, whose `more` is
// called whenever the entries run out, to wait for the next ones and add them; it returns only
// once it has added one (it ends the program otherwise).
void startFollowing(const std::string& file, Record record, void (*more)(std::vector<RecordEntry>&));
// Whether the record starts with a resumed game (resume or resume-failed).
bool replayResumes();

// An input from outside the game (a file read or written, a kept game): when recording, fetched
// and written down; when replaying, taken from the record and nothing is fetched at all.
struct OutsideResult {
    bool done = false; // read, saved, resumed
    std::string text;  // what was read or resumed; when not done, why, in words for the player
};
enum class Outside { Load, Save, Resume };
OutsideResult fromOutside(Outside what, const std::function<OutsideResult()>& fetch);

// A replay that the record no longer follows (it was changed, or made by another game): the
// terminal is given back and the program ends with status 2 and one line on standard error.
[[noreturn]] void refuseReplay(std::string_view problem);
