// How many columns a terminal gives a character: 2 for a wide one (CJK, most emoji), 0 for a
// combining mark or an invisible format character, 1 for the rest. The same on every system,
// from a table of the program's own (CharacterWidths.cpp), since Windows has no wcwidth and the
// C library's answers only in a UTF-8 locale, which the game never sets.
#pragma once

#include <cstdint>

std::int32_t columnsOfCharacter(char32_t point);

// A character that shows nothing or turns the text after it around: every default-ignorable
// code point (zero-width characters, U+2060, the soft hyphen, variation selectors, the tag
// characters), every bidirectional control, every format character of no width (U+FFF9). A
// name could hide behind one, or make the game's own words read otherwise.
bool hidesOrReorders(char32_t point);
