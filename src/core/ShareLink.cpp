#include "core/ShareLink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <zlib.h>

namespace {

constexpr std::string_view marker = "#record=";
constexpr std::string_view bareMarker = "record=";
constexpr std::string_view tooLarge = "too large for a record in a link (over 65536 bytes)";
constexpr std::string_view notBase64url = "a damaged link: its record is not in base64url";
constexpr std::string_view notDeflated = "a damaged link: its record's deflated data is damaged or cut short";
static_assert(largestLinkedRecord == 65536, "the words above name the limit");

// The 64 letters of base64url (RFC 4648, section 5), and -1 for every other byte.
constexpr std::array<int, 256> sextets = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}();

// Strictly base64url: its alphabet only, '=' padding optional but then whole, and no bits left
// over that an encoder would have written as zeros.
std::optional<std::string> base64urlDecoded(std::string_view text)
{
    if (text.size() % 4 == 0 && text.ends_with("=="))
        text.remove_suffix(2);
    else if (text.size() % 4 == 0 && text.ends_with('='))
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const int sextet = sextets[static_cast<unsigned char>(c)];
        if (sextet < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    if ((bits & ((1U << held) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

// Raw deflate inflated into at most the limit and one byte more, so that a small link that
// would inflate without bound stops as soon as it passes the limit. Nothing may follow its end.
// Why not, in `refusal`, when nothing is returned.
std::optional<std::string> inflated(const std::string& deflated, std::string& refusal)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        refusal = "a link cannot be inflated: zlib could not start";
        return std::nullopt;
    }
    std::string text(largestLinkedRecord + 1, '\0');
    // zlib's interface is C's: it reads through a non-const pointer but never writes there.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t size = text.size() - stream.avail_out;
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    refusal = size > largestLinkedRecord ? tooLarge : whole ? "" : notDeflated;
    if (!refusal.empty())
        return std::nullopt;
    text.resize(size);
    return text;
}

} // namespace

bool looksLikeShareLink(std::string_view argument)
{
    return argument.find(marker) != std::string_view::npos || argument.starts_with(bareMarker);
}

RecordReading readShareLink(std::string_view link)
{
    if (!looksLikeShareLink(link))
        return {std::nullopt, "not a link to a record (no #record= in it)"};
    const std::size_t at = link.find(marker);
    const std::string_view encoded =
        at != std::string_view::npos ? link.substr(at + marker.size()) : link.substr(bareMarker.size());
    // Refused unread when even its deflated form would pass the limit.
    if (encoded.size() / 4 * 3 > largestLinkedRecord)
        return {std::nullopt, std::string(tooLarge)};
    const std::optional<std::string> deflated = base64urlDecoded(encoded);
    if (!deflated)
        return {std::nullopt, std::string(notBase64url)};
    std::string refusal;
    const std::optional<std::string> text = inflated(*deflated, refusal);
    if (!text)
        return {std::nullopt, refusal};
    return readRecord(*text);
}
