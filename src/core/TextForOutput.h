// The conversion of text for the output: the game's code page 437 bytes as UTF-8 glyphs, and
// outside text in a form a terminal may safely show (control characters and the invisible
// ones that hide or reorder text made visible; UTF-8 checked). The console's dialogue uses it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/CharacterWidths.h"

inline bool isAscii(std::string_view text)
{
    constexpr std::uint64_t topBits = 0x8080808080808080U;
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    // Short texts, most of the game's, are read in two overlapping pieces.
    const auto piece = [bytes](std::size_t at, auto word) {
        std::memcpy(&word, bytes + at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    if (size >= 8 && size <= 16)
        return ((piece(0, std::uint64_t{}) | piece(size - 8, std::uint64_t{})) & topBits) == 0;
    if (size >= 4 && size < 8)
        return ((piece(0, std::uint32_t{}) | piece(size - 4, std::uint32_t{})) & topBits) == 0;
    if (size < 4) {
        unsigned any = 0;
        for (std::size_t at = 0; at < size; ++at)
            any |= static_cast<unsigned char>(bytes[at]);
        return any < 0x80;
    }
    std::uint64_t any = 0;
    std::size_t at = 0;
#ifdef __SSE2__
    for (; at + 16 <= size; at += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at))) != 0)
            return false;
#endif
    for (; at + 8 <= size; at += 8)
        any |= piece(at, std::uint64_t{});
    if (at < size)
        any |= piece(size - 8, std::uint64_t{}); // the last few, with some already seen
    return (any & topBits) == 0;
}

// Converts text to `output`, which has room for three bytes for each byte of it and sixteen
// more: runs of ASCII are copied sixteen or eight bytes at a time, a glyph with one move.
// Returns the bytes written.
// Plain text has no glyphs: a corner becomes "+".
std::size_t convertInto(std::string_view text, char* output, bool plain);

constexpr std::size_t roomForConverting(std::size_t size) { return size * 3 + 16; }

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when it is none.
std::size_t utf8SequenceLength(std::string_view text);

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
char32_t codePointOf(std::string_view sequence);

// At least four hex digits, as Unicode writes them: <U+00AD>, <U+E0041>.
template <typename Sink>
void codePointVisibly(char32_t point, Sink& sink)
{
    std::array<char, 12> shown{'<', 'U', '+'};
    std::size_t size = 3;
    const int firstShift = point > 0xFFFFF ? 20 : point > 0xFFFF ? 16 : 12;
    for (int shift = firstShift; shift >= 0; shift -= 4)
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
        } else if (length >= 2 && hidesOrReorders(codePointOf(text.substr(0, length)))) {
            codePointVisibly(codePointOf(text.substr(0, length)), sink);
        } else {
            sink(text.substr(0, std::max<std::size_t>(length, 1)));
        }
        text.remove_prefix(std::max<std::size_t>(length, 1));
    }
}
