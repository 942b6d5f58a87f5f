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

#include "core/GameState.h"
#include "core/Terminal.h"
#include "platform/Platform.h"

namespace {

// A long text that the game writes again and again (a room's view) with its glyphs converted.
struct ConvertedText {
    std::string source;
    std::string converted;
};

struct Ports {
    bool scripted = false;
    bool utf8Glyphs = false;        // bytes above 127 translated: to UTF-8, or plain ASCII
    bool plain = false;             // plain ASCII words for screen readers: no clears, no pictures
    bool terminal = false;          // player text made safe, clears as tall as the rows
    bool typedInput = false;        // its end keeps the game in progress (keepsGameAtEndOfInput)
    bool front = false;             // the terminal front shows the output (Terminal.h)
    bool echoed = false;            // the terminal shows the lines typed
    bool discard = false;           // scripted output is dropped, not captured
    std::int32_t scriptedRows = 25; // rows of a scripted terminal
    int scriptedStop = 0;           // the stop signal that ends the script, or 0 for the end of input
    std::string script;             // scripted input, handed to the input buffer a block at a time
    std::size_t scriptPos = 0;      // as standard input would be
    std::size_t inputPos = 0;       // received[inputPos, inputSize) is read but not yet taken
    std::size_t inputSize = 0;
    std::string captured;                   // scripted output
    std::array<ConvertedText, 4> converted; // the last long texts converted, for these ports
    std::size_t nextConverted = 0;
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

struct Glyph {
    unsigned char cp437;
    std::string_view utf8;
};
// The code page 437 bytes that the game's text uses.
constexpr std::array<Glyph, 7> cp437Glyphs{{
    {0xDA, "\u250C"}, // ┌
    {0xBF, "\u2510"}, // ┐
    {0xC0, "\u2514"}, // └
    {0xD9, "\u2518"}, // ┘
    {0xC2, "\u252C"}, // ┬
    {0xC3, "\u251C"}, // ├
    {0xA3, "\u00FA"}, // ú
}};

static_assert(std::all_of(cp437Glyphs.begin(), cp437Glyphs.end(),
                          [](const Glyph& glyph) { return glyph.utf8.size() <= 3; }),
              "a byte becomes three at most");

// What each byte above 127 becomes, looked up at once; a byte the game never writes shows as "?".
constexpr std::array<std::string_view, 256> utf8OfByte = [] {
    std::array<std::string_view, 256> table{};
    table.fill("?");
    for (const Glyph& glyph : cp437Glyphs)
        table[glyph.cp437] = glyph.utf8;
    return table;
}();

bool isAscii(std::string_view text)
{
    std::uint64_t any = 0;
    std::size_t at = 0;
#ifdef __SSE2__
    for (; at + 16 <= text.size(); at += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at))) != 0)
            return false;
#endif
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, text.data() + at, 8);
        any |= eight;
    }
    for (; at < text.size(); ++at)
        any |= static_cast<unsigned char>(text[at]);
    return (any & 0x8080808080808080U) == 0;
}

// Converts text to `output`, which has room for three bytes for each byte of it and sixteen
// more: runs of ASCII are copied sixteen or eight bytes at a time. Returns the bytes written.
std::size_t convertInto(std::string_view text, char* const output)
{
    constexpr std::uint64_t topBits = 0x8080808080808080U;
    char* out = output;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t ascii = 0;
#ifdef __SSE2__
        if (at + 16 <= text.size()) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sixteen);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(sixteen));
            ascii = high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
        } else
#endif
            if (at + 8 <= text.size()) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, text.data() + at, 8);
            std::memcpy(out, &eight, 8);
            ascii = (eight & topBits) == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(eight & topBits) / 8);
        } else if (static_cast<unsigned char>(text[at]) < 0x80) {
            *out = text[at];
            ascii = 1;
        }
        out += ascii;
        at += ascii;
        if (at == text.size() || static_cast<unsigned char>(text[at]) < 0x80)
            continue;
        const std::string_view glyph = ports.plain ? "+" : utf8OfByte[static_cast<unsigned char>(text[at])];
        std::memcpy(out, glyph.data(), glyph.size());
        out += glyph.size();
        ++at;
    }
    return static_cast<std::size_t>(out - output);
}

constexpr std::size_t roomForConverting(std::size_t size) { return size * 3 + 16; }

// A text as long as a room's view is converted once and kept; its next writes are one copy.
constexpr std::size_t worthKeeping = 256;

const std::string& convertedOnce(std::string_view text)
{
    for (const ConvertedText& kept : ports.converted)
        if (kept.source == text)
            return kept.converted;
    ConvertedText& slot = ports.converted[ports.nextConverted];
    ports.nextConverted = (ports.nextConverted + 1) % ports.converted.size();
    slot.source = text;
    slot.converted.resize(roomForConverting(text.size()));
    slot.converted.resize(convertInto(text, slot.converted.data()));
    return slot.converted;
}

