// The conversion of text for the output: code page 437's glyphs as UTF-8 in one table, and
// the checks of UTF-8 that the visible form of outside text needs.
#include "core/TextForOutput.h"

#include <bit>

#include "core/Console.h"

static_assert(std::all_of(cp437Glyphs.begin(), cp437Glyphs.end(),
                          [](const Glyph& glyph) { return glyph.utf8.size() <= 3; }),
              "a byte becomes three at most");

namespace {

// What each byte above 127 becomes, looked up at once and written with one move of four bytes;
// a byte the game never writes shows as "?".
struct Converted {
    std::array<char, 4> bytes;
    std::size_t size;
};
constexpr std::array<Converted, 256> utf8OfByte = [] {
    std::array<Converted, 256> table{};
    table.fill({{'?'}, 1});
    for (const Glyph& glyph : cp437Glyphs) {
        Converted& converted = table[glyph.cp437];
        converted.size = glyph.utf8.size();
        std::copy(glyph.utf8.begin(), glyph.utf8.end(), converted.bytes.begin());
    }
    return table;
}();
constexpr Converted plainGlyph{{'+'}, 1};

} // namespace

// Converts text to `output`, which has room for three bytes for each byte of it and sixteen
// more: runs of ASCII are copied sixteen or eight bytes at a time, a glyph with one move.
// Returns the bytes written.
std::size_t convertInto(std::string_view text, char* const output, bool plain)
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
        const Converted& glyph = plain ? plainGlyph : utf8OfByte[static_cast<unsigned char>(text[at])];
        std::memcpy(out, glyph.bytes.data(), glyph.bytes.size());
        out += glyph.size;
        ++at;
    }
    return static_cast<std::size_t>(out - output);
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

// The code point of a well-formed UTF-8 sequence.
char32_t codePointOf(std::string_view sequence)
{
    constexpr std::array<unsigned char, 5> leadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(sequence[0]) & leadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        point = (point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return point;
}
