#include "core/Console.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <unistd.h>
#include <utility>

#include "core/GameState.h"

namespace {

struct Ports {
    bool scripted = false;
    bool terminal = false;
    bool discard = false; // scripted output is dropped, not captured
    std::string script;   // scripted input and the read position in it
    std::size_t scriptPos = 0;
    std::string captured; // scripted output
    std::string pending;  // written but not yet flushed
};
Ports ports;

constexpr std::size_t flushThreshold = 1 << 16;

struct Glyph {
    unsigned char cp437;
    std::string_view utf8;
};
// The code page 437 bytes that the game's text uses.
constexpr std::array<Glyph, 7> glyphs{{
    {0xDA, "\u250C"}, // ┌
    {0xBF, "\u2510"}, // ┐
    {0xC0, "\u2514"}, // └
    {0xD9, "\u2518"}, // ┘
    {0xC2, "\u252C"}, // ┬
    {0xC3, "\u251C"}, // ├
    {0xA3, "\u00FA"}, // ú
}};

void appendAsGlyphs(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ports.pending += c;
            continue;
        }
        std::string_view glyph = "?";
        for (const Glyph& g : glyphs)
            if (g.cp437 == byte)
                glyph = g.utf8;
        ports.pending += glyph;
    }
}

void append(std::string_view bytes)
{
    ports.pending += bytes;
    if (ports.pending.size() >= flushThreshold)
        flushOutput();
}

std::optional<std::string> nextScriptLine()
{
    if (ports.scriptPos >= ports.script.size())
        return std::nullopt;
    const std::size_t end = ports.script.find('\n', ports.scriptPos);
    const std::size_t stop = end == std::string::npos ? ports.script.size() : end;
    std::string line = ports.script.substr(ports.scriptPos, stop - ports.scriptPos);
    ports.scriptPos = end == std::string::npos ? ports.script.size() : end + 1;
    return line;
}

// Byte by byte, so that a NUL typed into a line is kept like any other byte.
std::optional<std::string> nextStandardLine()
{
    std::string line;
    for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
        if (c == '\n')
            return line;
        line += static_cast<char>(c);
    }
    if (line.empty())
        return std::nullopt; // a last line without a line end still counts
    return line;
}

} // namespace

void useStandardStreams()
{
    ports = Ports{};
    ports.terminal = isatty(STDOUT_FILENO) == 1;
}

void useScript(std::string input, bool terminal)
{
    ports = Ports{};
    ports.scripted = true;
    ports.terminal = terminal;
    ports.script = std::move(input);
}

void discardOutput() { ports.discard = true; }

std::string takeOutput()
{
    flushOutput();
    return std::exchange(ports.captured, {});
}

void flushOutput()
{
    if (ports.scripted) {
        if (!ports.discard)
            ports.captured += ports.pending;
    } else {
        std::fwrite(ports.pending.data(), 1, ports.pending.size(), stdout);
        std::fflush(stdout);
    }
    ports.pending.clear();
}

void write(std::string_view gameText)
{
    if (ports.terminal)
        appendAsGlyphs(gameText);
    else
        ports.pending += gameText;
    if (ports.pending.size() >= flushThreshold)
        flushOutput();
}

void writeTyped(std::string_view playerText) { append(playerText); }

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

std::string readLine()
{
    flushOutput();
    std::optional<std::string> line = ports.scripted ? nextScriptLine() : nextStandardLine();
    if (!line)
        throw InputEnded{};
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return *std::move(line);
}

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
    std::string line = readLine();
    while (line.find_first_not_of(" \t") == std::string::npos)
        line = readLine();
    return parseLeadingInteger(line);
}

void blankLines(std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        endLine();
}

void clearScreen() { blankLines(25); }

void pressEnter()
{
    write("Press enter to continue");
    readLine();
}

void readChoice()
{
    const std::string line = readLine();
    char first = line.empty() ? '\r' : line.front();
    if (first >= 'a' && first <= 'z')
        first = static_cast<char>(first - 'a' + 'A');
    game.choice = first;
}

char ask(std::string_view prompt)
{
    write(prompt);
    readChoice();
    return game.choice;
}
