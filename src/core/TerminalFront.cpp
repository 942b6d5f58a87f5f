#include "core/TerminalFront.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/CharacterWidths.h"

namespace {

struct Front {
    bool running = false;
    TerminalControls controls;
    std::string screen;       // written since the last clear, the player's echoed lines included
    std::int32_t rows = 0;    // the terminal's size, asked at the start and after each resize
    std::int32_t columns = 0; // (0: it cannot tell)
    ShownPlace place;         // where the screen as shown leaves the cursor
    std::string out;          // what is written next, its room kept from one write to the next
    std::string typed;        // a typed line as echoed, likewise
};
Front front;

// Enough for any of the game's screens many times over; a longer one keeps its end.
constexpr std::size_t screenLimit = 1 << 15;

void keepWithin()
{
    if (front.screen.size() > screenLimit) {
        const std::size_t cut = front.screen.find('\n', front.screen.size() - screenLimit);
        front.screen.erase(0, cut == std::string::npos ? front.screen.size() - screenLimit : cut + 1);
    }
}

void keep(std::string_view bytes)
{
    front.screen += bytes;
    keepWithin();
}

// A line the terminal echoed, and its line end.
void keepTypedLine(std::string_view line)
{
    front.screen.append(line).append("\r\n");
    keepWithin();
}

// The text is looked at eight bytes at a time where it can: every turn shows a screenful.
constexpr std::uint64_t eachByte = 0x0101010101010101U;

std::uint64_t eightBytesAt(std::string_view text, std::size_t at)
{
    std::uint64_t eight = 0;
    std::memcpy(&eight, text.data() + at, 8);
    return eight;
}

// The top bit of each byte below `limit` (at most 0x80) is set, and maybe of bytes after the
// first such one, never before it.
constexpr std::uint64_t bytesBelow(std::uint64_t eight, unsigned char limit)
{
    return (eight - eachByte * limit) & ~eight & eachByte * 0x80;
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

// Eight printable ASCII characters: no byte below 0x20, none at 0x7F (DEL) or above.
bool allPrintableAscii(std::uint64_t eight)
{
    return ((bytesBelow(eight, 0x20) | (eight & eachByte * 0x80) | bytesBelow(eight ^ (eachByte * 0x7F), 1))) == 0;
}

std::int32_t widthOf(std::string_view text)
{
    std::int32_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t ascii = 0; // printable ASCII characters from `at`, one column each
#ifdef __SSE2__
        if (at + 16 <= text.size()) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            // Signed, a byte from 0x80 up is below 0x20 too.
            const __m128i other = _mm_or_si128(_mm_cmplt_epi8(sixteen, _mm_set1_epi8(0x20)),
                                               _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x7F)));
            const auto found = static_cast<unsigned>(_mm_movemask_epi8(other));
            ascii = found == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(found));
        } else if (text.size() >= 16) { // the last few: the last sixteen, those already counted left out
            const std::size_t seen = at + 16 - text.size();
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + text.size() - 16));
            const __m128i other = _mm_or_si128(_mm_cmplt_epi8(sixteen, _mm_set1_epi8(0x20)),
                                               _mm_cmpeq_epi8(sixteen, _mm_set1_epi8(0x7F)));
            const auto found = static_cast<unsigned>(_mm_movemask_epi8(other)) >> seen;
            ascii = found == 0 ? text.size() - at : static_cast<std::size_t>(std::countr_zero(found));
        } else
#endif
            if (at + 8 <= text.size() && allPrintableAscii(eightBytesAt(text, at)))
            ascii = 8;
        if (ascii == 0) {
            const auto byte = static_cast<unsigned char>(text[at]);
            const Character c =
                byte < 0x80 ? Character{1, byte >= 0x20 && byte != 0x7F ? 1 : 0} : characterAt(text, at);
            width += c.columns;
            at += c.size;
        }
        width += static_cast<std::int32_t>(ascii);
        at += ascii;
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

constexpr bool endsLine(char c) { return c == '\r' || c == '\n'; }

// Line ends and the marks are the only bytes below 0x10 that the console writes.
constexpr unsigned char firstPrintable = 0x10;
static_assert(pictureStart < firstPrintable && pictureEnd < firstPrintable && '\r' < firstPrintable);

// Inlined: it runs once a line, and a call costs as much as the search.
[[gnu::always_inline]] inline std::size_t nextControl(std::string_view text, std::size_t from)
{
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
#ifdef __SSE2__
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(sixteen, _mm_set1_epi8(firstPrintable - 1)), sixteen);
        if (const int found = _mm_movemask_epi8(below); found != 0)
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    }
#endif
    for (; from + 8 <= text.size(); from += 8)
        if (const std::uint64_t below = bytesBelow(eightBytesAt(text, from), firstPrintable); below != 0)
            return from + static_cast<std::size_t>(std::countr_zero(below) / 8);
    while (from < text.size() && static_cast<unsigned char>(text[from]) >= firstPrintable)
        ++from;
    return from;
}

