#include "core/Console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/CharacterWidths.h"
#include "core/GameState.h"
#include "core/TerminalFront.h"
#include "core/TextForOutput.h"
#include "platform/Platform.h"

namespace {

struct Ports {
    bool scripted = false;
    bool utf8Glyphs = false;        // bytes above 127 translated: to UTF-8, or plain ASCII
    bool plain = false;             // plain ASCII words for screen readers: no clears, no pictures
    bool terminal = false;          // player text made safe, clears as tall as the rows
    bool typedInput = false;        // its end keeps the game in progress (keepsGameAtEndOfInput)
    bool front = false;             // the terminal front shows the output (TerminalFront.h)
    bool echoed = false;            // the terminal shows the lines typed
    bool discard = false;           // scripted output is dropped, not captured
    std::int32_t scriptedRows = 25; // rows of a scripted terminal
    int scriptedStop = 0;           // the stop signal that ends the script, or 0 for the end of input
    std::string script;             // scripted input, handed to the input buffer a block at a time
    std::size_t scriptPos = 0;      // as standard input would be
    std::size_t inputPos = 0;       // received[inputPos, inputSize) is read but not yet taken
    std::size_t inputSize = 0;
    std::string captured; // scripted output
};
Ports ports;

// What the read under way waits for, told to the platform when the program is about to wait.
// Each read sets it before it reads (the letters live as long as that read).
struct Awaiting {
    Awaited kind = Awaited::Words;
    std::string_view letters;
};
Awaiting awaiting;

// Output waiting to be written, filled by plain copies: the game writes in many small pieces,
// and a piped session is bound by how fast they are collected.
constexpr std::size_t outputCapacity = 1 << 16;
std::array<char, outputCapacity> pending;
std::size_t pendingSize = 0;

// The picture in the output waiting, with its shape (pictureDrawn), and where its last clear
// ends (0: none), for the terminal front.
ShapedPicture pendingPicture;
std::size_t pendingAfterClear = 0;

// The rare case kept out of line, so that the common one stays a bare copy.
[[gnu::noinline]] void appendOverflowing(std::string_view bytes)
{
    while (bytes.size() > outputCapacity - pendingSize) {
        const std::size_t fits = outputCapacity - pendingSize;
        std::memcpy(pending.data() + pendingSize, bytes.data(), fits);
        pendingSize = outputCapacity;
        bytes.remove_prefix(fits);
        flushOutput();
    }
    std::memcpy(pending.data() + pendingSize, bytes.data(), bytes.size());
    pendingSize += bytes.size();
}

inline void append(std::string_view bytes)
{
    if (bytes.size() > outputCapacity - pendingSize) [[unlikely]] {
        appendOverflowing(bytes);
        return;
    }
    std::memcpy(pending.data() + pendingSize, bytes.data(), bytes.size());
    pendingSize += bytes.size();
}

void append(char byte) { append(std::string_view(&byte, 1)); }

// Input as it arrives. Never cleared: a read fills only what it returns, and a start that
// reads one short line then touches one page of it, not all.
constexpr std::size_t inputBlock = 1 << 16;
std::array<char, inputBlock> received;
constexpr std::int32_t designedRows = 25;

// A text as long as a room's view is converted straight into the output: it is mostly ASCII,
// which the conversion copies as fast as a check for it would read.
constexpr std::size_t worthCheckingFirst = 256;

// Out of line, like the escaping below: only a terminal needs them, and a pipe must not pay.
// Plain text has no glyphs: a corner becomes "+".
[[gnu::noinline]] void appendAsGlyphs(std::string_view text)
{
    // Cut into pieces that the output surely has room for: a byte is a character here.
    constexpr std::size_t piece = (outputCapacity - 16) / 3;
    for (; text.size() > piece; text.remove_prefix(piece))
        appendAsGlyphs(text.substr(0, piece));
    if (outputCapacity - pendingSize < roomForConverting(text.size()))
        flushOutput();
    pendingSize += convertInto(text, pending.data() + pendingSize, ports.plain);
}

[[gnu::noinline]] void appendSafely(std::string_view text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7F; })) { // a name as most are
        append(text);
        return;
    }
    auto toOutput = [](std::string_view piece) { append(piece); };
    visibly(text, toOutput);
}

// More input into the buffer; false at its end. Whatever was written goes out first: the
// program may be about to wait for the player, who must see the prompt.
bool refillInput()
{
    flushOutput();
    ports.inputPos = 0;
    if (ports.scripted) {
        ports.inputSize = ports.script.copy(received.data(), received.size(), ports.scriptPos);
        ports.scriptPos += ports.inputSize;
        if (ports.inputSize == 0 && ports.scriptedStop != 0)
            throw StopRequested{ports.scriptedStop};
    } else {
        awaitAnswer(awaiting.kind, awaiting.letters);
        ports.inputSize = readStandardInput(received.data(), received.size());
        if (ports.inputSize == 0 && stopSignal() != 0)
            throw StopRequested{stopSignal()};
    }
    return ports.inputSize != 0;
}

