/*
 * Turns text into a form without control characters and back: escapedText doubles each backslash
 * and spells control bytes as escapes, and unescapedText undoes this, so a round trip gives the
 * same bytes.
 */
#include "core/EscapedText.h"

std::string escapedText(std::string_view text)
{
    std::string out;
    constexpr std::string_view hex = "0123456789abcdef";
    for (const char c : text) {
        // Unsigned, since where char is signed a byte above 127 would be negative, pass for a
        // control character and index hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (byte < 0x20 || byte == 0x7F)
            out.append("\\x").append(1, hex[byte >> 4]).append(1, hex[byte & 0xF]);
        else
            out += c;
    }
    return out;
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lower case only, as escapedText writes them: \x1B is refused.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Nothing when an escape is malformed or a control character stands bare (all are escaped).
std::optional<std::string> unescapedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text escapes
        // nothing.
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '\\' || text[i] == 'r' || text[i] == 'n') {
            out += text[i] == '\\' ? '\\' : text[i] == 'r' ? '\r' : '\n';
        } else if (text[i] == 'x' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For \x1b this is 1 * 16 + 11 = 27.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}
