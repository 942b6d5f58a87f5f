// --plain: the game in plain ASCII words for screen readers and braille displays.
#include <algorithm>

#include "Support.h"
#include "play/RoomActions.h"
#include "screens/RoomView.h"
#include "support/CommandRun.h"
#include "world/Maze.h"

namespace {

class PlainTextTest : public GameTest {};

// What a room says in plain text, from the life line to the prompt, for a few kinds of room.
TEST_F(PlainTextTest, EachRoomSaysWhatItsPictureShows)
{
    struct Case {
        int x, y;
        std::int32_t life;
        const char* said;
    };
    const Case cases[] = {
        {0, 0, 10, "Life : 10\nYou see a monster.\n\nAnn do you wish to :\n(F)ight the monster\nGo (N)orth,(E)ast,\n"},
        {5, 4, 8,
         "Life : 8\nYou see the food.\n\nAnn do you wish to :\n(P)ick up the food\nGo "
         "(N)orth,(E)ast,(S)outh,(W)est,\n"},
        {1, 9, 3, "Life : 3\n\nAnn do you wish to :\nGo (E)ast,(W)est,\n"},
        {exitX, exitY, 10, "Life : 10\nYou see a monster.\n\nAnn do you wish to :\n(F)ight the monster\nGo (E)ast,\n"},
        {3, 6, 10,
         "Life : 10\nYou see the lead block.\n\nAnn do you wish to :\n(P)ick up the lead block\nGo (W)est,\n"},
    };
    for (const Case& c : cases) {
        setUpMaze();
        game.playerName = "Ann";
        game.x = c.x;
        game.y = c.y;
        game.life = c.life;
        game.side = AtWestDoor;
        useScript("");
        usePlainText();
        const Room& room = currentRoom();
        drawRoom(room.north, room.east, room.south, room.west, game.side);
        showRoomActions();
        EXPECT_EQ(takeOutput(), crlf(std::string(c.said) + "Show (I)nventory\n(M)enu\n\n")) << c.x << "," << c.y;
    }
}

// A session that meets every kind of screen: the title, the name, the menu, rooms, the
// inventory, the farewell.
const std::string everyScreenSession =
    lines({"", "Ann", "", "n", "f", "y", "y", "y", "n", "n", "n", "i", "b", "m", "x", "", ""});

std::size_t longestRunOfEmptyLines(const std::string& text)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        run = end == at ? run + 1 : 0;
        longest = std::max(longest, run);
        at = end + 2;
    }
    return longest;
}

TEST(PlainTextProgramTest, PlainAsciiWithCrLfOnAFileAndOnATerminal)
{
#ifdef _WIN32 // a console's screen cannot be read back as the bytes written to it
    for (const OutputTo to : {OutputTo::File}) {
#else
    for (const OutputTo to : {OutputTo::File, OutputTo::Terminal}) {
#endif
        const CommandRun run = runCommand({"--plain", "--seed", "42"}, everyScreenSession, to);
        const char* where = to == OutputTo::File ? "file" : "terminal";
        EXPECT_EQ(run.status, 0) << where;
        EXPECT_TRUE(std::ranges::all_of(run.out, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << where;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << where;
        for (std::size_t at = run.out.find('\n'); at != std::string::npos; at = run.out.find('\n', at + 1))
            ASSERT_EQ(run.out[at - 1], '\r') << where << ": every line ends with CR LF";
        EXPECT_LE(longestRunOfEmptyLines(run.out), 2U) << where;
        EXPECT_EQ(run.out.find("OOOO"), std::string::npos) << where << ": no banner";
        EXPECT_EQ(run.out.find("|"), std::string::npos) << where << ": no walls";
        for (const char* words :
             {"Ombrix\r\n", "Hello. Please enter your name : ", "Life : 10\r\nYou see a monster.\r\n",
              "(F)ight the monster", "You see the lead block.", "The moster has maximum power",
              "Number of keys : ", "(B)ack to map", "Goodbye Ann"})
            EXPECT_NE(run.out.find(words), std::string::npos) << where << ": " << words;
    }
}

TEST(PlainTextProgramTest, TheSameAnswersPlayTheSameGameAsWithPictures)
{
    const CommandRun plain = runCommand({"--plain", "--seed", "42"}, everyScreenSession);
    const CommandRun pictures = runCommand({"--seed", "42"}, everyScreenSession);
    const auto fightLines = [](const std::string& out) {
        // From the fight's first line to the room drawn after it, less the clear between.
        const std::size_t from = out.find("The moster has maximum power");
        std::string fight = out.substr(from, out.find("Life : ", from) - from);
        while (fight.ends_with("\r\n"))
            fight.resize(fight.size() - 2);
        return fight;
    };
    EXPECT_EQ(fightLines(plain.out), fightLines(pictures.out));
    EXPECT_TRUE(plain.out.ends_with("Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue"));
}

} // namespace
