/*
 * Checks that saturatingAdd clamps at both 32-bit limits and that currentRoom takes x as the first
 * index.
 */
#include "core/GameState.h"

#include <limits>

#include "Support.h"

namespace {

class GameStateTest : public GameTest {};

TEST_F(GameStateTest, SaturatingAddStopsAtTheLimits)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(saturatingAdd(10, 2), 12);
    EXPECT_EQ(saturatingAdd(most - 1, 2), most);
    EXPECT_EQ(saturatingAdd(least, -1), least);
    // The sum, 4294967293, exceeds 32 bits although one operand is the minimum, so it must be
    // clamped after a 64-bit addition.
    EXPECT_EQ(saturatingAdd(least, std::int64_t{most} * 3), most);
    EXPECT_EQ(saturatingAdd(-5, 2), -3);
}

TEST_F(GameStateTest, CurrentRoomIsTheRoomAtXThenY)
{
    game.x = 1;
    game.y = 0;
    game.maze[1][0].item = Ruby;
    game.maze[0][1].item = Diamond;
    EXPECT_EQ(currentRoom().item, Ruby);
}

} // namespace
