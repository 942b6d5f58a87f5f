// The game as the player sees it on a terminal: the real program on a pseudo-terminal, its
// output rendered by a terminal emulator, and the screen grid checked.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include <sys/resource.h>
#include <sys/syscall.h>

#include "Support.h"
#include "menu/SavedGameFile.h"
#include "support/CommandRun.h"
#include "support/Screens.h"
#include "support/TerminalPlay.h"
#include "world/Maze.h"

namespace {

// The title's pause, the name, the welcome's Enter: then the first menu.
void welcome(TerminalPlay& play)
{
    play.waitFor(pausePrompt);
    play.type("");
    play.waitFor("Hello. Please enter your name : ");
    play.type("Ann");
    play.waitFor(pausePrompt + "\r\r\n"); // the terminal passes each LF on as CR LF
    play.type("");
    play.waitFor(actionPrompt);
}

// A game at the start of the maze, to be changed and loaded.
GameState freshGame()
{
    GameState state{};
    state.maze = mazeLayout;
    state.life = 10;
    state.playerPower = 15;
    state.spare = 1;
    state.playerName = "Ann";
    return state;
}

// Saves the game in the play's folder and loads it at the first menu; then the pause of the
// load, which the game's first screen follows.
void loadFixture(TerminalPlay& play, const GameState& state)
{
    writeFile(std::filesystem::path(play.folder()) / "fixture.sav", savedGameText(state));
    welcome(play);
    play.type("l");
    play.waitFor("Enter file name : ");
    play.type("fixture");
    play.waitFor(pausePrompt);
    play.type("");
}

// Exit at a menu on the screen, then the farewell's two pauses: the program ends.
void leaveAtTheMenu(TerminalPlay& play)
{
    play.type("x");
    play.waitFor(pausePrompt);
    play.type("");
    play.waitFor(pausePrompt);
    play.type("");
}

// The tallest room screen there is: four doors, a monster and an item (the food in (5,4), with
// a monster added), the player at its south door.
void loadTallestRoom(TerminalPlay& play)
{
    GameState state = freshGame();
    state.maze[5][4].monster = 1;
    state.x = 5;
    state.y = 4;
    state.side = AtSouthDoor;
    loadFixture(play, state);
    play.waitFor(actionPrompt);
}

const std::vector<std::string> tallestRoomLines = {
    "Life : 10",
    "                |        |",
    "                |        |",
    "          ┌-----┘        └-----┐",
    "          |                    |",
    "          |                    |",
    "        --┘                    └--",
    "                    **",
    "                   /DI\\",
    "                    /\\",
    "                   /^^\\",
    "        --┐                    ┌--",
    "          |         @          |",
    "          |        /|\\         |",
    "          └-----┐   &    ┌-----┘",
    "                |  / \\   |",
    "                |        |",
    "Ann do you wish to :",
    "(F)ight the monster",
    "Go (N)orth,(E)ast,(S)outh,(W)est,",
    "Show (I)nventory",
    "(M)enu",
    "",
    "Enter your choice then press enter :",
};

TEST(TerminalPlayTest, TheTallestRoomFits24RowsFromItsLifeLineToThePrompt)
{
    TerminalPlay play({}, 24, 80);
    loadTallestRoom(play);
    EXPECT_EQ(play.rows(), tallestRoomLines); // the empty line before the name line is left out first
    EXPECT_EQ(play.cursorRow(), 23);
    EXPECT_TRUE(play.onAlternateScreen());
}

TEST(TerminalPlayTest, ATallerTerminalKeepsTheSpacerLines)
{
    TerminalPlay play({}, 25, 80);
    loadTallestRoom(play);
    std::vector<std::string> expected = tallestRoomLines;
    expected.insert(expected.begin() + 17, "");
    EXPECT_EQ(play.rows(), expected);
    EXPECT_EQ(play.cursorRow(), 24);
}

// A walk from the start, each answer a new room screen; the same answers written to a file give
// the screens as designed, to be held against what the terminal shows.
const std::vector<std::string> walk = {"n", "n", "n", "e", "x", "s", "s", "e", "n", "w", "s"};

std::string walkInput()
{
    std::string typed = lines({"", "Ann", "", "n"});
    for (const std::string& move : walk)
        typed += move + "\n";
    return typed;
}

// The designed screens that end in the choice prompt, in order.
std::vector<std::vector<std::string>> promptScreens()
{
    const CommandRun piped = runCommand({"--seed", "42", "--glyphs=utf8"}, walkInput());
    std::vector<std::vector<std::string>> screens;
    for (std::string screenText : pipedScreens(piped.out)) {
        if (screenText.ends_with(actionPrompt + "\r\n")) // the line ended at the end of the input
            screenText.resize(screenText.size() - 2);
        if (screenText.ends_with(actionPrompt))
            screens.push_back(nonEmptyLines(screenText));
    }
    return screens;
}

TEST(TerminalPlayTest, EveryScreenShowsNothingOfTheScreensBefore)
{
    const std::vector<std::vector<std::string>> expected = promptScreens();
    ASSERT_EQ(expected.size(), walk.size() + 2); // the first menu, the start room, a room per answer
    TerminalPlay play({"--seed", "42"}, 24, 80);
    welcome(play);
    EXPECT_EQ(play.visibleLines(), expected[0]);
    play.type("n");
    play.waitFor(actionPrompt);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(play.visibleLines(), expected[i + 1]) << "before " << walk[i];
        EXPECT_TRUE(play.rows().front().starts_with("Life : ")) << "before " << walk[i];
        play.type(walk[i]);
        play.waitFor(actionPrompt);
    }
    EXPECT_EQ(play.visibleLines(), expected.back());
    EXPECT_EQ(play.linesScrolledAway(), 0); // no clear left empty lines in the scrollback
}

