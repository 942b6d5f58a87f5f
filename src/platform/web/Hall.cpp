// The page's hall of fame: its text lives in the browser's storage (web/hall.js), which gives it
// to the game to enter a game in it or to show its best games, as --scores does.
#include "platform/web/Web.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "menu/HallOfFame.h"

namespace {

EM_JS(void, tellHall, (const char* text, std::size_t size, const char* words, const char* refusal), {
    Module.ombrixHallAnswer = {
        text : HEAPU8.slice(text, text + size),
        words : UTF8ToString(words),
        refusal : UTF8ToString(refusal)
    };
});

EM_JS(void, tellHallRows, (const char* rows, std::size_t count, const char* refusal),
      { Module.ombrixHallAnswer = {rows : UTF8ToString(rows), count, refusal : UTF8ToString(refusal)}; });

// The hall's text the page gives (web/hall.js), as its storage holds it: its games (none when
// there is no text yet), or none and the reason it is no hall.
EM_JS(int, givenHallSize, (), { return Module.ombrixHallGiven ? Module.ombrixHallGiven.length : -1; });
EM_JS(void, copyGivenHall, (char* buffer), { HEAPU8.set(Module.ombrixHallGiven, buffer); });

HallReading givenHall()
{
    const int size = givenHallSize();
    if (size < 0)
        return {std::vector<HallEntry>{}, {}};
    if (static_cast<std::size_t>(size) > largestHall)
        return {std::nullopt, "too large"};
    std::string text(static_cast<std::size_t>(size), '\0');
    copyGivenHall(text.data());
    return readHall(text);
}

} // namespace

// The game that has just ended, won or lost, put into the hall whose text the page gives (inside
// the storage's transaction, web/hall.js): tells the page the new text and where the game placed,
// and why the old text was no hall when it was none (it is then set aside, never emptied).
extern "C" EMSCRIPTEN_KEEPALIVE void ombrixEnterHall()
{
    HallReading reading = givenHall();
    std::vector<HallEntry> entries = reading.entries ? *std::move(reading.entries) : std::vector<HallEntry>{};
    const HallEntry entry = finishedGame();
    const std::size_t rank = placeEntry(entries, entry);
    const std::string newText = hallText(entries);
    tellHall(newText.data(), newText.size(), placingWords(entry.score, rank, entries.size()).c_str(),
             reading.refusal.c_str());
}

// The best games of the hall whose text the page gives, as --scores shows them: a row a line, its
// columns parted by tabs (which a shown name never holds: it is made visible), and the count.
extern "C" EMSCRIPTEN_KEEPALIVE void ombrixHallRows()
{
    const HallReading reading = givenHall();
    std::string rows;
    const std::vector<HallEntry> none;
    const std::vector<HallEntry>& entries = reading.entries ? *reading.entries : none;
    for (const auto& row : shownRows(entries)) {
        for (const std::string& column : row)
            rows.append(column).append(1, '\t');
        rows.back() = '\n';
    }
    tellHallRows(rows.c_str(), entries.size(), reading.refusal.c_str());
}
