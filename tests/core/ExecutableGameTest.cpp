// Whole games through the real executable, played as a careful player would: randomness cannot
// be scripted in another process, so the player saves before each fight and loads the game
// back when a round goes badly.
#include <filesystem>
#include <fstream>
#include <queue>
#include <sstream>

#include "Support.h"
#include "support/RunningProgram.h"
#include "support/Screens.h"
#include "world/Maze.h"

namespace {

struct Position {
    int x, y;
    bool operator==(const Position&) const = default;
};

// Moves from one room to another along open doors, around the teleporter room and, unless it
// is the goal, the exit room.
std::string route(Position from, Position to)
{
    struct Step {
        Position from;
        char move;
    };
    std::map<std::pair<int, int>, Step> cameFrom;
    std::queue<Position> next;
    next.push(from);
    cameFrom[{from.x, from.y}] = {from, 0};
    while (!next.empty() && !cameFrom.contains({to.x, to.y})) {
        const Position at = next.front();
        next.pop();
        const Room& room = mazeLayout[static_cast<std::size_t>(at.x)][static_cast<std::size_t>(at.y)];
        const std::tuple<int, Position, char> doors[] = {{room.north, {at.x, at.y + 1}, 'n'},
                                                         {room.east, {at.x + 1, at.y}, 'e'},
                                                         {room.south, {at.x, at.y - 1}, 's'},
                                                         {room.west, {at.x - 1, at.y}, 'w'}};
        for (const auto& [open, there, move] : doors) {
            const bool avoided =
                there == Position{teleporterX, teleporterY} || (there == Position{exitX, exitY} && !(to == there));
            if (open != 1 || there.y > 9 || avoided || cameFrom.contains({there.x, there.y}))
                continue;
            cameFrom[{there.x, there.y}] = {at, move};
            next.push(there);
        }
    }
    std::string moves;
    for (Position at = to; !(at == from);) {
        const Step step = cameFrom.at({at.x, at.y});
        moves.insert(moves.begin(), step.move);
        at = step.from;
    }
    return moves;
}

class ExecutableGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder =
            std::filesystem::temp_directory_path() / ("ombrix-e2e-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        program = std::make_unique<RunningProgram>(folder.string());
    }
    void TearDown() override
    {
        program.reset();
        std::filesystem::remove_all(folder);
    }

    // The title's banner pause, the name, the welcome's Enter; then the first menu.
    void welcome(std::string_view name)
    {
        program->readUntil("Press enter to continue");
        program->send("");
        program->readUntil("Hello. Please enter your name : ");
        program->send(name);
        program->readUntil("Press enter to continue\r\n");
        program->send("");
        program->readUntil(actionPrompt);
    }

    void choose(std::string_view answer, std::string_view nextPrompt = actionPrompt)
    {
        program->send(answer);
        program->readUntil(nextPrompt);
    }

    void walk(Position to)
    {
        for (const char move : route(at, to))
            choose(std::string(1, move));
        at = to;
    }

    void save()
    {
        choose("m");
        choose("s", "Enter file name : ");
        choose("careful", "Saved\r\nPress enter to continue");
        choose("");
    }

    void load()
    {
        choose("m");
        choose("l", "Enter file name : ");
        choose("careful", "Loaded\r\nPress enter to continue");
        choose("");
    }

    // Fights the monster here until it dies in a fight that costs no life, loading the game
    // saved before the fight whenever a round is lost.
    void winFight()
    {
        save();
        for (int attempt = 0; attempt < 100; ++attempt) {
            choose("f", "Really fight it? y/n : ");
            program->send("y");
            for (;;) {
                const std::size_t outcome =
                    program->readUntilAny({"You drew, fight again? y/n : ", "The monster won, fight again? y/n : ",
                                           "Press enter to continue"});
                if (outcome == 0) {
                    program->send("y");
                } else if (outcome == 1) {
                    choose("n");
                    load();
                    break;
                } else {
                    choose("");
                    return;
                }
            }
        }
        FAIL() << "no fight was won in 100 attempts";
    }

    void takeKey(Position room)
    {
        walk(room);
        winFight();
        choose("p");
        ++keys;
    }

    std::filesystem::path folder;
    std::unique_ptr<RunningProgram> program;
    Position at{0, 0};
    int keys = 0;
};