// The terminal as it stands after the tallest room has been drawn at one size.
std::vector<std::string> freshDrawing(std::uint16_t rows, std::uint16_t columns)
{
    TerminalPlay play({}, rows, columns);
    loadTallestRoom(play);
    return play.rows();
}

TEST(TerminalPlayTest, AResizeAtAPromptDrawsTheScreenAfreshAtTheNewSize)
{
    TerminalPlay play({}, 24, 80);
    loadTallestRoom(play);
    play.resize(50, 120);
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.rows(), freshDrawing(50, 120));
    EXPECT_EQ(play.cursorRow(), 24); // nothing left out now
    play.resize(24, 80);
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.rows(), freshDrawing(24, 80));
    EXPECT_EQ(play.cursorRow(), 23);
}

TEST(TerminalPlayTest, WhatWasTypedBeforeAResizeStillCounts)
{
    TerminalPlay straight({}, 24, 80);
    loadTallestRoom(straight);
    straight.type("m");
    straight.waitFor(actionPrompt);
    const std::vector<std::string> menu = straight.visibleLines();
    ASSERT_EQ(menu.front(), "Ann do you wish to :");

    TerminalPlay play({}, 24, 80);
    loadTallestRoom(play);
    play.press("m"); // the game menu, its Enter typed only after the resize
    play.resize(30, 100);
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.rows().front(), "Life : 10");
    play.press("\r");
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.visibleLines(), menu);
}

// A screen with an answer typed on it: the answer, as the terminal echoed it, is part of the
// screen drawn again.
TEST(TerminalPlayTest, AnswersTypedOnAScreenAreDrawnAgainWithIt)
{
    TerminalPlay play({}, 24, 80);
    loadTallestRoom(play);
    play.type("m");
    play.waitFor(actionPrompt);
    play.type("s");
    play.waitFor("Enter file name : ");
    play.type("again");
    play.waitFor(pausePrompt);
    const std::vector<std::string> before = play.rows();
    ASSERT_NE(std::find(before.begin(), before.end(), "Enter file name : again"), before.end());
    play.resize(25, 80);
    play.waitFor(pausePrompt);
    play.resize(24, 80);
    play.waitFor(pausePrompt);
    EXPECT_EQ(play.rows(), before);
}

struct Ending {
    const char* name;
    // After the tallest room's prompt: each answer typed once the prompt before it is on the screen.
    std::vector<std::pair<std::string, std::string>> answers; // the answer, then the prompt it brings
};

