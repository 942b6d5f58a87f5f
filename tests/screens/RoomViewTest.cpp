#include "screens/RoomView.h"

#include <algorithm>
#include <vector>

#include "Support.h"
#include "support/Screens.h"
#include "world/Maze.h"

namespace {

class RoomViewTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        setUpMaze();
    }
    static std::string draw(std::int32_t x, std::int32_t y, std::int32_t side, std::int32_t life)
    {
        game.x = x;
        game.y = y;
        game.life = life;
        const Room& room = currentRoom();
        drawRoom(room.north, room.east, room.south, room.west, side);
        return output();
    }
};

TEST_F(RoomViewTest, StartRoomAtTheStartOfAGame)
{
    const std::string& expected = startRoomAtStart; // written out in support/Screens.h
    EXPECT_EQ(draw(0, 0, InCentre, 10), expected);
}

TEST_F(RoomViewTest, FourDoorRoomEnteredFromTheSouth)
{
    const std::string expected = cp437(screen(R"(Life : 8$
                |        |$
                |        |$
          ┌-----┘        └-----┐$
          |                    |$
          |                    |$
        --┘                    └--$
                   ┌--┐         $
                   |FF|         $
                   |FF|         $
                   └--┘         $
        --┐                    ┌--$
          |         @          |$
          |        /|\         |$
          └-----┐   &    ┌-----┘$
                |  / \   |$
                |        |$)"));
    EXPECT_EQ(draw(5, 4, AtSouthDoor, 8), expected);
}

TEST_F(RoomViewTest, FigureAtEachDoor)
{
    // (5,3) has four doors and no item or monster.
    const std::string north = draw(5, 3, AtNorthDoor, 10);
    EXPECT_NE(north.find("                |   @    |\r\n          \xDA-----\xD9  /|\\   \xC0-----\xBF"),
              std::string::npos);
    EXPECT_NE(north.find("\r\n          |         &          |\r\n          |        / \\         |\r\n"),
              std::string::npos);

    const std::string east = draw(5, 3, AtEastDoor, 10);
    EXPECT_NE(east.find("\r\n                            @   \r\n                           /|\\  \r\n"),
              std::string::npos);

    const std::string west = draw(5, 3, AtWestDoor, 10);
    EXPECT_NE(west.find("\r\n            @                   \r\n           /|\\                  \r\n"),
              std::string::npos);
}

TEST_F(RoomViewTest, MonsterHidesTheItemUntilItIsGone)
{
    EXPECT_NE(draw(0, 0, InCentre, 10).find("/DI\\"), std::string::npos);
    game.maze[0][0].monster = 0;
    const std::string drawn = draw(0, 0, InCentre, 10);
    EXPECT_EQ(drawn.find("/DI\\"), std::string::npos);
    EXPECT_NE(drawn.find("\xC0\xC2\xD9 "), std::string::npos); // the key: └┬┘
}

TEST_F(RoomViewTest, LineCountsFollowTheDoorsAndNothingEndsTheLastLine)
{
    struct Case {
        std::int32_t x, y;
        std::size_t lineEnds;
    };
    // (0,6) north only, (0,5) east only, (0,8) north and south, (0,4) south only.
    for (const Case c : {Case{0, 6, 14}, Case{0, 5, 12}, Case{0, 8, 16}, Case{0, 4, 14}}) {
        const std::string drawn = draw(c.x, c.y, InCentre, 10);
        std::size_t count = 0;
        for (std::size_t at = drawn.find("\r\n"); at != std::string::npos; at = drawn.find("\r\n", at + 2))
            ++count;
        EXPECT_EQ(count, c.lineEnds) << "room " << c.x << "," << c.y;
        EXPECT_NE(drawn.back(), '\n');
    }
}

TEST_F(RoomViewTest, LifeLineGrowsWithItsDigits)
{
    EXPECT_EQ(draw(0, 0, InCentre, 123).substr(0, 12), "Life : 123\r\n");
    EXPECT_EQ(draw(0, 0, InCentre, -4).substr(0, 11), "Life : -4\r\n");
}

// Views drawn before are written again from memory: whatever was drawn in between, a view is
// the same as when first drawn, and a terminal still gets its glyphs.
TEST_F(RoomViewTest, RedrawnViewsAreTheSameWhateverWasDrawnBetween)
{
    struct View {
        std::int32_t x, y, side, life;
    };
    const View views[] = {{0, 0, InCentre, 10},  {5, 3, AtNorthDoor, 10}, {5, 3, AtEastDoor, 10},
                          {5, 3, AtWestDoor, 9}, {0, 6, AtSouthDoor, 10}, {0, 5, InCentre, 1},
                          {0, 8, AtNorthDoor, 3}};
    std::vector<std::string> first;
    for (const View& v : views)
        first.push_back(draw(v.x, v.y, v.side, v.life));
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = std::size(views); i-- > 0;)
            EXPECT_EQ(draw(views[i].x, views[i].y, views[i].side, views[i].life), first[i]) << i;

    input("", true);
    const std::string onTerminal = draw(0, 0, InCentre, 10);
    EXPECT_EQ(onTerminal.find('\xDA'), std::string::npos);
    EXPECT_NE(onTerminal.find("\u2514--------------------\u2518"), std::string::npos);
}