TEST_F(ExecutableGameTest, WinningGameGathersTenKeysOverTwoMazes)
{
    welcome("Ann");
    choose("n"); // a new game: the life spell laid at start-up is gone
    const Position keyRooms[] = {{0, 0}, {0, 6}, {0, 9}, {5, 2}, {7, 4}, {6, 5}, {9, 5}};
    for (const Position room : keyRooms)
        takeKey(room);
    choose("m");
    choose("n"); // the layout's keys are back, the seven found stay counted
    at = {0, 0};
    for (const Position room : {Position{0, 0}, Position{0, 6}, Position{0, 9}})
        takeKey(room);
    ASSERT_EQ(keys, 10);

    program->takeRecent();
    const std::string moves = route(at, {exitX, exitY});
    for (std::size_t i = 0; i + 1 < moves.size(); ++i)
        choose(std::string(1, moves[i]));
    program->takeRecent();
    program->send(std::string(1, moves.back()));
    program->readUntil("Press enter to continue");
    const std::string lastTurn = program->takeRecent();
    program->send("");
    EXPECT_EQ(program->finish(), 0);
    EXPECT_EQ(program->takeRecent(), "");

    EXPECT_EQ(lastTurn, clearedScreen + monsterRoomFromTheEast + crlf(R"(
Congratulations Ann, you have found the exit doorway and the end of this.
Thank you for playing Ann, I hope you enjoyed it.
Press enter to continue)"));
}

// A saved game edited to life 1 and the weakest strike: the player can draw but never win.
TEST_F(ExecutableGameTest, DeathInAFightEndsTheProgram)
{
    welcome("Ann");
    choose("n");
    save();
    std::vector<std::string> fileLines;
    {
        std::ifstream file(folder / "careful.sav", std::ios::binary);
        for (std::string line; std::getline(file, line);)
            fileLines.push_back(line);
    }
    ASSERT_EQ(fileLines.size(), 629U);
    fileLines[5] = "1\r"; // life
    fileLines[6] = "7\r"; // playerPower
    {
        std::ofstream file(folder / "careful.sav", std::ios::binary | std::ios::trunc);
        for (const std::string& line : fileLines)
            file << line << '\n';
    }
    load();
    // A monster of power 7 only ever draws: flee such a fight and start another.
    for (std::size_t outcome = 0; outcome == 0;) {
        choose("f", "Really fight it? y/n : ");
        program->send("y");
        outcome = program->readUntilAny(
            {"You drew, fight again? y/n : ", "force.\r\nOoops! Your dead! Try harder next time.\r\n"});
        if (outcome == 0)
            choose("n");
    }
    const std::string transcript = program->transcript();
    EXPECT_EQ(program->finish(), 0);
    EXPECT_EQ(program->transcript(), transcript) << "nothing after the death line";
    const std::size_t strikeLine = transcript.rfind("You strike with ");
    EXPECT_EQ(transcript.substr(strikeLine, 44), "You strike with 7 force. The moster strikes ");
}

// Saved by one run of the program, loaded in the first menu of the next.
TEST_F(ExecutableGameTest, SavedGameLoadsInALaterRun)
{
    welcome("Ann");
    choose("n");
    choose("e");
    choose("p"); // nothing to take in (1,0): the turn is drawn again
    save();
    program->send("m");
    program->readUntil(actionPrompt);
    program->send("x");
    program->readUntil("Press enter to continue");
    program->send("");
    program->readUntil("Press enter to continue");
    program->send("");
    ASSERT_EQ(program->finish(), 0);

    program = std::make_unique<RunningProgram>(folder.string());
    welcome("Bob");
    choose("l", "Enter file name : ");
    choose("careful", "Loaded\r\nPress enter to continue");
    program->takeRecent();
    choose("");
    EXPECT_EQ(program->takeRecent(), clearedScreen + eastOfStartTurn);
    choose("m");
    EXPECT_TRUE(program->takeRecent().ends_with(
        "Ann do you wish to :\r\n(S)ave game\r\n(B)ack to game\r\n(L)oad game\r\n(N)ew game\r\nE(x)it\r\n\r\n" +
        actionPrompt));
}

TEST_F(ExecutableGameTest, ExitThroughTheMenuSaysGoodbye)
{
    welcome("Ann Lee");
    choose("n");
    choose("e");
    choose("m");
    program->send("x");
    program->readUntil("Press enter to continue"); // the title's banner
    program->send("");
    program->readUntil("Goodbye Ann Lee. I hope you enjoyed playing this.\r\n\r\nPress enter to continue");
    program->send("");
    EXPECT_EQ(program->finish(), 0);
    EXPECT_TRUE(program->transcript().ends_with(
        "Contact: the Ombrix project's issue tracker.\r\nGoodbye Ann Lee. I hope you enjoyed playing this.\r\n\r\n"
        "Press enter to continue"));
}

} // namespace