TEST(TerminalPlayTest, EveryWayOutGivesTheShellItsScreenBack)
{
    const Ending endings[] = {
        {"Exit and the farewell", {{"m", actionPrompt}, {"x", pausePrompt}, {"", pausePrompt}, {"", ""}}},
        {"end of the input", {}},
    };
    for (const Ending& ending : endings) {
        TerminalPlay play({}, 24, 80);
        loadTallestRoom(play);
        for (const auto& [answer, prompt] : ending.answers) {
            play.type(answer);
            play.waitFor(prompt);
        }
        EXPECT_EQ(play.finish(), 0) << ending.name;
        EXPECT_FALSE(play.onAlternateScreen()) << ending.name;
        EXPECT_EQ(play.visibleLines(), std::vector<std::string>{"$ ombrix"}) << ending.name;
        EXPECT_EQ(play.cursorRow(), 1) << ending.name << ": the shell's next prompt right below its command";
    }
}

TEST(TerminalPlayTest, AStopSignalGivesTheShellItsScreenBackToo)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        TerminalPlay play({}, 24, 80);
        loadTallestRoom(play);
        play.sendSignal(signal);
        EXPECT_EQ(play.finish(), -1) << signal; // it ends as the signal would
        EXPECT_FALSE(play.onAlternateScreen()) << signal;
        EXPECT_EQ(play.rows().front(), "$ ombrix") << signal << play.output();
    }
}

// Loads a player who loses the first round of the first room's fight, with the last life
// point, and fights: the game ends. Played with --seed 2, a monster stronger than 7.
void fightToDeath(TerminalPlay& play)
{
    GameState state{};
    state.maze = mazeLayout;
    state.life = 1;
    state.playerPower = 0; // strikes 7 at most: never wins a round
    state.playerName = "Ann";
    writeFile(std::filesystem::path(play.folder()) / "weak.sav", savedGameText(state));
    welcome(play);
    play.type("l");
    play.waitFor("Enter file name : ");
    play.type("weak");
    play.waitFor(pausePrompt);
    play.type("");
    play.waitFor(actionPrompt);
    play.type("f");
    play.waitFor("Really fight it? y/n : ");
    play.type("y");
    // Drawn rounds ask again; the first lost round is the last life point.
    while (play.waitForUnlessEnded("fight again? y/n : "))
        play.type("y");
}

TEST(TerminalPlayTest, TheLastWordsStayOnTheShellsScreen)
{
    TerminalPlay play({"--seed", "2"}, 24, 80);
    fightToDeath(play);
    EXPECT_EQ(play.finish(), 0);
    EXPECT_FALSE(play.onAlternateScreen());
    const std::vector<std::string> shown = play.visibleLines();
    ASSERT_GE(shown.size(), 3U) << play.output();
    EXPECT_EQ(shown.front(), "$ ombrix");
    EXPECT_EQ(shown[shown.size() - 2], "Ooops! Your dead! Try harder next time.");
    EXPECT_EQ(shown.back(), "Your score of 0 is 1st of 1 in the hall of fame: ombrix --scores");
}

// What the hall of fame has to say about its files comes while the game has a screen of its
// own, which leaving it would erase: it is said on the shell's screen, after the game's last words.
TEST(TerminalPlayTest, WordsAboutTheHallOfFameStayOnTheShellsScreen)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& stateFolder);
        const char* said; // within the line on standard error
    };
    const Case cases[] = {
        {"a damaged hall",
         [](const fs::path& state) { writeFile(state / "hall-of-fame.txt", "ombrix hall of fame 1\nno game\n"); },
         "is damaged (line 2 is no game); it is set aside as "},
        {"a folder others may write", [](const fs::path& state) { fs::permissions(state, fs::perms::all); },
         "the hall of fame is not used: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wide enough for the line, with its temporary folder's name, to take one row.
        TerminalPlay play({"--seed", "2"}, 24, 200, "xterm", "$ ombrix", false, {}, {}, true);
        const fs::path state = fs::path(play.folder()) / "state" / "ombrix";
        fs::create_directories(state);
        fs::permissions(state, fs::perms::owner_all);
        c.prepare(state);
        fightToDeath(play);
        EXPECT_EQ(play.finish(), 0);
        EXPECT_FALSE(play.onAlternateScreen());
        const std::vector<std::string> shown = play.visibleLines();
        ASSERT_GE(shown.size(), 3U) << play.output();
        EXPECT_EQ(shown.front(), "$ ombrix");
        const auto said = std::ranges::find_if(shown, [&c](const std::string& row) {
            return row.starts_with("ombrix: ") && row.find(c.said) != std::string::npos;
        });
        ASSERT_NE(said, shown.end()) << play.output();
        EXPECT_LT(std::ranges::find(shown, "Ooops! Your dead! Try harder next time."), said);
    }
}