// The next line without its LF, at most longestLine bytes of it; nothing at the end of the
// input. A last line without a line end still counts. Every byte counts, NUL included.
std::optional<std::string> nextLine()
{
    static_assert(clearMark < ' ' && pictureStart < ' ' && pictureEnd < ' ',
                  "player text on a terminal never holds the front's marks");
    std::string line;
    bool started = false;
    for (;;) {
        if (ports.inputPos == ports.inputSize && !refillInput())
            return started ? std::optional(std::move(line)) : std::nullopt;
        started = true;
        const std::string_view rest(received.data() + ports.inputPos, ports.inputSize - ports.inputPos);
        const std::size_t end = rest.find('\n');
        const std::size_t stop = end == std::string_view::npos ? rest.size() : end;
        line.append(rest.substr(0, std::min(stop, longestLine - line.size())));
        ports.inputPos += end == std::string_view::npos ? stop : end + 1;
        if (end != std::string_view::npos)
            return line;
    }
}

} // namespace

// What is still to be written goes out; a failure is told, not thrown.
std::error_code writePending()
{
    const std::string_view bytes(pending.data(), std::exchange(pendingSize, 0));
    const ShapedPicture picture = std::exchange(pendingPicture, {});
    const std::size_t afterClear = std::exchange(pendingAfterClear, 0);
    if (bytes.empty())
        return {};
    if (ports.scripted) {
        if (!ports.discard)
            ports.captured += bytes;
        return {};
    }
    return ports.front ? showOnTerminal(bytes, picture, afterClear) : writeStandardOutput(bytes);
}

void useStandardStreams(Glyphs glyphs)
{
    ports = Ports{};
    pendingSize = 0;
    pendingPicture = {};
    pendingAfterClear = 0;
    ports.terminal = standardOutputIsTerminal();
    ports.typedInput = keepsGameAtEndOfInput();
    ports.utf8Glyphs = glyphs == Glyphs::Automatic ? ports.terminal : glyphs == Glyphs::Utf8;
}

void useScript(std::string input, bool terminal)
{
    ports = Ports{};
    pendingSize = 0;
    pendingPicture = {};
    pendingAfterClear = 0;
    ports.scripted = true;
    ports.terminal = terminal;
    ports.utf8Glyphs = terminal;
    ports.script = std::move(input);
}

void usePlainText()
{
    ports.plain = true;
    ports.utf8Glyphs = true; // through the translation, which makes them plain
}

bool plainText() { return ports.plain; }

void takeOverTerminal()
{
    if (ports.scripted || ports.plain || !ports.terminal)
        return;
    ports.front = startTerminalFront(terminalControls());
    ports.echoed = ports.front && typedLinesEchoed();
}

namespace {

std::string heldWords; // for standard error, until the shell has its screen back

void sayHeldWords()
{
    if (!heldWords.empty())
        writeStandardError(std::exchange(heldWords, {}));
}

} // namespace

std::error_code restoreTerminal()
{
    if (!ports.front) {
        const std::error_code error = writePending();
        sayHeldWords();
        return error;
    }
    ports.front = false;
    const std::string_view unseen(pending.data(), std::exchange(pendingSize, 0));
    pendingPicture = {};
    pendingAfterClear = 0;
    const std::error_code error = stopTerminalFront(unseen);
    sayHeldWords();
    return error;
}

void sayOnStandardError(std::string_view line)
{
    if (ports.front)
        heldWords += line;
    else
        writeStandardError(line);
}

void resizeScriptedTerminal(std::int32_t rows) { ports.scriptedRows = rows; }

void scriptStopSignal(int signal) { ports.scriptedStop = signal; }

void discardOutput() { ports.discard = true; }

std::string takeOutput()
{
    flushOutput();
    return std::exchange(ports.captured, {});
}

void flushOutput()
{
    if (const std::error_code error = writePending()) {
        if (stopSignal() != 0) // the output gave up for it
            throw StopRequested{stopSignal()};
        throw OutputFailed{visibleText(error.message()), error};
    }
}

void giveBackUnusedInput()
{
    if (!ports.scripted)
        giveBackInput(ports.inputSize - ports.inputPos);
    ports.inputSize = 0;
    ports.inputPos = 0;
}

void write(std::string_view gameText)
{
    // Most of the game's text is ASCII, copied as it is.
    if (ports.utf8Glyphs && (gameText.size() >= worthCheckingFirst || !isAscii(gameText)))
        appendAsGlyphs(gameText);
    else
        append(gameText);
}

void writeTyped(std::string_view playerText)
{
    if (ports.terminal)
        appendSafely(playerText);
    else
        append(playerText);
}

std::string visibleText(std::string_view text)
{
    std::string shown;
    auto toShown = [&shown](std::string_view piece) { shown += piece; };
    visibly(text, toShown);
    return shown;
}

void writeOutside(std::string_view outsideText)
{
    auto toOutput = [](std::string_view piece) { append(piece); };
    visibly(outsideText, toOutput);
}

