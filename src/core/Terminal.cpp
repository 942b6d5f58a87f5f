#include "core/Terminal.h"

#include <algorithm>
#include <limits>

#include "core/CharacterWidths.h"

namespace {

struct Front {
    bool running = false;
    TerminalControls controls;
    std::string screen;       // written since the last clear, the player's echoed lines included
    std::int32_t rows = 0;    // the terminal's size, asked at the start and after each resize
    std::int32_t columns = 0; // (0: it cannot tell)
    ShownPlace place;         // where the screen as shown leaves the cursor
};
Front front;

// Enough for any of the game's screens many times over; a longer one keeps its end.
constexpr std::size_t screenLimit = 1 << 15;

void keep(std::string_view bytes)
{
    front.screen += bytes;
    if (front.screen.size() > screenLimit) {
        const std::size_t cut = front.screen.find('\n', front.screen.size() - screenLimit);
        front.screen.erase(0, cut == std::string::npos ? front.screen.size() - screenLimit : cut + 1);
    }
}

// One character of UTF-8 text: its bytes and the columns it takes.
struct Character {
    std::size_t size;
    std::int32_t columns;
};

// A byte that is no well-formed UTF-8 is shown as one replacement character.
Character characterAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {1, lead >= 0x20 && lead != 0x7F ? 1 : 0};
    const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (size == 0 || at + size > text.size())
        return {1, 1};
    char32_t point = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {1, 1};
        point = (point << 6) | (next & 0x3F);
    }
    return {size, columnsOfCharacter(point)};
}

std::int32_t widthOf(std::string_view text)
{
    std::int32_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = characterAt(text, at);
        width += c.columns;
        at += c.size;
    }
    return width;
}

// Lines of text (no line ends, no marks) going onto the rows of a terminal.
struct Rows {
    std::int32_t columns;
    ShownPlace& place;
    std::string& shown;
};

void breakRow(Rows& rows)
{
    rows.shown += "\r\n";
    ++rows.place.rows;
    rows.place.column = 0;
}

void putBlanks(Rows& rows, std::int32_t count)
{
    rows.shown.append(static_cast<std::size_t>(std::max(count, 0)), ' ');
    rows.place.column += std::max(count, 0);
}

void putWord(Rows& rows, std::string_view word, std::int32_t width)
{
    rows.shown += word;
    rows.place.column += width;
}

// A picture keeps its shape: what passes the right edge is left out.
void cutLine(Rows& rows, std::string_view line)
{
    for (std::size_t at = 0; at < line.size();) {
        const Character c = characterAt(line, at);
        if (rows.place.column + c.columns > rows.columns)
            return;
        putWord(rows, line.substr(at, c.size), c.columns);
        at += c.size;
    }
}

void breakEverywhere(Rows& rows, std::string_view word)
{
    for (std::size_t at = 0; at < word.size();) {
        const Character c = characterAt(word, at);
        if (rows.place.column + c.columns > rows.columns && rows.place.column > 0)
            breakRow(rows);
        putWord(rows, word.substr(at, c.size), c.columns);
        at += c.size;
    }
}

// Blanks and the word after them (none after the last blanks of a line). Blanks that would
// pass the right edge are left out: the cursor waits there, as a terminal's does.
void placeWord(Rows& rows, std::int32_t blankCount, std::string_view word)
{
    const std::int32_t width = widthOf(word);
    const std::int32_t room = rows.columns - rows.place.column;
    if (word.empty() || blankCount + width <= room) {
        putBlanks(rows, std::min(blankCount, room));
        putWord(rows, word, width);
    } else if (width <= rows.columns) {
        if (rows.place.column > 0)
            breakRow(rows);
        else
            putBlanks(rows, rows.columns - width); // an indent, as far as the word allows
        putWord(rows, word, width);
    } else { // longer than a row: it starts where it stands and breaks where it must
        if (blankCount < room)
            putBlanks(rows, blankCount);
        else
            breakRow(rows);
        breakEverywhere(rows, word);
    }
}

void wrapLine(Rows& rows, std::string_view line)
{
    while (!line.empty()) {
        const std::size_t wordStart = std::min(line.find_first_not_of(' '), line.size());
        const std::size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
        placeWord(rows, static_cast<std::int32_t>(wordStart), line.substr(wordStart, wordEnd - wordStart));
        line.remove_prefix(wordEnd);
    }
}

bool endsLine(char c) { return c == '\r' || c == '\n'; }

void showControl(char c, ShownPlace& place, std::string& shown)
{
    if (c == '\n') {
        shown += c;
        ++place.rows;
        place.column = 0;
    } else if (c == '\r') {
        shown += c;
        place.column = 0;
    } else if (c == pictureStart || c == pictureEnd) {
        place.inPicture = c == pictureStart;
    }
}