// A record that can no longer grow is said to be so while the game has a screen of its own:
// the words come on the shell's screen once the game gives it back, and the status is 1.
TEST(TerminalPlayTest, WordsAboutARecordThatCannotGrowStayOnTheShellsScreen)
{
    // At most 1024 bytes for the files the program writes, as `ulimit -f 1` before it starts.
    struct FileSizeLimit {
        rlimit before{};
        FileSizeLimit()
        {
            getrlimit(RLIMIT_FSIZE, &before);
            rlimit limited = before;
            limited.rlim_cur = 1024;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        FileSizeLimit(const FileSizeLimit&) = delete;
        FileSizeLimit& operator=(const FileSizeLimit&) = delete;
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    };
    std::unique_ptr<TerminalPlay> play;
    {
        const FileSizeLimit limit;
        play = std::make_unique<TerminalPlay>(std::vector<std::string>{"--record", "game.rec"}, 24, 200, "xterm",
                                              "$ ombrix", false, std::vector<std::string>{}, std::string{}, true);
    }
    play->waitFor(pausePrompt);
    play->type("");
    play->waitFor("Hello. Please enter your name : ");
    play->type(std::string(1100, 'A')); // an entry the record cannot hold
    play->waitFor(pausePrompt + "\r\r\n");
    play->type("");
    play->waitFor(actionPrompt);
    leaveAtTheMenu(*play);
    EXPECT_EQ(play->finish(), 1);
    EXPECT_FALSE(play->onAlternateScreen());
    EXPECT_EQ(play->visibleLines(),
              (std::vector<std::string>{"$ ombrix", "ombrix: the record game.rec could not be written on (File too "
                                                    "large): it holds the game up to there"}))
        << play->output();
}

TEST(TerminalPlayTest, ATerminalWithoutAClearKeepsTheEmptyLineClears)
{
    std::string clear; // as tall as the terminal; the terminal passes each LF on as CR LF
    for (int i = 0; i < 30; ++i)
        clear += "\r\r\n";
    for (const char* term : {"dumb", "", "no-such-terminal"}) {
        TerminalPlay play({}, 30, 80, term);
        welcome(play);
        play.type("x");
        play.waitFor(pausePrompt);
        play.type("");
        EXPECT_EQ(play.finish(), 0) << term;
        EXPECT_EQ(play.output().find('\x1b'), std::string::npos) << term;
        EXPECT_NE(play.output().find(clear), std::string::npos) << term;
    }
}

// A terminal that can enter its other screen but not leave it (or the reverse) is never put on
// it: the player would be left with the game's screen for good. Such terminals are compiled
// into a terminfo folder of the test's own.
TEST(TerminalPlayTest, AnAlternateScreenWithoutItsWayBackIsNeverEntered)
{
    const std::filesystem::path terminfo = makeTemporaryFolder("ombrix-terminfo");
    writeFile(terminfo / "halves.src", "ombrix-smcup-only|can enter its other screen only,\n\trmcup@, use=xterm,\n"
                                       "ombrix-rmcup-only|can leave its other screen only,\n\tsmcup@, use=xterm,\n");
    ASSERT_EQ(std::system(("tic -o '" + terminfo.string() + "' '" + (terminfo / "halves.src").string() + "'").c_str()),
              0);
    setenv("TERMINFO", terminfo.c_str(), 1);
    for (const char* term : {"ombrix-smcup-only", "ombrix-rmcup-only"}) {
        SCOPED_TRACE(term);
        TerminalPlay play({}, 24, 80, term);
        welcome(play);
        leaveAtTheMenu(play);
        EXPECT_EQ(play.finish(), 0);
        EXPECT_EQ(play.output().find("\x1b[?1049"), std::string::npos) << "neither half of the pair";
        EXPECT_FALSE(play.onAlternateScreen());
        EXPECT_NE(play.output().find("\x1b[H\x1b[2J"), std::string::npos) << "the terminal's own clear all the same";
    }
    unsetenv("TERMINFO");
    std::filesystem::remove_all(terminfo);
}

// On a terminal that has a clear and a screen of its own, plain text uses neither.
TEST(TerminalPlayTest, NoControlsOnATerminalThatHasThem)
{
    TerminalPlay play({"--plain", "--seed", "42"}, 24, 80);
    welcome(play);
    play.type("n");
    play.waitFor(actionPrompt);
    play.type("n");
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.finish(), 0);
    EXPECT_EQ(play.output().find('\x1b'), std::string::npos);
    EXPECT_FALSE(play.onAlternateScreen());
    EXPECT_NE(play.output().find("Life : 10\r\r\nYou see a monster."), std::string::npos);
}