// Leaves out of the shown screen (every line of which fits a row), after `from`, as many empty
// lines from the top as it takes to fit `rows` rows; returns how many went. `from` is the start
// of a line, or with `withinLine` a place within a line that is not empty.
std::int32_t leaveOutEmptyLines(std::string& shown, std::size_t from, std::int32_t rows, std::int32_t taken,
                                bool withinLine = false)
{
    std::int32_t left = 0;
    if (withinLine) {
        const std::size_t lineEnd = shown.find('\n', from);
        from = lineEnd == std::string::npos ? shown.size() : lineEnd + 1;
    }
    for (std::size_t start = from; taken - left > rows;) {
        const std::size_t end = shown.find('\n', start);
        if (end == std::string::npos) // the cursor's line, never left out
            break;
        if (end == start || (end == start + 1 && shown[start] == '\r')) {
            shown.erase(start, end + 1 - start);
            ++left;
        } else {
            start = end + 1;
        }
    }
    return left;
}

// The current screen as it fits the terminal now, after a clear.
std::string freshDrawing()
{
    std::string shown = front.controls.clear;
    front.place = ShownPlace{};
    wrapText(front.screen, front.columns, front.place, shown);
    if (front.rows > 0 && front.place.rows > front.rows)
        front.place.rows -= leaveOutEmptyLines(shown, front.controls.clear.size(), front.rows, front.place.rows);
    return shown;
}

void redraw()
{
    if (!front.running)
        return;
    front.rows = terminalRows();
    front.columns = terminalColumns();
    writeStandardOutput(freshDrawing()); // a failure shows at the next write
}

// Ctrl-Z: the shell's screen while the program is stopped, the game's again once it goes on.
void leaveForSuspension()
{
    if (front.running && !front.controls.leaveAlternateScreen.empty())
        writeStandardOutput(front.controls.leaveAlternateScreen); // a failure shows at the next write
}

void retakeAfterSuspension()
{
    if (!front.running)
        return;
    front.rows = terminalRows(); // the window may have changed while the game was stopped
    front.columns = terminalColumns();
    writeStandardOutput(front.controls.enterAlternateScreen + freshDrawing());
}

} // namespace

