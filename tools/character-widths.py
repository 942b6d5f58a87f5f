#!/usr/bin/env python3
"""Writes src/core/CharacterWidths.cpp: the columns a terminal gives each character, from the
WIDTH section of the C library's UTF-8 character map (glibc's locales package), the very table
behind wcwidth. Run it again when that map follows a newer Unicode:

    tools/character-widths.py [/usr/share/i18n/charmaps/UTF-8.gz] > src/core/CharacterWidths.cpp
"""
import gzip
import re
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/i18n/charmaps/UTF-8.gz"
with gzip.open(path, "rt", encoding="ascii", errors="replace") as charmap:
    text = charmap.read()
section = text[text.index("\nWIDTH\n") + 7 : text.index("\nEND WIDTH")]

ranges = []
for line in section.splitlines():
    match = re.fullmatch(r"<U([0-9A-F]+)>(?:\.\.\.<U([0-9A-F]+)>)?\s+([02])", line.strip())
    if not match:
        sys.exit("unexpected line in the WIDTH section: " + line)
    first = int(match[1], 16)
    last = int(match[2] or match[1], 16)
    width = int(match[3])
    if ranges and ranges[-1][1] + 1 == first and ranges[-1][2] == width:
        ranges[-1][1] = last
    else:
        ranges.append([first, last, width])
ranges.sort()

version = re.search(r"Unicode ([0-9]+(?:\.[0-9]+)*)", text)
print("// The columns a terminal gives a character, as the C library's wcwidth counts them: written by")
print("// tools/character-widths.py from the WIDTH section of glibc's UTF-8 character map"
      + (f" (Unicode {version[1]})." if version else "."))
print("// Every character not listed takes one column.")
print('#include "core/CharacterWidths.h"')
print()
print("#include <algorithm>")
print("#include <array>")
print()
print("namespace {")
print()
print("struct WidthRange {")
print("    char32_t first;")
print("    char32_t last;")
print("    std::int32_t columns;")
print("};")
print()
print("// One range a line, as the character map lists them.")
print("// clang-format off")
print(f"constexpr std::array<WidthRange, {len(ranges)}> widthRanges{{{{")
for first, last, width in ranges:
    print(f"    {{0x{first:04X}, 0x{last:04X}, {width}}},")
print("}};")
print("// clang-format on")
print("constexpr bool before(const WidthRange& range, char32_t point) { return range.last < point; }")
print("static_assert(std::is_sorted(widthRanges.begin(), widthRanges.end(),")
print("                             [](const WidthRange& a, const WidthRange& b) { return a.last < b.first; }));")
print()
print("} // namespace")
print()
print("std::int32_t columnsOfCharacter(char32_t point)")
print("{")
print("    const auto* const range = std::lower_bound(widthRanges.begin(), widthRanges.end(), point, before);")
print("    return range != widthRanges.end() && range->first <= point ? range->columns : 1;")
print("}")
