// A text on one line, as a record writes it and the hall of fame writes its names: backslash,
// CR, LF and the other control characters escaped (\\, \r, \n, \xHH); nothing else is escaped, so
// UTF-8 names read as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A text escaped to stand on one line, and back; nothing when it is malformed.
std::string escapedText(std::string_view text);
std::optional<std::string> unescapedText(std::string_view text);
