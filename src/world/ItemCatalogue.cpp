/*
 * Totals the inventory's weight or points with one shared sum of count times catalogue value.
 */
#include "world/ItemCatalogue.h"

namespace {

std::int64_t inventorySum(std::int32_t ItemEntry::*value)
{
    std::int64_t sum = 0;
    // The count is widened before multiplying, or a large one could overflow.
    for (std::size_t kind = 0; kind < ItemCatalogue.size(); ++kind)
        sum += std::int64_t{game.inventory[kind]} * (ItemCatalogue[kind].*value);
    return sum;
}

} // namespace

std::int64_t carriedWeight() { return inventorySum(&ItemEntry::weight); }

std::int64_t score() { return inventorySum(&ItemEntry::points); }
