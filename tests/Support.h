// Shared helpers for the tests: fresh game state, scripted console and random draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Random.h"

// Expected screens are written with plain line breaks; the game ends its lines with CR LF.
inline std::string crlf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Like crlf, for screens whose lines keep trailing blanks: each line is written with a '$'
// after its last character, as `cat -A` shows it, and the '$' is dropped.
inline std::string screen(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '$' && (i + 1 == text.size() || text[i + 1] == '\n')))
            plain += text[i];
    return crlf(plain);
}

// Expected rooms are drawn with the corner glyphs; the game writes their code page 437 bytes.
inline std::string cp437(std::string text)
{
    const std::pair<std::string_view, char> corners[] = {
        {"\u250C", '\xDA'}, {"\u2510", '\xBF'}, {"\u2514", '\xC0'}, {"\u2518", '\xD9'}};
    for (const auto& [glyph, byte] : corners)
        for (std::size_t at = text.find(glyph); at != std::string::npos; at = text.find(glyph))
            text.replace(at, glyph.size(), 1, byte);
    return text;
}

// Input lines for a script: each gets a line end.
inline std::string lines(std::initializer_list<std::string_view> typed)
{
    std::string out;
    for (std::string_view line : typed) {
        out += line;
        out += '\n';
    }
    return out;
}

// A file's bytes, as they are on disk; empty when there is no such file.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A new empty folder under the system's temporary folder, for the caller alone; the caller
// removes it.
inline std::filesystem::path makeTemporaryFolder(std::string_view prefix)
{
    std::random_device entropy;
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(folder))
            return folder;
    }
}

// n empty lines, as blankLines writes them.
inline std::string lineEnds(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += "\r\n";
    return s;
}

inline const std::string clearedScreen = lineEnds(25);

// The fuzzers' seeds and the inputs they found faults with, which the tests feed the readers again.
inline const std::filesystem::path fuzzFolder = std::filesystem::path(OMBRIX_SOURCE_DIR) / "fuzz";

// How long a test waits for the program to say anything more before it gives up on it.
inline constexpr int silenceLimitMs = 20000;

// Every test starts from a zeroed game, an input script and scripted random draws.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = GameState{};
        useScript("");
        scriptRandomDraws({});
    }
    void TearDown() override { game = GameState{}; }

    static void input(std::string script, bool terminal = false) { useScript(std::move(script), terminal); }
    static void draws(std::vector<std::int32_t> values) { scriptRandomDraws(std::move(values)); }
    static std::string output() { return takeOutput(); }
};
