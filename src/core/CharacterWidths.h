// How many columns a terminal gives a character: 2 for a wide one (CJK, most emoji), 0 for a
// combining mark or an invisible format character, 1 for the rest. The same on every system,
// from a table of the program's own (CharacterWidths.cpp), since Windows has no wcwidth and the
// C library's answers only in a UTF-8 locale, which the game never sets.
#pragma once

#include <cstdint>

std::int32_t columnsOfCharacter(char32_t point);