void writeNumber(std::int64_t value)
{
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    append(std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

void endLine() { append("\r\n"); }

void writeLine(std::string_view gameText)
{
    write(gameText);
    endLine();
}

bool picturesInUtf8() { return ports.utf8Glyphs && !ports.plain; }

char* pictureRoom(std::size_t most)
{
    if (outputCapacity - pendingSize < most + 1) // and the picture's mark
        flushOutput();
    beginPicture();
    return pending.data() + pendingSize;
}

void pictureDrawn(std::size_t size, PictureShape shape)
{
    if (ports.front)
        pendingPicture = ShapedPicture{pendingSize, size, shape};
    pendingSize += size;
    endPicture();
}

// Only the terminal front breaks lines, so only it is told.
void beginPicture()
{
    if (ports.front)
        append(pictureStart);
}

void endPicture()
{
    if (ports.front)
        append(pictureEnd);
}

namespace {

std::optional<std::string> (*lineSource)() = nullptr; // a replay's lines
void (*lineNote)(const std::string&) = nullptr;       // a record's

std::string replayedLine()
{
    flushOutput();
    std::optional<std::string> line = lineSource();
    if (stopSignal() != 0)
        throw StopRequested{stopSignal()};
    if (!line)
        endAtEndOfInput();
    if (ports.terminal) {
        writeTyped(*line);
        endLine();
    }
    return *std::move(line);
}

std::string typedLine()
{
    if (lineSource != nullptr)
        return replayedLine();
    // Lines read ahead must not delay a stop: a piped session could go on for many turns.
    if (!ports.scripted && stopSignal() != 0)
        throw StopRequested{stopSignal()};
    std::optional<std::string> line = nextLine();
    if (!line && ports.scripted)
        throw InputEnded{};
    // Ctrl-D, or a window closed: the game in progress is kept, where games are kept at all.
    if (!line && ports.typedInput && !keptGamesFolder().empty())
        throw InputEnded{true};
    if (!line)
        endAtEndOfInput();
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    if (ports.echoed)
        noteTypedLine(*line);
    if (lineNote != nullptr)
        lineNote(*line);
    return *std::move(line);
}

std::string readLineAwaiting(Awaiting what)
{
    awaiting = what;
    return typedLine();
}

} // namespace

void takeLinesFrom(std::optional<std::string> (*source)()) { lineSource = source; }

void noteLinesRead(void (*note)(const std::string&)) { lineNote = note; }

std::string readLine() { return readLineAwaiting({Awaited::Words, {}}); }

std::optional<std::int32_t> parseLeadingInteger(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{})
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> readNumber()
{
    std::string line = readLineAwaiting({Awaited::Number, {}});
    while (line.find_first_not_of(" \t") == std::string::npos)
        line = readLineAwaiting({Awaited::Number, {}});
    return parseLeadingInteger(line);
}

void blankLines(std::int32_t n)
{
    // A clear is one copy rather than dozens of small ones.
    constexpr std::string_view lineEnds = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                          "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    constexpr std::int32_t most = lineEnds.size() / 2;
    for (; n > 0; n -= most)
        append(lineEnds.substr(0, static_cast<std::size_t>(std::min(n, most)) * 2));
}

// On a taller terminal 25 lines would leave the screen before in view; the rows are asked
// at every clear, so that a resize is followed. The terminal front clears with the terminal's
// own control; plain text never clears, it only ends the line.
void clearScreen()
{
    if (ports.front) {
        append(clearMark);
        pendingAfterClear = pendingSize;
        return;
    }
    if (ports.plain) {
        endLine();
        return;
    }
    std::int32_t rows = designedRows;
    if (ports.terminal)
        rows = std::max(rows, ports.scripted ? ports.scriptedRows : terminalRows());
    blankLines(rows);
}

void waitForEnter() { readLineAwaiting({Awaited::Enter, {}}); }

void pressEnter()
{
    write("Press enter to continue");
    waitForEnter();
}

void readChoice(std::string_view letters)
{
    const std::string line = readLineAwaiting({Awaited::Letter, letters});
    char first = line.empty() ? '\r' : line.front();
    if (first >= 'a' && first <= 'z')
        first = static_cast<char>(first - 'a' + 'A');
    game.choice = first;
}

char ask(std::string_view prompt, std::string_view letters)
{
    write(prompt);
    readChoice(letters);
    return game.choice;
}

namespace {

bool failedOnTheWay = false; // endWithFailure was called

} // namespace

void endWithFailure() { failedOnTheWay = true; }

int endProgram(int status)
{
    giveBackUnusedInput();
    if (const int signal = stopSignal())
        endBySignal(signal);
    return status == 0 && failedOnTheWay ? 1 : status;
}

void endAtEndOfInput()
{
    // A write that fails here, or a stop signal, reaches the caller as from any other write.
    endLine();
    flushOutput();
    if (const std::error_code error = restoreTerminal())
        throw OutputFailed{visibleText(error.message()), error};
    std::exit(endProgram(0));
}