// A name from a saved game holding characters that show nothing or turn text around (a word
// joiner, an Arabic letter mark, a soft hyphen, a Mongolian vowel separator, an annotation
// anchor, tag characters, a right-to-left override): the player sees each named, never the
// character itself.
TEST(TerminalPlayTest, InvisibleCharactersInANameAreNamedOnTheScreen)
{
    const std::pair<const char*, const char*> hidden[] = {
        {"\u2060", "<U+2060>"},      {"\u061C", "<U+061C>"}, {"\u00AD", "<U+00AD>"},      {"\u180E", "<U+180E>"},
        {"\uFFF9", "<U+FFF9>"},      {"\uFEFF", "<U+FEFF>"}, {"\U000E0001", "<U+E0001>"}, {"\U000E0041", "<U+E0041>"},
        {"\U000E007F", "<U+E007F>"}, {"\u202E", "<U+202E>"},
    };
    GameState state = freshGame();
    state.playerName = "Ann";
    std::string named = "Ann";
    for (const auto& [character, name] : hidden) {
        state.playerName += std::string(character) + "x";
        named += std::string(name) + "x";
    }
    TerminalPlay play({}, 24, 200);
    loadFixture(play, state);
    play.waitFor(actionPrompt);
    const std::vector<std::string> shown = play.rows();
    EXPECT_NE(std::ranges::find(shown, named + " do you wish to :"), shown.end()) << play.output();
    for (const auto& [character, name] : hidden)
        EXPECT_EQ(play.output().find(character), std::string::npos) << name << " written as it is";
}

std::string keptLine(const std::filesystem::path& file)
{
    return "ombrix: your game is kept in " + file.string() +
           "; start ombrix again at a terminal to resume it, or run ombrix --resume\n";
}

// Ctrl-D at a terminal, or a window closed while the output goes to a file, ends the input
// before any hang-up: the game in progress is kept as a hang-up keeps it, and the program ends
// as at any end of input.
TEST(TerminalPlayTest, TheEndOfATerminalsInputKeepsTheGameInProgress)
{
    TerminalPlay play({}, 24, 80);
    loadTallestRoom(play);
    EXPECT_EQ(play.finish(), 0); // Ctrl-D
    EXPECT_FALSE(play.onAlternateScreen());
    const std::vector<std::filesystem::path> kept = keptFiles(play);
    ASSERT_EQ(kept.size(), 1U) << play.errors();
    const SavedGameReading reading = readSavedGame(readFile(kept[0]), GameState{});
    ASSERT_TRUE(reading.state.has_value()) << reading.refusal;
    EXPECT_EQ(std::pair(reading.state->x, reading.state->y), std::pair(5, 4));
    EXPECT_EQ(play.errors(), keptLine(kept[0]));
}

// With no folder for kept games (neither XDG_STATE_HOME nor HOME from /), Ctrl-D ends the game
// as the end of any input does: nothing is kept, and nothing is said about it.
TEST(TerminalPlayTest, TheEndOfATerminalsInputWithNoFolderForKeptGamesSaysNothing)
{
    const std::vector<std::string> environments[] = {
        {"XDG_STATE_HOME", "HOME"},
        {"XDG_STATE_HOME", "HOME=home"},
        {"XDG_STATE_HOME=state", "HOME=home"},
    };
    for (const std::vector<std::string>& environment : environments) {
        SCOPED_TRACE(environment.back());
        TerminalPlay play({}, 24, 80, "xterm", "$ ombrix", false, environment);
        loadTallestRoom(play);
        EXPECT_EQ(play.finish(), 0); // Ctrl-D
        EXPECT_FALSE(play.onAlternateScreen());
        EXPECT_EQ(play.visibleLines(), std::vector<std::string>{"$ ombrix"});
        EXPECT_EQ(play.errors(), "");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(play.folder()) / "home"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(play.folder()) / "state"));
    }
}