// Out of line, like the escaping below: only a terminal needs them, and a pipe must not pay.
// Plain text has no glyphs: a corner becomes "+".
[[gnu::noinline]] void appendAsGlyphs(std::string_view text)
{
    if (isAscii(text)) { // most of the game's text: copied as it is
        append(text);
        return;
    }
    if (text.size() >= worthKeeping) {
        append(convertedOnce(text));
        return;
    }
    if (outputCapacity - pendingSize < roomForConverting(text.size()))
        flushOutput();
    pendingSize += convertInto(text, pending.data() + pendingSize);
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when it is none.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the second byte's range excludes overlong forms and surrogates
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// A control character as `cat -v` shows it: ^[ for ESC, ^? for DEL, M-^[ for CSI.
template <typename Sink>
void controlVisibly(unsigned char control, Sink& sink)
{
    if (control >= 0x80) {
        sink("M-");
        control = static_cast<unsigned char>(control - 0x80);
    }
    const std::array<char, 2> shown{'^', control == 0x7F ? '?' : static_cast<char>(control + 0x40)};
    sink(std::string_view(shown.data(), shown.size()));
}

// The code point of a well-formed UTF-8 sequence.
char32_t codePointOf(std::string_view sequence)
{
    constexpr std::array<unsigned char, 5> leadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(sequence[0]) & leadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        point = (point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return point;
}

// Characters that show nothing, or turn the text after them around: a name could hide behind
// them or make the game's own words read otherwise.
bool hidesOrReorders(char32_t point)
{
    return (point >= 0x200B && point <= 0x200F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

template <typename Sink>
void codePointVisibly(char32_t point, Sink& sink)
{
    std::array<char, 12> shown{'<', 'U', '+'};
    std::size_t size = 3;
    for (int shift = 12; shift >= 0; shift -= 4)
        shown[size++] = "0123456789ABCDEF"[(point >> shift) & 0xF];
    shown[size++] = '>';
    sink(std::string_view(shown.data(), size));
}

// Player text may come from a saved game of anyone's; on a terminal its escape sequences
// would retitle the window, clear it or fill the clipboard. Printable UTF-8 stays as typed.
template <typename Sink>
void visibly(std::string_view text, Sink& sink)
{
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        const std::size_t length = byte < 0x80 ? 1 : utf8SequenceLength(text);
        const bool c1InUtf8 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || (length == 0 && byte < 0xA0)) {
            controlVisibly(byte, sink);
        } else if (c1InUtf8) {
            controlVisibly(static_cast<unsigned char>(text[1]), sink);
        } else if (length == 3 && hidesOrReorders(codePointOf(text.substr(0, 3)))) {
            codePointVisibly(codePointOf(text.substr(0, 3)), sink);
        } else {
            sink(text.substr(0, std::max<std::size_t>(length, 1)));
        }
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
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
    if (bytes.empty())
        return {};
    if (ports.scripted) {
        if (!ports.discard)
            ports.captured += bytes;
        return {};
    }
    return ports.front ? showOnTerminal(bytes) : writeStandardOutput(bytes);
}

void useStandardStreams(Glyphs glyphs)
{
    ports = Ports{};
    pendingSize = 0;
    ports.terminal = standardOutputIsTerminal();
    ports.typedInput = keepsGameAtEndOfInput();
    ports.utf8Glyphs = glyphs == Glyphs::Automatic ? ports.terminal : glyphs == Glyphs::Utf8;
}

void useScript(std::string input, bool terminal)
{
    ports = Ports{};
    pendingSize = 0;
    ports.scripted = true;
    ports.terminal = terminal;
    ports.utf8Glyphs = terminal;
    ports.script = std::move(input);
}

void usePlainText()
{
    ports.plain = true;
    ports.converted = {};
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

std::error_code restoreTerminal()
{
    if (!ports.front)
        return writePending();
    ports.front = false;
    const std::string_view unseen(pending.data(), std::exchange(pendingSize, 0));
    return stopTerminalFront(unseen);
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
        throw OutputFailed{error.message()};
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
    if (ports.utf8Glyphs)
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

std::string typedLine()
{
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
    return *std::move(line);
}

std::string readLineAwaiting(Awaiting what)
{
    awaiting = what;
    return typedLine();
}

} // namespace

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

int endProgram(int status)
{
    giveBackUnusedInput();
    if (const int signal = stopSignal())
        endBySignal(signal);
    return status;
}

void endAtEndOfInput()
{
    // A write that fails here, or a stop signal, reaches the caller as from any other write.
    endLine();
    flushOutput();
    if (const std::error_code error = restoreTerminal())
        throw OutputFailed{error.message()};
    std::exit(endProgram(0));
}
