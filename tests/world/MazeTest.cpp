/*
 * Checks the fixed maze that setUpMaze writes into game.maze, by sample rooms, by totals and by a
 * walk through its doors, and then the rules for which rooms may take an item. Every test starts
 * from setUpMaze, as the maze is shared game state. Where placeLifeSpell picks rooms, draws
 * supplies the numbers beforehand, two for each room tried.
 */
#include "world/Maze.h"

#include <map>
#include <queue>

#include "Support.h"
#include "world/ItemCatalogue.h"

namespace {

class MazeTest : public GameTest {};

// Works as a count because a door field is 0 or 1. A door between two rooms is a field in both, so
// sums over the maze count it twice.
int openDoors(const Room& room) { return room.north + room.east + room.south + room.west; }

TEST_F(MazeTest, SetUpPutsBackEveryFieldOfEveryRoom)
{
    // Spoils every room first, so that a door or monster field which setUpMaze left alone would
    // still show its 7 or 9.
    for (auto& column : game.maze)
        for (Room& room : column)
            room = Room{7, 7, 7, 7, 3, 9};
    setUpMaze();
    const Room cells[] = {game.maze[0][0], game.maze[8][9], game.maze[5][5], game.maze[3][7], game.maze[9][0]};
    // clang-format off
    const Room expected[] = {{1, 1, 0, 0, Key, 1}, {1, 1, 0, 0, NoItem, 1}, {0, 0, 1, 0, KillSpell, 0},
                             {0, 0, 0, 1, BlankItem, 1}, {1, 0, 0, 1, Food, 1}};
    // clang-format on
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        EXPECT_EQ(cells[i].north, expected[i].north) << i;
        EXPECT_EQ(cells[i].east, expected[i].east) << i;
        EXPECT_EQ(cells[i].south, expected[i].south) << i;
        EXPECT_EQ(cells[i].west, expected[i].west) << i;
        EXPECT_EQ(cells[i].item, expected[i].item) << i;
        EXPECT_EQ(cells[i].monster, expected[i].monster) << i;
    }
    // The sample above covers five rooms; this shows that the others were written too, judged by
    // their north field.
    for (const auto& column : game.maze)
        for (const Room& room : column)
            EXPECT_NE(room.north, 7);
}

// Counts that the layout is known to have; a mistyped cell changes one of them.
TEST_F(MazeTest, LayoutHasItsDoorsMonstersAndItems)
{
    setUpMaze();
    int doorFields = 0;
    std::map<int, int> roomsByDoorCount;
    std::map<std::int32_t, int> roomsByItem;
    std::vector<std::pair<int, int>> monsters;
    std::vector<std::pair<int, int>> keys;
    for (int x = 0; x < mazeSize; ++x)
        for (int y = 0; y < mazeSize; ++y) {
            const Room& room = game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            doorFields += openDoors(room);
            ++roomsByDoorCount[openDoors(room)];
            ++roomsByItem[room.item];
            if (room.monster != 0)
                monsters.emplace_back(x, y);
            if (room.item == Key)
                keys.emplace_back(x, y);
        }
    // Agrees with the next line: 14 * 1 + 59 * 2 + 23 * 3 + 4 * 4 = 217, over 100 rooms. The sum
    // is odd, so at least one door has no counterpart in a neighbouring room.
    EXPECT_EQ(doorFields, 217);
    EXPECT_EQ(roomsByDoorCount, (std::map<int, int>{{1, 14}, {2, 59}, {3, 23}, {4, 4}}));
    // clang-format off
    EXPECT_EQ(roomsByItem, (std::map<std::int32_t, int>{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 4}, {6, 2},
                                                        {7, 2}, {8, 3}, {10, 51}, {11, 2}, {13, 1}, {14, 1},
                                                        {15, 1}, {17, 1}, {18, 5}, {19, 7}, {20, 11}}));
    // The order matters in this comparison: the loops above collect rooms by x first and then by
    // y.
    EXPECT_EQ(monsters, (std::vector<std::pair<int, int>>{{0, 0}, {0, 4}, {0, 6}, {0, 9}, {1, 1}, {1, 4}, {2, 6},
                                                         {2, 8}, {3, 3}, {3, 4}, {3, 7}, {4, 1}, {5, 2}, {5, 7},
                                                         {6, 4}, {6, 5}, {7, 4}, {8, 2}, {8, 4}, {8, 7}, {8, 9},
                                                         {9, 0}, {9, 1}, {9, 3}, {9, 5}, {9, 9}}));
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0}, {0, 6}, {0, 9}, {5, 2}, {6, 5}, {7, 4}, {9, 5}}));
    // clang-format on
}

