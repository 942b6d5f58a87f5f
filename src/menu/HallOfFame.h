// The hall of fame: every game won or lost at a terminal, ranked, in the player's state folder
// beside the kept games; `ombrix --scores` shows the best.
//
// Its file, hall-of-fame.txt, is text with LF line ends: the line "ombrix hall of fame 1", then
// one line for each game, best first:
//
//     won 1250 10 7 8 9 1765980000 Ann
//
// how it ended (won or killed), the score, keys, life, the room's x and y at the end, the
// moment in seconds since 1970, and the player's name escaped as a record escapes text. At most
// 100 games are kept. Each change is a whole new file put in the old one's place, under a lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HallEntry {
    bool won = false;
    std::int64_t score = 0;
    std::int32_t keys = 0;
    std::int32_t life = 0;
    std::int32_t x = 0; // the room where it ended
    std::int32_t y = 0;
    std::int64_t when = 0; // seconds since 1970
    std::string name;
};

inline constexpr std::size_t hallSize = 100;
// 100 names of the longest line a player may type, each byte escaped, and then some.
inline constexpr std::size_t largestHall = std::size_t{2} * 1024 * 1024;

// What the file's text gives: its games, or why it is no hall of fame (one line).
struct HallReading {
    std::optional<std::vector<HallEntry>> entries;
    std::string refusal;
    bool otherVersion = false; // a hall of another version of ombrix: to be left as it is
};
// Pure, for tests and the fuzzer: the whole text is checked before anything is taken.
HallReading readHall(std::string_view text);
std::string hallText(const std::vector<HallEntry>& entries);
// Puts the entry in its rank (wins first, then the higher score, then the earlier game) and
// drops what falls past the 100th; returns its rank from 1, or 0 when it fell out itself.
std::size_t placeEntry(std::vector<HallEntry>& entries, HallEntry entry);

// The game that has just been won or lost, as the hall enters it, dated now.
HallEntry finishedGame();
// Where a game placed, in words: "Your score of 1,250 is 3rd of 12 in the hall of fame".
std::string placingWords(std::int64_t points, std::size_t rank, std::size_t count);
// The best 10 as the table shows them, one row each: rank, score, keys, life, date, how the game
// ended, and the name with its control and invisible characters made visible.
std::vector<std::array<std::string, 7>> shownRows(const std::vector<HallEntry>& entries);
inline constexpr std::size_t shownEntries = 10;

// A game that has just been won or lost, played at a terminal: written into the hall, and at
// a terminal one line says where it placed and the command that shows the hall
// (`scoresCommand`). A hall locked by another program is waited for a few seconds at most; a
// stop signal during the wait throws StopRequested, as a read would.
void enterHallOfFame(std::string_view scoresCommand);
// --scores: the best 10 on standard output (in words with --plain); the exit status: 0, or 1
// with one line on standard error when the hall is there but cannot be read (it is never
// changed: a damaged hall is set aside only by a game that enters it) or standard output cannot
// be written. A reader that goes away before the end (`| head -1`) is no failure.
int showHallOfFame();