// A terminal that stops reading (Ctrl-S, a frozen window) cannot keep a stop signal from ending
// the program: the game is kept first, and the last words give up after a short while. Also
// when the signal comes while a resize's redraw waits for the terminal.
TEST(TerminalPlayTest, ATerminalThatStopsReadingCannotHoldUpAStopSignal)
{
    for (const bool whileRedrawing : {false, true}) {
        TerminalPlay play({}, 24, 80);
        loadTallestRoom(play);
        play.press("\x13"); // Ctrl-S: the terminal writes nothing more
        if (whileRedrawing) {
            play.resize(30, 100);
            EXPECT_TRUE(eventually([&play] { return play.programSystemCall() == SYS_write; }))
                << "the redraw waits for the terminal";
        }
        play.sendSignal(SIGTERM);
        EXPECT_TRUE(eventually([&play] { return keptFiles(play).size() == 1; })) << whileRedrawing;
        EXPECT_TRUE(eventually([&play] { return play.programState() == 'Z' || play.programState() == '\0'; }))
            << "the program ended, its terminal still stopped; redrawing " << whileRedrawing;
        EXPECT_EQ(play.finish(), -1) << whileRedrawing;
    }
}

// Ctrl-S, then `kill`: the output flows again before the last words, so that the shell gets its
// screen back and the player reads where the game is kept (standard error is the terminal, as
// in a shell). Ctrl-Q comes only once the program has ended, too late to let anything through.
TEST(TerminalPlayTest, AfterCtrlSAStopSignalStillGivesTheScreenBackAndSaysWhereTheGameIsKept)
{
    TerminalPlay play({}, 24, 80, "xterm", "$ ombrix", false, {}, {}, true);
    loadTallestRoom(play);
    play.press("\x13"); // Ctrl-S: the terminal writes nothing more
    play.sendSignal(SIGTERM);
    EXPECT_TRUE(eventually([&play] { return play.programState() == 'Z' || play.programState() == '\0'; }))
        << "the program ended";
    play.press("\x11"); // Ctrl-Q
    EXPECT_EQ(play.finish(), -1);
    EXPECT_FALSE(play.onAlternateScreen()) << play.output();
    const std::vector<std::filesystem::path> kept = keptFiles(play);
    ASSERT_EQ(kept.size(), 1U);
    const std::vector<std::string> shown = play.visibleLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "$ ombrix");
    std::string screen; // the kept line, broken over rows at the terminal's width
    for (const std::string& row : play.rows())
        screen += row.size() < 80 ? row + " " : row;
    std::string line = keptLine(kept[0]);
    line.pop_back();
    EXPECT_NE(screen.find(line), std::string::npos) << screen;
}

// Ctrl-Z gives the shell its screen back while the game is stopped; fg (SIGCONT) brings the
// game's screen back at once, as it was, and the game goes on.
TEST(TerminalPlayTest, CtrlZGivesTheShellItsScreenUntilTheGameGoesOn)
{
    TerminalPlay play({}, 24, 80, "xterm", "$ ombrix", true);
    loadTallestRoom(play);
    const std::vector<std::string> before = play.rows();
    play.press("\x1a"); // Ctrl-Z
    play.waitUntil([&play] { return !play.onAlternateScreen(); }, "the shell's screen");
    EXPECT_TRUE(eventually([&play] { return play.programState() == 'T'; })) << "stopped";
    EXPECT_EQ(play.visibleLines(), std::vector<std::string>{"$ ombrix"});
    play.foreground();
    play.waitUntil([&play, &before] { return play.onAlternateScreen() && play.rows() == before; },
                   "the game's screen again");
    play.type("m");
    play.waitFor(actionPrompt);
    EXPECT_EQ(play.rows().front(), "Ann do you wish to :");
    leaveAtTheMenu(play);
    EXPECT_EQ(play.finish(), 0);
    EXPECT_FALSE(play.onAlternateScreen());
}

