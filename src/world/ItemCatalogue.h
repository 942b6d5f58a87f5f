// The item catalogue: picture, name, points and weight of every ItemKind.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/GameState.h"

using Picture = std::array<std::string_view, 4>; // four lines, top first, 4 bytes each

struct ItemEntry {
    Picture picture;
    std::string_view name; // empty for the kinds that are no real item
    std::int32_t points;
    std::int32_t weight;
};

// Indexed by ItemKind. Picture bytes are code page 437.
// clang-format off
inline constexpr std::array<ItemEntry, itemKindCount> ItemCatalogue{{
    /*  0 */ {{"\xDA--\xBF", "|TT|", "|TT|", "\xC0--\xD9"}, "treasure", 10, 5},      // ┌--┐ └--┘
    /*  1 */ {{" __ ", "/DD\\", "\\DD/", " ^^ "}, "diamond", 50, 5},
    /*  2 */ {{"/\\/\\", "\\GG/", "/GG\\", "\\/\\/"}, "gold bar", 50, 20},
    /*  3 */ {{"/--\\", "\\PP/", "/PP\\", "\\--/"}, "platinum block", 100, 30},
    /*  4 */ {{"\xDA--\xBF", "|EE|", "|EE|", "\xC0--\xD9"}, "emerald", 40, 5},       // ┌--┐ └--┘
    /*  5 */ {{"(==)", "(Pb)", "(Pb)", "(==)"}, "lead block", 0, 40},
    /*  6 */ {{"\xDA--\xBF", "|SS|", "|SS|", "\xC0--\xD9"}, "sapphire", 60, 8},      // ┌--┐ └--┘
    /*  7 */ {{"/^^\\", "<\xA3\xA3>", "<\xA3\xA3>", "\\^^/"}, "gold sack", 50, 20},  // <úú>
    /*  8 */ {{"//\\\\", "/RR\\", "\\RR/", "\\\\//"}, "ruby", 40, 5},
    /*  9 */ {{"", "", "", ""}, "", 0, 0},
    /* 10 */ {{"", "", "", ""}, "", 0, 0},
    /* 11 */ {{"    ", "    ", "    ", "    "}, "", 0, 0},
    /* 12 */ {{"", "", "", ""}, "", 0, 0},
    /* 13 */ {{"1234", "5Te6", "7eT8", "9012"}, "teleportation spell", 100, 3},
    /* 14 */ {{"1234", "5Ki6", "7iK8", "9012"}, "kill spell", 50, 3},
    /* 15 */ {{"1234", "5Pb6", "7Au8", "9012"}, "lead to gold spell", 50, 3},
    /* 16 */ {{"1234", "5+-6", "7-+8", "9012"}, "life spell", 100, 3},
    /* 17 */ {{"1234", "5NN6", "7NN8", "9012"}, "showmap spell", 150, 3},
    /* 18 */ {{"^^^^", "|??|", "|??|", "----"}, "mystery treasure", 0, 0},
    /* 19 */ {{"\xDA-\xBF ", "\xC0\xC2\xD9 ", " \xC3- ", " \xC3- "}, "key", 0, 0},   // ┌-┐ └┬┘ ├-
    /* 20 */ {{"\xDA--\xBF", "|FF|", "|FF|", "\xC0--\xD9"}, "food", 0, 0},          // ┌--┐ └--┘
}};
// clang-format on

static_assert(ItemCatalogue.size() == 21);
static_assert(
    [] {
        for (const ItemEntry& entry : ItemCatalogue)
            for (std::string_view line : entry.picture)
                if (!line.empty() && line.size() != 4)
                    return false;
        return true;
    }(),
    "every picture line is 4 bytes wide");

// A kind with a name is a real item; the others can be neither listed nor revealed.
constexpr bool isRealItem(std::int32_t kind)
{
    return kind >= 0 && kind < itemKindCount && !ItemCatalogue[static_cast<std::size_t>(kind)].name.empty();
}

// Sums over the inventory, in 64 bits: loaded counts may be anywhere in the 32-bit range.
std::int64_t carriedWeight();
std::int64_t score();
