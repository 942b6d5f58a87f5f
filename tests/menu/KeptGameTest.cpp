// Kept games through the built program: what a stop signal keeps, how it ends the program, and
// how a later run offers the game back or resumes it.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

#include "Support.h"
#include "menu/SavedGameFile.h"
#include "support/RunningProgram.h"
#include "world/Maze.h"

namespace fs = std::filesystem;

namespace {

const std::string actionPrompt = "Enter your choice then press enter : ";

class KeptGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTemporaryFolder("ombrix-kept");
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        if (const char* home = std::getenv("HOME"))
            homeBefore = home;
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        if (homeBefore)
            setenv("HOME", homeBefore->c_str(), 1);
        else
            unsetenv("HOME");
        fs::remove_all(folder);
    }

    fs::path keptFolder() const { return folder / "state" / "ombrix"; }
    std::vector<fs::path> keptFiles() const
    {
        std::vector<fs::path> files;
        if (fs::exists(keptFolder()))
            for (const auto& entry : fs::directory_iterator(keptFolder()))
                files.push_back(entry.path());
        std::ranges::sort(files);
        return files;
    }
    std::unique_ptr<RunningProgram> start(const std::vector<std::string>& arguments = {},
                                          Streams streams = Streams::Pipes)
    {
        return std::make_unique<RunningProgram>(folder.string(), arguments, streams);
    }

    // The banner's pause, the name, the welcome's pause, then a new game from the first menu.
    static void welcome(RunningProgram& program, std::string_view name)
    {
        program.readUntil("Press enter to continue");
        program.send("");
        program.readUntil("Hello. Please enter your name : ");
        program.send(name);
        program.readUntil("Press enter to continue\r\n");
        program.send("");
        program.readUntil(actionPrompt);
        program.send("n");
        program.readUntil(actionPrompt);
    }

    // A game one room north of the start, stopped at its next prompt by `signal`.
    void keepAGame(int signal, std::string_view name = "Ann")
    {
        const auto program = start();
        welcome(*program, name);
        program->send("n");
        program->readUntil(actionPrompt);
        program->signal(signal);
        EXPECT_EQ(program->finish(), 128 + signal);
    }

    fs::path folder;
    std::optional<std::string> homeBefore;
};

GameState loaded(const fs::path& file)
{
    SavedGameReading reading = readSavedGame(readFile(file), GameState{});
    EXPECT_TRUE(reading.state.has_value()) << file << ": " << reading.refusal;
    return reading.state.value_or(GameState{});
}

TEST_F(KeptGameTest, StopSignalInAGameKeepsItAndEndsTheProgramAsTheSignalWould)
{
    const int signals[] = {SIGHUP, SIGTERM, SIGINT};
    for (std::size_t i = 0; i < std::size(signals); ++i) {
        const auto program = start();
        welcome(*program, "Ann");
        program->send("n");
        program->readUntil(actionPrompt);
        program->signal(signals[i]);
        EXPECT_EQ(program->finish(), 128 + signals[i]) << signals[i];
        const std::vector<fs::path> kept = keptFiles();
        ASSERT_EQ(kept.size(), i + 1) << "a kept game never replaces another";
        EXPECT_NE(program->errors().find("ombrix: the game in progress is kept in " + keptFolder().string() + "/kept-"),
                  std::string::npos)
            << program->errors();
        for (const fs::path& file : kept) {
            const GameState state = loaded(file);
            EXPECT_EQ(state.playerName, "Ann");
            EXPECT_EQ(std::pair(state.x, state.y), std::pair(0, 1)) << file;
        }
    }
    EXPECT_EQ(fs::status(keptFolder()).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the folder is the player's alone";
}

// Before the first menu has ended there is no game to keep, nor after it has ended; the
// program then ends as the signal would, or as it always has.
TEST_F(KeptGameTest, NoGameInProgressKeepsNothing)
{
    {
        const auto program = start();
        program->readUntil("Press enter to continue");
        program->send("");
        program->readUntil("Hello. Please enter your name : ");
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM);
    }
    {
        const auto program = start();
        welcome(*program, "Ann");
        program->send("m");
        program->readUntil(actionPrompt);
        program->send("x");
        program->readUntil("Press enter to continue");
        program->signal(SIGINT);
        EXPECT_EQ(program->finish(), 128 + SIGINT) << "at the farewell";
    }
    {
        const auto program = start();
        welcome(*program, "Ann");
        EXPECT_EQ(program->finish(), 0) << "the end of input";
        EXPECT_EQ(program->errors(), "");
    }
    EXPECT_TRUE(keptFiles().empty());
}

