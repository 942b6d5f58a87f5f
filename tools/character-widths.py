#!/usr/bin/env python3
"""Writes src/core/CharacterWidths.cpp: the columns a terminal gives each character, from the
WIDTH section of the C library's UTF-8 character map (glibc's locales package), the very table
behind wcwidth; and the characters that show nothing or turn text around, from Unicode's own
data (Debian's unicode-data package): every Default_Ignorable_Code_Point and every
Bidi_Control. Run it again when either follows a newer Unicode:

    tools/character-widths.py [/usr/share/i18n/charmaps/UTF-8.gz [/usr/share/unicode]] > src/core/CharacterWidths.cpp
"""
import gzip
import re
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/i18n/charmaps/UTF-8.gz"
unicode_folder = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/unicode"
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


def code_points_with(file_name, wanted):
    """The ranges of a property in one of Unicode's data files, joined where they touch, and
    the Unicode version the file names on its first line."""
    found = []
    with open(f"{unicode_folder}/{file_name}", encoding="utf-8") as data:
        first = data.readline()
        for line in data:
            fields = line.split("#")[0].split(";")
            if len(fields) != 2 or fields[1].strip() != wanted:
                continue
            first_point, _, last_point = fields[0].strip().partition("..")
            found.append([int(first_point, 16), int(last_point or first_point, 16)])
    if not found:
        sys.exit(f"no {wanted} in {file_name}")
    return found, re.search(r"-([0-9]+(?:\.[0-9]+)*)\.txt", first)


def zero_width(point):
    return any(first <= point <= last and width == 0 for first, last, width in ranges)


ignorable, unicode_version = code_points_with("DerivedCoreProperties.txt", "Default_Ignorable_Code_Point")
bidi_controls, _ = code_points_with("PropList.txt", "Bidi_Control")
# And the format characters that take no column (U+FFF9, the interlinear annotation anchor):
# as invisible as the ignorable ones, though Unicode does not call them so.
invisible_formats = []
with open(f"{unicode_folder}/UnicodeData.txt", encoding="utf-8") as data:
    for line in data:
        fields = line.split(";")
        if fields[2] == "Cf" and zero_width(int(fields[0], 16)):
            invisible_formats.append([int(fields[0], 16), int(fields[0], 16)])
invisible = []
for first, last in sorted(ignorable + bidi_controls + invisible_formats):
    if invisible and first <= invisible[-1][1] + 1:
        invisible[-1][1] = max(invisible[-1][1], last)
    else:
        invisible.append([first, last])
print("// The columns a terminal gives a character, as the C library's wcwidth counts them: written by")
print("// tools/character-widths.py from the WIDTH section of glibc's UTF-8 character map"
      + (f" (Unicode {version[1]})." if version else "."))
print("// Every character not listed takes one column. Beside it, the characters that show nothing or")
print("// turn the text after them around (Default_Ignorable_Code_Point, Bidi_Control and the format")
print("// characters of no width, from Unicode's own data" + (f", Unicode {unicode_version[1]})." if unicode_version else ")."))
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
print("struct PointRange {")
print("    char32_t first;")
print("    char32_t last;")
print("};")
print()
print("// Default-ignorable code points, bidirectional controls and format characters of no width, their")
print("// ranges joined where they touch.")
print("// clang-format off")
print(f"constexpr std::array<PointRange, {len(invisible)}> invisibleRanges{{{{")
for first, last in invisible:
    print(f"    {{0x{first:04X}, 0x{last:04X}}},")
print("}};")
print("// clang-format on")
print("static_assert(std::is_sorted(invisibleRanges.begin(), invisibleRanges.end(),")
print("                             [](const PointRange& a, const PointRange& b) { return a.last < b.first; }));")
print()
print("} // namespace")
print()
print("std::int32_t columnsOfCharacter(char32_t point)")
print("{")
print("    const auto* const range = std::lower_bound(widthRanges.begin(), widthRanges.end(), point, before);")
print("    return range != widthRanges.end() && range->first <= point ? range->columns : 1;")
print("}")
print()
print("bool hidesOrReorders(char32_t point)")
print("{")
print("    const auto* const range = std::lower_bound(invisibleRanges.begin(), invisibleRanges.end(), point,")
print("                                               [](const PointRange& r, char32_t p) { return r.last < p; });")
print("    return range != invisibleRanges.end() && range->first <= point;")
print("}")