// How many empty lines, from the top, must go for the shown screen (every line of which fits a
// row) to take at most `rows` rows; then the screen without them.
std::int32_t leaveOutEmptyLines(std::string& shown, std::int32_t rows, std::int32_t taken)
{
    std::string fitted;
    std::int32_t left = 0;
    std::string_view rest = shown;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end + 1);
        rest.remove_prefix(end + 1);
        if (taken - left > rows && (line == "\r\n" || line == "\n"))
            ++left;
        else
            fitted += line;
    }
    fitted += rest; // the cursor's line, never left out
    shown = std::move(fitted);
    return left;
}

// The current screen as it fits the terminal now, after a clear.
std::string freshDrawing()
{
    std::string shown;
    front.place = ShownPlace{};
    wrapText(front.screen, front.columns, front.place, shown);
    if (front.rows > 0 && front.place.rows > front.rows)
        front.place.rows -= leaveOutEmptyLines(shown, front.rows, front.place.rows);
    return front.controls.clear + shown;
}

void redraw()
{
    if (!front.running)
        return;
    front.rows = terminalRows();
    front.columns = terminalColumns();
    writeStandardOutput(freshDrawing()); // a failure shows at the next write
}

} // namespace

void wrapText(std::string_view text, std::int32_t columns, ShownPlace& place, std::string& shown)
{
    if (columns <= 0)
        columns = std::numeric_limits<std::int32_t>::max() / 2;
    Rows rows{columns, place, shown};
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n\x0E\x0F"), text.size());
        const std::string_view line = text.substr(0, end);
        // Most lines fit as they are: a character never takes more columns than it has bytes.
        if (place.column + static_cast<std::int64_t>(line.size()) <= columns) {
            shown += line;
            place.column += end < text.size() && endsLine(text[end]) ? 0 : widthOf(line);
        } else if (place.inPicture) {
            cutLine(rows, line);
        } else {
            wrapLine(rows, line);
        }
        if (end < text.size())
            showControl(text[end], place, shown);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

std::int32_t rowsTaken(std::string_view screen, std::int32_t columns)
{
    ShownPlace place;
    std::string shown;
    wrapText(screen, columns, place, shown);
    return place.rows;
}

std::string fitToRows(std::string_view screen, std::int32_t rows, std::int32_t columns)
{
    ShownPlace place;
    std::string shown;
    wrapText(screen, columns, place, shown);
    leaveOutEmptyLines(shown, rows, place.rows);
    return shown;
}

bool startTerminalFront(const TerminalControls& controls)
{
    if (controls.clear.empty())
        return false;
    front = Front{true, controls, {}, terminalRows(), terminalColumns(), {}};
    followTerminalResize(redraw);
    if (!controls.enterAlternateScreen.empty())
        writeStandardOutput(controls.enterAlternateScreen); // a failure shows at the next write
    return true;
}

std::error_code showOnTerminal(std::string_view bytes)
{
    std::string out;
    for (std::size_t mark = bytes.find(clearMark); mark != std::string_view::npos; mark = bytes.find(clearMark)) {
        front.screen.clear();
        front.place = ShownPlace{};
        out = front.controls.clear; // what came before the clear would be wiped at once
        bytes.remove_prefix(mark + 1);
    }
    keep(bytes);
    wrapText(bytes, front.columns, front.place, out);
    if (front.rows > 0 && front.place.rows > front.rows)
        out = freshDrawing();
    return writeStandardOutput(out);
}

void noteTypedLine(std::string_view line)
{
    // The terminal echoes a control character as ^X, and breaks the line wherever its row ends.
    std::string shown;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            shown += '^';
            shown += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        } else {
            shown += c;
        }
    }
    for (std::size_t at = 0; at < shown.size();) {
        const Character c = characterAt(shown, at);
        if (front.columns > 0 && front.place.column + c.columns > front.columns) {
            ++front.place.rows;
            front.place.column = 0;
        }
        front.place.column += c.columns;
        at += c.size;
    }
    ++front.place.rows;
    front.place.column = 0;
    keep(shown + "\r\n");
}

std::error_code stopTerminalFront(std::string_view unseen)
{
    if (!front.running)
        return {};
    std::error_code error;
    if (front.controls.leaveAlternateScreen.empty()) { // still on the shell's screen: as usual
        error = showOnTerminal(unseen);
    } else {
        const std::size_t lastClear = unseen.rfind(clearMark);
        if (lastClear != std::string_view::npos)
            unseen.remove_prefix(lastClear + 1);
        std::string shown = front.controls.leaveAlternateScreen;
        ShownPlace place; // the shell's screen, its cursor at the start of a line
        if (unseen.find_first_not_of("\r\n") != std::string_view::npos)
            wrapText(unseen, front.columns, place, shown);
        error = writeStandardOutputLast(shown);
    }
    front.running = false;
    restoreTerminalSettings();
    return error;
}
