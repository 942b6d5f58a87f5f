/*
 * Pins chosen points, weights and pictures of the item table, the range of kinds that count as
 * real items, and the two sums over the inventory, including sums too large for 32 bits.
 */
#include "world/ItemCatalogue.h"

#include <limits>

#include "Support.h"

namespace {

class ItemCatalogueTest : public GameTest {};

TEST_F(ItemCatalogueTest, ValuesThatPlayDependsOn)
{
    EXPECT_EQ(ItemCatalogue[LeadBlock].points, 0);
    EXPECT_EQ(ItemCatalogue[LeadBlock].weight, 40);
    EXPECT_EQ(ItemCatalogue[ShowmapSpell].points, 150);
    for (const std::int32_t spell : {13, 14, 15, 16, 17})
        EXPECT_EQ(ItemCatalogue[static_cast<std::size_t>(spell)].weight, 3) << spell;
    for (const std::int32_t free : {18, 19, 20}) {
        EXPECT_EQ(ItemCatalogue[static_cast<std::size_t>(free)].points, 0) << free;
        EXPECT_EQ(ItemCatalogue[static_cast<std::size_t>(free)].weight, 0) << free;
    }
    EXPECT_EQ(ItemCatalogue[GoldSack].picture[1], "<\xA3\xA3>");
    EXPECT_EQ(ItemCatalogue[Key].picture[0], "\xDA-\xBF ");
    EXPECT_EQ(ItemCatalogue[Key].picture[2], " \xC3- ");
}

TEST_F(ItemCatalogueTest, NamelessKindsAreNoRealItems)
{
    // Runs one step past each end of the table, so both bounds are tested along with the gap from
    // 9 to 12.
    for (std::int32_t kind = -1; kind <= itemKindCount; ++kind) {
        const bool nameless = kind < 0 || kind >= itemKindCount || (kind >= 9 && kind <= 12);
        EXPECT_EQ(isRealItem(kind), !nameless) << kind;
    }
    EXPECT_EQ(ItemCatalogue[BlankItem].picture[3], "    ");
    EXPECT_EQ(ItemCatalogue[9].picture[0], "");
}

TEST_F(ItemCatalogueTest, TotalsOverTheInventoryDoNotOverflow)
{
    game.inventory[Diamond] = 2;      // 100 points, 10 weight
    game.inventory[LeadBlock] = 3;    // 0 points, 120 weight
    game.inventory[ShowmapSpell] = 1; // 150 points, 3 weight
    EXPECT_EQ(score(), 250);
    EXPECT_EQ(carriedWeight(), 133);

    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    game.inventory.fill(most);
    // Each number is one kind's weight, 5 * 3 standing for the five spells 13 to 17. They add up
    // to 153, and the points below to 850, so with every count at the 32-bit maximum only a 64-bit
    // sum can hold the result.
    EXPECT_EQ(carriedWeight(), std::int64_t{most} * (5 + 5 + 20 + 30 + 5 + 40 + 8 + 20 + 5 + 5 * 3));
    EXPECT_EQ(score(), std::int64_t{most} * (10 + 50 + 50 + 100 + 40 + 0 + 60 + 50 + 40 + 100 + 50 + 50 + 100 + 150));
}

} // namespace