// A view by every field it is kept under; it is drawn in the first room, made to hold that
// monster and that item.
struct ViewFields {
    std::int32_t north, east, south, west, side, life, monster, item;
};

std::string drawFields(const ViewFields& v)
{
    game.x = 0;
    game.y = 0;
    game.life = v.life;
    game.maze[0][0].monster = v.monster;
    game.maze[0][0].item = v.item;
    drawRoom(v.north, v.east, v.south, v.west, v.side);
    return takeOutput();
}

// Four views unlike any other here push every view kept before out of memory, so that the
// next drawing is made afresh.
void forgetKeptViews()
{
    for (std::int32_t life = 1001; life <= 1004; ++life)
        drawFields({0, 0, 0, 0, InCentre, life, 0, NoItem});
}

// The first view of the program has every field 0: a memory with nothing in it yet must not
// hand back an empty place as that view. Run alone, this is the program's first drawing.
TEST_F(RoomViewTest, FirstViewWithEveryFieldZeroIsDrawn)
{
    const ViewFields zero{0, 0, 0, 0, 0, 0, 0, 0};
    const std::string first = drawFields(zero);
    EXPECT_TRUE(first.starts_with("Life : 0\r\n")) << first;
    EXPECT_NE(first.find("|TT|"), std::string::npos) << "the treasure, item 0";
    forgetKeptViews();
    EXPECT_EQ(drawFields(zero), first);
}

// Each field alone tells one view from another: a view differing in one field only is drawn as
// it would be afresh, not handed back from the view kept before it.
TEST_F(RoomViewTest, KeptViewsAreToldApartByEachFieldAlone)
{
    const ViewFields base{1, 0, 1, 0, InCentre, 10, 0, Diamond};
    struct Case {
        std::string_view field;
        ViewFields view;
    };
    auto with = [&base](auto change) {
        ViewFields changed = base;
        change(changed);
        return changed;
    };
    const Case cases[] = {
        {"north door", with([](ViewFields& v) { v.north = 0; })},
        {"east door", with([](ViewFields& v) { v.east = 1; })},
        {"south door", with([](ViewFields& v) { v.south = 0; })},
        {"west door", with([](ViewFields& v) { v.west = 1; })},
        {"side", with([](ViewFields& v) { v.side = AtWestDoor; })},
        {"life", with([](ViewFields& v) { v.life = 9; })},
        {"monster", with([](ViewFields& v) { v.monster = 2; })},
        {"item", with([](ViewFields& v) { v.item = GoldBar; })},
    };
    forgetKeptViews();
    const std::string baseAfresh = drawFields(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        forgetKeptViews();
        const std::string afresh = drawFields(c.view);
        ASSERT_NE(afresh, baseAfresh) << "the field changes the drawing";
        forgetKeptViews();
        EXPECT_EQ(drawFields(base), baseAfresh);
        EXPECT_EQ(drawFields(c.view), afresh) << "drawn just after the view that differs only here";
        EXPECT_EQ(drawFields(base), baseAfresh) << "and the other way round";
    }
}

// The shape handed to the terminal with a view is the one drawn: its line ends, its widest line
// and its last line in columns (a glyph is one column, a UTF-8 character one), whatever the
// doors, damaged ones too, the side, the life's digits and an empty picture.
TEST_F(RoomViewTest, ShapeGivenIsTheViewsAsDrawn)
{
    input("", true); // a terminal: the glyphs in UTF-8
    const auto columnsOf = [](std::string_view line) {
        return static_cast<std::int32_t>(std::count_if(
            line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    const std::int32_t doorFlags[] = {0, 1, 2};
    const std::int32_t sides[] = {AtNorthDoor, AtEastDoor, AtSouthDoor, AtWestDoor, InCentre};
    const std::int32_t lives[] = {10, 0, -4, 123456};
    const std::int32_t items[] = {NoItem, Key, 9, GoldSack};
    for (const std::int32_t north : doorFlags)
        for (const std::int32_t east : doorFlags)
            for (const std::int32_t south : doorFlags)
                for (const std::int32_t west : doorFlags)
                    for (const std::int32_t side : sides)
                        for (const std::int32_t life : lives)
                            for (const std::int32_t item : items) {
                                game.x = 0;
                                game.y = 0;
                                game.life = life;
                                game.maze[0][0].monster = 0;
                                game.maze[0][0].item = item;
                                drawRoom(north, east, south, west, side);
                                const std::string view = output();
                                PictureShape drawn;
                                std::size_t start = 0;
                                for (std::size_t end = view.find("\r\n"); end != std::string::npos;
                                     start = end + 2, end = view.find("\r\n", start)) {
                                    ++drawn.lineEnds;
                                    drawn.widest = std::max(drawn.widest, columnsOf(view.substr(start, end - start)));
                                }
                                drawn.lastWidth = columnsOf(view.substr(start));
                                drawn.widest = std::max(drawn.widest, drawn.lastWidth);
                                const PictureShape given = roomViewShape(north, east, south, west);
                                SCOPED_TRACE(testing::Message()
                                             << "doors " << north << east << south << west << " side " << side
                                             << " life " << life << " item " << item);
                                ASSERT_EQ(given.lineEnds, drawn.lineEnds);
                                ASSERT_EQ(given.widest, drawn.widest);
                                ASSERT_EQ(given.lastWidth, drawn.lastWidth);
                            }
}

} // namespace