TEST_F(MazeTest, EveryRoomIsReachableAndTheExitIs33MovesAway)
{
    setUpMaze();
    std::array<std::array<int, mazeSize>, mazeSize> distance{};
    // -1 marks a room not reached yet; any left at the end fails the test.
    for (auto& column : distance)
        column.fill(-1);
    distance[0][0] = 0;
    std::queue<std::pair<int, int>> next;
    next.emplace(0, 0);
    while (!next.empty()) {
        const auto [x, y] = next.front();
        next.pop();
        const Room& room = game.maze[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        // North raises y and east raises x. Each step is judged by the door of the room being
        // left, so a one-way door counts in its own direction only.
        const std::pair<int, std::pair<int, int>> steps[] = {
            {room.north, {x, y + 1}}, {room.east, {x + 1, y}}, {room.south, {x, y - 1}}, {room.west, {x - 1, y}}};
        for (const auto& [open, to] : steps) {
            const auto [tx, ty] = to;
            // A door at the edge may lead out of the maze, so the neighbour is checked before it
            // is used as an index; a cast -1 would be a huge one.
            if (open != 1 || tx < 0 || tx >= mazeSize || ty < 0 || ty >= mazeSize)
                continue;
            int& d = distance[static_cast<std::size_t>(tx)][static_cast<std::size_t>(ty)];
            // The queue hands out rooms in order of distance, so the first visit already has the
            // shortest way and later ones are ignored.
            if (d < 0) {
                d = distance[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] + 1;
                next.emplace(tx, ty);
            }
        }
    }
    for (const auto& column : distance)
        for (const int d : column)
            EXPECT_GE(d, 0);
    EXPECT_EQ(distance[exitX][exitY], 33);
}

TEST_F(MazeTest, LifeSpellSkipsRefusedRoomsAndTakesTheFirstThatQualifies)
{
    setUpMaze();
    // (9,8), the teleporter room, a key's room, then (2,5), which holds nothing.
    draws({9, 8, 5, 5, 0, 0, 2, 5});
    placeLifeSpell();
    // All eight numbers used means four rooms tried: three refused, the fourth taken.
    EXPECT_EQ(scriptedDrawsLeft(), 0U);
    EXPECT_EQ(game.maze[2][5].item, LifeSpell);
    int lifeSpells = 0;
    for (const auto& column : game.maze)
        for (const Room& room : column)
            lifeSpells += room.item == LifeSpell ? 1 : 0;
    EXPECT_EQ(lifeSpells, 1);
    // This room holds no item and was refused all the same, so being empty is not enough.
    EXPECT_EQ(game.maze[9][8].item, NoItem);
}

TEST_F(MazeTest, LifeSpellMayLieInTheExitRoom)
{
    setUpMaze();
    // One pair only, so the exit room has to be accepted at the first try.
    draws({exitX, exitY});
    placeLifeSpell();
    EXPECT_EQ(game.maze[exitX][exitY].item, LifeSpell);
}

TEST_F(MazeTest, NoRoomTakesAnItemWhenEveryRoomHoldsOne)
{
    setUpMaze();
    // Shows that the fresh maze has space, so the false at the end comes from the filling.
    EXPECT_TRUE(anyRoomTakesItem());
    for (auto& column : game.maze)
        for (Room& room : column)
            if (room.item == NoItem)
                room.item = Ruby;
    game.maze[9][8].item = NoItem; // refused even when empty
    // Empty as well now, yet the answer stays false: these two rooms are refused for their place,
    // not for what they hold.
    game.maze[5][5].item = NoItem;
    EXPECT_FALSE(anyRoomTakesItem());
}

} // namespace