// A window resized while the game was stopped: the shell had the terminal then,
// so the game never heard of it, and it asks for the size again as it goes on.
TEST(TerminalPlayTest, AfterCtrlZTheGameIsDrawnAtTheSizeTheWindowHasNow)
{
    // At 30 columns the room's picture is cut and the prompt broken; 30 rows keep an empty line.
    for (const auto& [rows, columns] : {std::pair<std::uint16_t, std::uint16_t>{24, 30}, {30, 80}}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(columns) + " columns");
        const std::vector<std::string> expected = freshDrawing(rows, columns);
        TerminalPlay play({}, 24, 80, "xterm", "$ ombrix", true);
        loadTallestRoom(play);
        play.press("\x1a"); // Ctrl-Z
        play.waitUntil([&play] { return !play.onAlternateScreen(); }, "the shell's screen");
        EXPECT_TRUE(eventually([&play] { return play.programState() == 'T'; })) << "stopped";
        EXPECT_TRUE(eventually([&play] { return play.terminalGroup() != play.programPid(); })) << "the shell's";
        play.resize(rows, columns);
        play.foreground();
        play.waitUntil([&] { return play.onAlternateScreen() && play.rows() == expected; },
                       "the game's screen at the new size");
        EXPECT_EQ(play.finish(), 0);
    }
}

// Out of memory (as under a small `ulimit -v`, the game's next allocation fails): the terminal
// is given back, the game kept, one line says so, and the status is 1.
TEST(TerminalPlayTest, OutOfMemoryGivesTheTerminalBackAndKeepsTheGame)
{
    const std::filesystem::path trigger = makeTemporaryFolder("ombrix-memory") / "no-more-memory";
    const char* sanitizerBefore = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = sanitizerBefore == nullptr ? "" : sanitizerBefore;
    // The preloaded allocator comes before the sanitizer's, and frees what it allocates.
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", OMBRIX_FAILING_NEW, 1);
    setenv("OMBRIX_FAIL_NEW_AFTER", trigger.c_str(), 1);
    {
        TerminalPlay play({}, 24, 80);
        unsetenv("LD_PRELOAD");
        loadTallestRoom(play);
        writeFile(trigger, "");
        play.type(std::string(200, 'n')); // a long answer: the line needs memory
        EXPECT_EQ(play.finish(), 1);
        EXPECT_FALSE(play.onAlternateScreen());
        EXPECT_EQ(play.visibleLines(), std::vector<std::string>{"$ ombrix"});
        const std::vector<std::filesystem::path> kept = keptFiles(play);
        ASSERT_EQ(kept.size(), 1U) << play.errors();
        EXPECT_EQ(play.errors(), "ombrix: out of memory\n" + keptLine(kept[0]));
    }
    unsetenv("OMBRIX_FAIL_NEW_AFTER");
    if (sanitizerBefore == nullptr)
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    std::filesystem::remove_all(trigger.parent_path());
}

// The words of `text` that the screen does not show whole on one row. A word longer than a
// row is left out: it has to break.
std::vector<std::string> wordsBroken(const std::vector<std::string>& rows, std::string_view text, std::size_t columns)
{
    const auto words = [](std::string_view line) {
        std::vector<std::string> found;
        for (std::size_t end = 0; !line.empty(); line.remove_prefix(std::min(end + 1, line.size()))) {
            end = std::min(line.find(' '), line.size());
            if (end > 0)
                found.emplace_back(line.substr(0, end));
        }
        return found;
    };
    std::vector<std::string> shown;
    for (const std::string& row : rows)
        std::ranges::copy(words(row), std::back_inserter(shown));
    std::vector<std::string> broken;
    for (const std::string& word : words(text)) {
        const auto whole = std::ranges::find(shown, word);
        if (whole != shown.end())
            shown.erase(whole);
        else if (word.size() <= columns)
            broken.push_back(word);
    }
    return broken;
}

const std::string longName = "Annabel Josephine Wintergreen, of the Far Northern Moorlands";

TEST(TerminalPlayTest, NoRowEndsInsideAWord)
{
    ASSERT_EQ(longName.size(), 60U);
    for (const std::uint16_t columns : std::array<std::uint16_t, 2>{80, 40}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        TerminalPlay play({}, 24, columns);
        GameState state = freshGame();
        state.x = exitX; // the exit doorway with too few keys
        state.y = exitY;
        state.playerName = longName;
        state.inventory[0] = 3;
        loadFixture(play, state);
        play.waitFor(pausePrompt);
        EXPECT_EQ(wordsBroken(play.rows(),
                              "Congratulations " + longName +
                                  ", you have found the exit doorway. However, you have not found all 10 keys "
                                  "you need to open the door to the real world. Go find them Press enter to continue",
                              columns),
                  std::vector<std::string>{});
        play.type("");
        play.waitFor(actionPrompt);
        EXPECT_EQ(wordsBroken(play.rows(), longName + " do you wish to : " + actionPrompt, columns),
                  std::vector<std::string>{});
        play.type("i");
        play.waitFor("(B)ack to map\r\n");
        EXPECT_EQ(wordsBroken(play.rows(),
                              "Number of keys : 0 Inventory weight : 15 out of 250 Points : 30 "
                              "(D)rop item (B)ack to map",
                              columns),
                  std::vector<std::string>{})
            << play.output();
    }
}

