#include "core/Terminal.h"

#include <algorithm>
#include <vector>

namespace {

struct Front {
    bool running = false;
    TerminalControls controls;
    std::string screen; // written since the last clear, the player's echoed lines included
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

// Display columns: every byte but the continuation bytes of UTF-8 starts a character.
std::int32_t widthOf(std::string_view line)
{
    return static_cast<std::int32_t>(
        std::ranges::count_if(line, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string_view> splitLines(std::string_view screen)
{
    std::vector<std::string_view> lines;
    for (std::size_t end = screen.find('\n'); end != std::string_view::npos; end = screen.find('\n')) {
        lines.push_back(screen.substr(0, end + 1));
        screen.remove_prefix(end + 1);
    }
    lines.push_back(screen); // the cursor's line, perhaps empty
    return lines;
}

std::int32_t rowsOf(std::string_view line, std::int32_t columns)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return std::max(1, (widthOf(line) + columns - 1) / columns);
}

bool isEmptyLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// The current screen as it fits the terminal now, after a clear.
std::string freshDrawing()
{
    std::string bytes = front.controls.clear;
    const std::int32_t rows = terminalRows();
    const std::int32_t columns = terminalColumns();
    if (rows > 0 && columns > 0 && rowsTaken(front.screen, columns) > rows)
        bytes += fitToRows(front.screen, rows, columns);
    else
        bytes += front.screen;
    return bytes;
}

void redraw()
{
    if (front.running)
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
    if (front.running)
        writeStandardOutput(front.controls.enterAlternateScreen + freshDrawing());
}

} // namespace

std::int32_t rowsTaken(std::string_view screen, std::int32_t columns)
{
    std::int32_t rows = 0;
    for (std::string_view line : splitLines(screen))
        rows += rowsOf(line, std::max(columns, 1));
    return rows;
}

std::string fitToRows(std::string_view screen, std::int32_t rows, std::int32_t columns)
{
    std::vector<std::string_view> lines = splitLines(screen);
    std::int32_t taken = rowsTaken(screen, columns);
    for (std::size_t i = 0; i + 1 < lines.size() && taken > rows;) {
        if (isEmptyLine(lines[i])) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            --taken;
        } else {
            ++i;
        }
    }
    std::string fitted;
    for (std::string_view line : lines)
        fitted += line;
    return fitted;
}

bool startTerminalFront(const TerminalControls& controls)
{
    if (controls.clear.empty())
        return false;
    front = Front{true, controls, {}};
    followTerminalResize(redraw);
    followTerminalSuspension(leaveForSuspension, retakeAfterSuspension);
    if (!controls.enterAlternateScreen.empty())
        writeStandardOutput(controls.enterAlternateScreen); // a failure shows at the next write
    return true;
}

std::error_code showOnTerminal(std::string_view bytes)
{
    std::string out;
    for (std::size_t mark = bytes.find(clearMark); mark != std::string_view::npos; mark = bytes.find(clearMark)) {
        front.screen.clear();
        out = front.controls.clear; // what came before the clear would be wiped at once
        bytes.remove_prefix(mark + 1);
    }
    keep(bytes);
    const std::int32_t rows = terminalRows();
    if (rows > 0 && rowsTaken(front.screen, terminalColumns()) > rows)
        out = freshDrawing();
    else
        out += bytes;
    return writeStandardOutput(out);
}

void noteTypedLine(std::string_view line)
{
    // The terminal echoes a control character as ^X.
    std::string shown;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            shown += '^';
            shown += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        } else {
            shown += c;
        }
    }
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
        if (unseen.find_first_not_of("\r\n") == std::string_view::npos)
            unseen = {};
        error = writeStandardOutputLast(front.controls.leaveAlternateScreen + std::string(unseen));
    }
    front.running = false;
    restoreTerminalSettings();
    return error;
}