namespace {

// Whether text[from, end), going on from `place`, fits the rest of its row as it stands: most
// lines are shorter in bytes than the room left, and a character never takes more columns than
// it has bytes; the others are measured.
bool fitsAsItStands(std::string_view text, std::size_t from, std::size_t end, std::int64_t column, std::int32_t columns)
{
    return static_cast<std::int64_t>(end - from) <= columns - column ||
           column + widthOf(text.substr(from, end - from)) <= columns;
}

#ifdef __SSE2__
// Whether a line end comes right at `at`: what stands before it on its row needs no measuring.
bool lineEndsAt(std::string_view text, std::size_t at)
{
    return at < text.size() && (text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'));
}
#endif

} // namespace

namespace {

#ifdef __SSE2__
// The usual text, a block of 16 or 64 bytes at a time: lines that fit as they stand and the
// picture marks. Only a line feed and a mark matter here: a line that fits its row
// (fitsAsItStands) stays as it is, CR included. A line that starts and ends within a block is
// shorter than the block, so where the rows are at least that wide, a block without a mark only
// has its first line end looked at (the line that ran into it may be too long) and its line
// ends counted. Returns where the rest must be looked at line by line: the start of a line that
// does not fit, or of the last few bytes. `copied` as in wrapText.
// From the block at `chunk`, with the line under way starting at `resume`; whether all blocks
// were passed (false: `resume` does not fit).
template <std::size_t Block>
bool passFittingBlocks(std::string_view text, std::int32_t columns, ShownPlace& place, std::string& shown,
                       std::size_t& copied, std::size_t& chunk, std::size_t& resume)
{
    static_assert(Block % 16 == 0 && Block <= 64);
    // Kept here, not in `place`, which the compiler would have to store at every write to `shown`.
    std::int64_t column = place.column;
    std::int32_t rows = place.rows;
    bool inPicture = place.inPicture;
    const auto stop = [&](bool passed) {
        place = ShownPlace{static_cast<std::int32_t>(column), rows, inPicture};
        return passed;
    };
    // The two marks differ in their lowest bit only.
    static_assert((pictureStart | 1) == pictureEnd);
    const auto marksIn = [](__m128i sixteen) {
        return _mm_cmpeq_epi8(_mm_or_si128(sixteen, _mm_set1_epi8(1)), _mm_set1_epi8(pictureEnd));
    };
    const bool shortLinesFit = static_cast<std::size_t>(columns) >= Block;
    const auto sixteenAt = [text](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    };
    for (; chunk + Block <= text.size(); chunk += Block) {
        std::uint64_t lineEnds = 0;
        __m128i endsCounted = _mm_setzero_si128(); // each byte: the line ends in its place of the parts
        __m128i anyMark = _mm_setzero_si128();
        for (std::size_t part = 0; part < Block; part += 16) {
            const __m128i sixteen = sixteenAt(chunk + part);
            const __m128i isLineEnd = _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'));
            lineEnds |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(isLineEnd))) << part;
            endsCounted = _mm_sub_epi8(endsCounted, isLineEnd); // a match is -1
            anyMark = _mm_or_si128(anyMark, marksIn(sixteen));
        }
        const bool marked = _mm_movemask_epi8(anyMark) != 0;
        const std::int64_t room = columns - column;
        // The line that ran into the block, up to its end, and the lines after it.
        const auto firstEnd = static_cast<std::int64_t>(chunk + static_cast<std::size_t>(std::countr_zero(lineEnds)));
        const bool fits =
            lineEnds == 0 || (firstEnd - static_cast<std::int64_t>(resume) <= room &&
                              (shortLinesFit || static_cast<std::int64_t>(chunk + Block - resume) <= room));
        if (!marked && fits) {
            if (lineEnds != 0) {
                // Counted by summing the bytes: no popcount instruction everywhere.
                const __m128i sums = _mm_sad_epu8(endsCounted, _mm_setzero_si128());
                rows += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
                resume = chunk + static_cast<std::size_t>(std::bit_width(lineEnds));
                column = 0;
            }
            continue;
        }
        std::uint64_t marks = 0;
        if (marked)
            for (std::size_t part = 0; part < Block; part += 16)
                marks |= static_cast<std::uint64_t>(
                             static_cast<unsigned>(_mm_movemask_epi8(marksIn(sixteenAt(chunk + part)))))
                         << part;
        for (std::uint64_t found = lineEnds | marks; found != 0; found &= found - 1) {
            const std::size_t at = chunk + static_cast<std::size_t>(std::countr_zero(found));
            if (!fitsAsItStands(text, resume, at, column, columns))
                return stop(false);
            const char control = text[at];
            if (control == '\n') {
                ++rows;
                column = 0;
            } else {
                if (!lineEndsAt(text, at + 1))
                    column += widthOf(text.substr(resume, at - resume));
                shown.append(text.data() + copied, at - copied);
                copied = at + 1;
                inPicture = control == pictureStart;
            }
            resume = at + 1;
        }
    }
    return stop(true);
}
#endif

} // namespace

std::size_t passFittingLines([[maybe_unused]] std::string_view text, [[maybe_unused]] std::int32_t columns,
                             [[maybe_unused]] ShownPlace& place, [[maybe_unused]] std::string& shown,
                             [[maybe_unused]] std::size_t& copied)
{
#ifdef __SSE2__
    std::size_t chunk = 0;
    std::size_t resume = 0;
    // Most screens' lines are shorter than 64 bytes, and most terminals wider; the last bytes
    // are passed 16 at a time.
    if (columns >= 64 && !passFittingBlocks<64>(text, columns, place, shown, copied, chunk, resume))
        return resume;
    passFittingBlocks<16>(text, columns, place, shown, copied, chunk, resume);
    return resume;
#else
    return 0;
#endif
}

void wrapText(std::string_view text, std::int32_t columns, ShownPlace& place, std::string& shown)
{
    if (columns <= 0)
        columns = std::numeric_limits<std::int32_t>::max() / 2;
    Rows rows{columns, place, shown};
    const std::size_t size = text.size();
    std::size_t copied = 0; // text up to `at` that stands as it is, not yet appended
    for (std::size_t at = passFittingLines(text, columns, place, shown, copied); at < size;) {
        std::size_t end = nextControl(text, at);
        const char control = end < size ? text[end] : '\0';
        if (fitsAsItStands(text, at, end, place.column, columns)) {
            if (!endsLine(control) && end > at) // a line end puts the column back to 0 at once
                place.column += widthOf(text.substr(at, end - at));
        } else {
            shown.append(text.data() + copied, at - copied);
            if (place.inPicture)
                cutLine(rows, text.substr(at, end - at));
            else
                wrapLine(rows, text.substr(at, end - at));
            copied = end;
        }
        if (endsLine(control)) {
            place.column = 0;
            if (control == '\r' && end + 1 < size && text[end + 1] == '\n') // the usual line end, at once
                ++end;
            if (text[end] == '\n')
                ++place.rows;
        } else if (control == pictureStart || control == pictureEnd) {
            shown.append(text.data() + copied, end - copied);
            copied = end + 1;
            place.inPicture = control == pictureStart;
        }
        at = end + 1;
    }
    shown.append(text.data() + copied, size - copied);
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
    leaveOutEmptyLines(shown, 0, rows, place.rows);
    return shown;
}