// XDG_STATE_HOME counts only as an absolute path, as the XDG rules say: a relative one would
// put each game kept from another folder somewhere else, out of reach of the next start.
TEST_F(KeptGameTest, AnXdgStateHomeThatIsNotAbsoluteIsPassedOver)
{
    struct Case {
        const char* name;
        std::optional<std::string> value; // nothing: unset
        fs::path keptIn;
    };
    const fs::path home = folder / "home";
    const Case cases[] = {
        {"unset", std::nullopt, home / ".local/state/ombrix"},
        {"empty", "", home / ".local/state/ombrix"},
        {"relative", "relative", home / ".local/state/ombrix"},
        {"absolute", (folder / "absolute").string(), folder / "absolute/ombrix"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            setenv("XDG_STATE_HOME", c.value->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        keepAGame(SIGTERM);
        std::vector<fs::path> kept;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().starts_with("kept-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1U);
        EXPECT_EQ(kept[0].parent_path(), c.keptIn);
        fs::remove(kept[0]);
    }
}

// A signal ignored when the game starts (nohup, a shell's background job) stays ignored: the game
// plays on to its farewell and nothing is kept.
TEST_F(KeptGameTest, ASignalIgnoredAtStartStaysIgnored)
{
    for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        struct sigaction ignore {};
        struct sigaction was {};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal, &ignore, &was); // inherited by the program, as nohup hands it on
        const auto program = start();
        sigaction(signal, &was, nullptr);
        welcome(*program, "Ann");
        program->signal(signal);
        program->send("m");
        program->readUntil(actionPrompt);
        program->send("x");
        program->readUntil("Press enter to continue");
        program->send("");
        program->readUntil("Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue");
        program->send("");
        EXPECT_EQ(program->finish(), 0);
        EXPECT_EQ(program->errors(), "");
    }
    EXPECT_TRUE(keptFiles().empty());
}

// The resumed game is the kept one: saved at once, it gives the kept file's bytes.
TEST_F(KeptGameTest, ResumePlaysOnTheNewestKeptGameAndRemovesItsFile)
{
    keepAGame(SIGTERM, "Older");
    sleep(1); // kept games are ordered by the second they were kept in
    keepAGame(SIGTERM, "Newer");
    const std::vector<fs::path> before = keptFiles();
    ASSERT_EQ(before.size(), 2U);
    const fs::path newest = loaded(before[0]).playerName == "Newer" ? before[0] : before[1];
    const std::string keptBytes = readFile(newest);

    const auto program = start({"--resume"});
    program->readUntil(actionPrompt);
    EXPECT_TRUE(program->transcript().starts_with(clearedScreen + "Life : 10\r\n")) << "straight into a turn";
    EXPECT_FALSE(fs::exists(newest));
    program->send("m");
    program->readUntil(actionPrompt);
    program->send("s");
    program->readUntil("Enter file name : ");
    program->send("resumed");
    program->readUntil("Press enter to continue");
    EXPECT_EQ(program->finish(), 0);
    EXPECT_EQ(readFile(folder / "resumed.sav"), keptBytes);
    ASSERT_EQ(keptFiles().size(), 1U);
    EXPECT_EQ(loaded(keptFiles()[0]).playerName, "Older");
}

TEST_F(KeptGameTest, ResumeWithNothingKeptFailsWithOneLine)
{
    const auto program = start({"--resume"});
    EXPECT_EQ(program->finish(), 1);
    EXPECT_EQ(program->transcript(), "");
    EXPECT_EQ(program->errors(), "ombrix: no kept game to resume in " + keptFolder().string() + "\n");
}

// A player at a terminal is asked about each kept game before the first menu; piped, the
// program's bytes are the same whatever is kept.
TEST_F(KeptGameTest, TerminalIsOfferedKeptGamesAndAPipeNeverIs)
{
    const auto pipedRun = [this] {
        const auto program = start({"--seed", "5"});
        welcome(*program, "Bob");
        program->finish();
        return program->transcript();
    };
    const std::string withNothingKept = pipedRun();
    keepAGame(SIGHUP);
    ASSERT_EQ(keptFiles().size(), 1U);
    EXPECT_EQ(pipedRun(), withNothingKept);

    {
        const auto program = start({}, Streams::Terminal);
        program->readUntil("Resume this game? y/n : ");
        EXPECT_NE(
            program->transcript().find("A game was kept when Ombrix was stopped:\r\n\r\n    Ann, life 10, keys 0\r\n"),
            std::string::npos)
            << program->transcript();
        program->send("n");
        program->readUntil("Delete it? y/n : ");
        program->send("n");
        program->readUntil("Press enter to continue"); // the banner: a new game as ever
        program->signal(SIGTERM);
        program->finish();
    }
    ASSERT_EQ(keptFiles().size(), 1U) << "kept for later";
    {
        const auto program = start({}, Streams::Terminal);
        program->readUntil("Resume this game? y/n : ");
        program->send("y");
        program->readUntil(actionPrompt);
        EXPECT_TRUE(keptFiles().empty()) << "removed once loaded";
        program->send("m");
        program->readUntil(actionPrompt);
        program->send("x");
        program->readUntil("Press enter to continue");
        program->send("");
        program->readUntil("Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue");
        program->send("");
        EXPECT_EQ(program->finish(), 0);
    }
    keepAGame(SIGINT);
    {
        const auto program = start({}, Streams::Terminal);
        program->readUntil("Resume this game? y/n : ");
        program->send("n");
        program->readUntil("Delete it? y/n : ");
        program->send("y");
        program->readUntil("Press enter to continue");
        program->signal(SIGTERM);
        program->finish();
    }
    EXPECT_TRUE(keptFiles().empty()) << "deleted on request";
}

// Only the game's own kept files are kept games: a saved game that merely starts with "kept-"
// is the player's, and --resume neither plays nor deletes it.
TEST_F(KeptGameTest, ResumeTakesOnlyTheNamesOfKeptGames)
{
    GameState state{};
    state.maze = mazeLayout;
    state.life = 10;
    state.playerName = "Mine";
    for (const char* name : {"kept-5.sav", "kept-5x-1.sav", "kept-5-1.txt", "kept--1.sav"}) {
        fs::create_directories(keptFolder());
        writeFile(keptFolder() / name, savedGameText(state));
        const auto program = start({"--resume"});
        EXPECT_EQ(program->finish(), 1) << name;
        EXPECT_EQ(program->transcript(), "") << name;
        EXPECT_TRUE(fs::exists(keptFolder() / name)) << name;
        fs::remove(keptFolder() / name);
    }
}

// Only a player with both ends at a terminal is asked: `ombrix | tee game.log` or a script typed
// into a terminal session keeps the bytes it always had.
TEST_F(KeptGameTest, AStreamThatIsNotATerminalIsNeverAsked)
{
    const auto firstMenu = [this](Streams streams) {
        const auto program = start({"--seed", "5"}, streams);
        const std::size_t asked = program->readUntilAny({"Press enter to continue", "Resume this game? y/n : "});
        EXPECT_EQ(asked, 0U) << program->transcript();
        if (asked == 0) { // on to the first menu, where no game is in progress yet to keep
            program->send("");
            program->readUntil("Hello. Please enter your name : ");
            program->send("Bob");
            program->readUntil("Press enter to continue\r\n");
            program->send("");
            program->readUntil(actionPrompt);
        }
        program->signal(SIGTERM);
        program->finish();
        return program->transcript();
    };
    const Streams mixed[] = {Streams::TerminalInPipeOut, Streams::PipeInTerminalOut};
    std::vector<std::string> withNothingKept;
    for (const Streams streams : mixed)
        withNothingKept.push_back(firstMenu(streams));
    keepAGame(SIGHUP);
    ASSERT_EQ(keptFiles().size(), 1U);
    for (std::size_t i = 0; i < std::size(mixed); ++i)
        EXPECT_EQ(firstMenu(mixed[i]), withNothingKept[i]) << "case " << i;
    EXPECT_EQ(keptFiles().size(), 1U) << "left alone";
}

} // namespace