// A prompt and its answer that end exactly at the last column take one row, as the terminal
// shows them: a screen that then fills the window to its last row is left as it stands, not
// cleared and drawn again as if it had overflowed.
TEST(TerminalPlayTest, AnAnswerEndingAtTheLastColumnTakesOneRow)
{
    const std::string prompt = "Hello. Please enter your name : ";
    const std::string name = std::string(80 - prompt.size() - 4, 'z') + " Ann"; // to the last column
    const auto typeTheName = [&](TerminalPlay& play) {
        play.waitFor(pausePrompt);
        play.type("");
        play.waitFor(prompt);
        const std::size_t typedAt = play.output().size();
        play.type(name);
        play.waitFor(pausePrompt + "\r\r\n");
        EXPECT_EQ(play.output().find("\x1b[2J", typedAt), std::string::npos) << "drawn again after the answer";
    };
    TerminalPlay tall({"--seed", "3"}, 60, 80);
    typeTheName(tall);
    const auto used = static_cast<std::uint16_t>(tall.cursorRow() + 1);
    std::vector<std::string> expected = tall.rows();
    expected.resize(used);
    ASSERT_NE(std::ranges::find(expected, prompt + name), expected.end()) << tall.output();

    TerminalPlay play({"--seed", "3"}, used, 80); // the screen fills it to the last row
    typeTheName(play);
    EXPECT_EQ(play.rows(), expected);
}

// A resize breaks the screen's lines anew, for the new width, as a screen drawn at that width.
TEST(TerminalPlayTest, AResizeBreaksTheLinesAnew)
{
    GameState state = freshGame();
    state.playerName = longName;
    TerminalPlay play({}, 24, 80);
    loadFixture(play, state);
    play.waitFor(actionPrompt);
    play.resize(24, 40);
    play.waitFor(actionPrompt);
    EXPECT_EQ(wordsBroken(play.rows(), longName + " do you wish to : " + actionPrompt, 40), std::vector<std::string>{});
    TerminalPlay straight({}, 24, 40);
    loadFixture(straight, state);
    straight.waitFor(actionPrompt);
    EXPECT_EQ(play.rows(), straight.rows());
}

// A word longer than the row, the name at the question, breaks where the row ends and nowhere
// else, as the terminal itself would break it.
TEST(TerminalPlayTest, AWordLongerThanTheRowBreaksWhereTheRowEnds)
{
    TerminalPlay play({}, 24, 40);
    GameState state = freshGame();
    state.playerName = std::string(60, 'z');
    loadFixture(play, state);
    play.waitFor(actionPrompt);
    const std::vector<std::string> shown = play.rows();
    const auto first = std::ranges::find(shown, std::string(40, 'z'));
    ASSERT_NE(first, shown.end()) << play.output();
    EXPECT_EQ(*std::next(first), std::string(20, 'z') + " do you wish to :");
}

// The first `columns` characters of a line (each of them one column wide).
std::string firstColumns(const std::string& line, std::size_t columns)
{
    std::size_t at = 0;
    for (std::size_t count = 0; at < line.size() && count <= columns; ++at)
        if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80 && ++count > columns)
            break;
    return line.substr(0, at);
}

std::string trimmedEnd(std::string line)
{
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

TEST(TerminalPlayTest, ARoomsPictureIsWholeOrCutNeverBroken)
{
    const std::vector<std::string> picture(tallestRoomLines.begin(), tallestRoomLines.begin() + 17);
    for (const std::uint16_t columns : std::array<std::uint16_t, 2>{80, 30}) {
        TerminalPlay play({}, 40, columns);
        loadTallestRoom(play);
        const std::vector<std::string> shown = play.rows();
        for (std::size_t row = 0; row < picture.size(); ++row)
            EXPECT_EQ(shown[row], trimmedEnd(firstColumns(picture[row], columns)))
                << columns << " columns, row " << row;
        EXPECT_EQ(shown[picture.size()], "") << columns << " columns";
    }
}

} // namespace