bool startTerminalFront(const TerminalControls& controls)
{
    if (controls.clear.empty())
        return false;
    front = Front{true, controls, {}, terminalRows(), terminalColumns(), {}, {}, {}};
    followTerminalResize(redraw);
    followTerminalSuspension(leaveForSuspension, retakeAfterSuspension);
    if (!controls.enterAlternateScreen.empty())
        writeStandardOutput(controls.enterAlternateScreen); // a failure shows at the next write
    return true;
}

namespace {

// wrapText, but for a picture of known shape at [picture.start, picture.start + picture.size),
// which is only copied when it stands at the start of a row and fits the columns.
// `shownFrom` moves on past the picture when it is copied (and then true comes back): its lines
// are never empty, and a screen too tall need not look at them for empty lines to leave out.
bool wrapWithPicture(std::string_view text, const ShapedPicture& picture, std::string& shown, std::size_t& shownFrom)
{
    ShownPlace& place = front.place;
    if (picture.start == 1 && text[0] == pictureStart) // the usual: the picture starts the output
        place.inPicture = true;
    else
        wrapText(text.substr(0, picture.start), front.columns, place, shown);
    const std::string_view drawn = text.substr(picture.start, picture.size);
    const bool copied = place.column == 0 && (front.columns <= 0 || picture.shape.widest <= front.columns);
    if (copied) {
        shown += drawn;
        shownFrom = shown.size(); // within its last line unless that is empty
        place.rows += picture.shape.lineEnds;
        place.column = picture.shape.lastWidth;
    } else {
        wrapText(drawn, front.columns, place, shown);
    }
    std::size_t after = picture.start + picture.size;
    if (after < text.size() && text[after] == pictureEnd) { // as pictureDrawn leaves it
        place.inPicture = false;
        ++after;
    }
    wrapText(text.substr(after), front.columns, place, shown);
    return copied && picture.shape.lastWidth > 0;
}

} // namespace

std::error_code showOnTerminal(std::string_view bytes, ShapedPicture picture, std::size_t afterLastClear)
{
    std::string& out = front.out;
    out.clear();
    if (afterLastClear == std::string_view::npos) {
        afterLastClear = 0;
        for (std::size_t mark = bytes.find(clearMark); mark != std::string_view::npos;
             mark = bytes.find(clearMark, mark + 1))
            afterLastClear = mark + 1;
    }
    const bool wholeScreen = afterLastClear > 0; // the bytes hold the screen from its clear
    if (wholeScreen) {
        front.screen.clear();
        front.place = ShownPlace{};
        out = front.controls.clear; // what came before the clear would be wiped at once
        bytes.remove_prefix(afterLastClear);
        // A picture before the clear is gone.
        picture.size = picture.start >= afterLastClear ? picture.size : 0;
        picture.start = picture.size > 0 ? picture.start - afterLastClear : 0;
    }
    keep(bytes);
    std::size_t shownFrom = out.size();
    bool withinLine = false; // shownFrom is past a picture, within its last line
    if (picture.size > 0 && picture.start + picture.size <= bytes.size())
        withinLine = wrapWithPicture(bytes, picture, out, shownFrom);
    else
        wrapText(bytes, front.columns, front.place, out);
    if (front.rows > 0 && front.place.rows > front.rows) {
        // Too tall: a screen wrapped whole only loses empty lines; one written in parts is drawn again.
        if (wholeScreen && front.screen.size() == bytes.size())
            front.place.rows -= leaveOutEmptyLines(out, shownFrom, front.rows, front.place.rows, withinLine);
        else
            out = freshDrawing();
    }
    return writeStandardOutput(out);
}

void noteTypedLine(std::string_view line)
{
    // The terminal echoes a control character as ^X, and breaks the line wherever its row ends.
    if (std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c < 0x7F; })) { // the usual answer
        const auto width = static_cast<std::int32_t>(line.size());
        if (front.columns > 0 && width > 0)
            front.place.rows += (front.place.column + width - 1) / front.columns;
        ++front.place.rows;
        front.place.column = 0;
        keepTypedLine(line);
        return;
    }
    std::string& shown = front.typed;
    shown.clear();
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
    keepTypedLine(shown);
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
        constexpr std::array<char, 4> nothingToRead{'\r', '\n', pictureStart, pictureEnd};
        if (unseen.find_first_not_of(std::string_view(nothingToRead.data(), nothingToRead.size())) !=
            std::string_view::npos)
            wrapText(unseen, front.columns, place, shown);
        error = writeStandardOutputLast(shown);
    }
    front.running = false;
    restoreTerminalSettings();
    return error;
}
