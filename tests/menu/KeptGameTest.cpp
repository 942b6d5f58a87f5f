// Kept games through the built program: what a stop signal keeps, how it ends the program, and
// how a later run offers the game back or resumes it.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support.h"
#include "menu/SavedGameFile.h"
#include "support/RunningProgram.h"
#include "support/Screens.h"
#include "support/TerminalPlay.h"
#include "world/Maze.h"

namespace fs = std::filesystem;

namespace {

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
                                          Streams streams = Streams::Pipes,
                                          const std::vector<std::string>& launcher = {})
    {
        return std::make_unique<RunningProgram>(folder.string(), arguments, streams, launcher);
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

    // Exit at a menu on the screen, then the farewell's two pauses: the program ends.
    static void leaveAtTheMenu(RunningProgram& program)
    {
        program.send("x");
        program.readUntil("Press enter to continue");
        program.send("");
        program.readUntil("Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue");
        program.send("");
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
    const int signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
    for (std::size_t i = 0; i < std::size(signals); ++i) {
        const auto program = start();
        welcome(*program, "Ann");
        program->send("n");
        program->readUntil(actionPrompt);
        program->signal(signals[i]);
        EXPECT_EQ(program->finish(), 128 + signals[i]) << signals[i];
        const std::vector<fs::path> kept = keptFiles();
        ASSERT_EQ(kept.size(), i + 1) << "a kept game never replaces another";
        const std::string errors = program->errors();
        EXPECT_TRUE(errors.starts_with("ombrix: your game is kept in " + keptFolder().string() + "/kept-")) << errors;
        EXPECT_TRUE(errors.ends_with(".sav; start ombrix again at a terminal to resume it, or run ombrix --resume\n"))
            << errors;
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
        leaveAtTheMenu(*program);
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
    EXPECT_TRUE(fs::exists(newest)) << "kept until the resumed game is saved, kept anew or ended";
    program->send("m");
    program->readUntil(actionPrompt);
    program->send("s");
    program->readUntil("Enter file name : ");
    program->send("resumed");
    program->readUntil("Press enter to continue");
    EXPECT_EQ(program->finish(), 0);
    EXPECT_EQ(readFile(folder / "resumed.sav"), keptBytes);
    ASSERT_EQ(keptFiles().size(), 1U) << "saved, the resumed game's kept file is gone";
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
        EXPECT_NE(program->transcript().find(
                      "A game was kept when Ombrix was stopped:\r\n\r\n    Ann, life 10, keys 0, kept today at "),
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
        EXPECT_EQ(keptFiles().size(), 1U) << "kept until the resumed game ends";
        program->send("m");
        program->readUntil(actionPrompt);
        leaveAtTheMenu(*program);
        EXPECT_EQ(program->finish(), 0);
        EXPECT_TRUE(keptFiles().empty()) << "removed once the game has ended";
    }
    keepAGame(SIGINT);
    {
        const auto program = start({}, Streams::Terminal);
        program->readUntil("Resume this game? y/n : ");
        program->send("n");
        program->readUntil("Delete it? y/n : ");
        program->send("y");
        program->readUntil("\r\nThe kept game of Ann was deleted.\r\nPress enter to continue");
        EXPECT_TRUE(keptFiles().empty()) << "deleted on request";
        program->send("");
        program->readUntil("Press enter to continue"); // the banner
        program->signal(SIGTERM);
        program->finish();
    }
}

// The window closed while the output goes to a file (`ombrix > game.log`): the program, a
// shell's job, sees the end of its input while its shell gets the hang-up, and the game is
// kept as at a hang-up.
TEST_F(KeptGameTest, AWindowClosedWhileTheOutputGoesToAFileKeepsTheGame)
{
    const fs::path log = folder / "game.log";
    const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(controller >= 0 && grantpt(controller) == 0 && unlockpt(controller) == 0);
    const std::string follower = ptsname(controller);
    const pid_t shell = fork();
    if (shell == 0) {
        close(controller); // the window's side is the test's alone, or closing it would close nothing
        setsid();          // the terminal becomes the session's own, as a window's is its shell's
        const int input = open(follower.c_str(), O_RDWR);
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = open((folder / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (input < 0 || output < 0 || errors < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
            dup2(errors, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        // The sanitizer's leak check at exit stops the program by tracing it, and this shell,
        // dying of the hang-up just then, leaves the program's group orphaned: the system sends
        // it SIGHUP and SIGCONT, which undoes the tracer's stop and leaves the program spinning
        // for good. A real shell dies the same way; only the checked build has that tracer.
        const std::string sanitizer = std::getenv("ASAN_OPTIONS") == nullptr ? "" : std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
        std::array<char*, 2> argv{const_cast<char*>("ombrix"), nullptr};
        runAsJob(argv.data());
    }
    std::size_t seen = 0;
    const auto shows = [&](std::string_view ending) {
        return eventually([&] {
            const std::string written = readFile(log);
            return written.size() > seen && written.ends_with(ending);
        });
    };
    const auto answer = [&](std::string_view ending, const std::string& typed) {
        EXPECT_TRUE(shows(ending)) << "waiting for " << ending;
        seen = readFile(log).size();
        const std::string keys = typed + "\r";
        EXPECT_EQ(write(controller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    };
    answer("Press enter to continue", "");
    answer("Hello. Please enter your name : ", "Ann");
    answer("Press enter to continue\r\n", "");
    answer(actionPrompt, "n");
    answer(actionPrompt, "n");
    ASSERT_TRUE(shows(actionPrompt));
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid_t program = -1;
    ASSERT_TRUE(children >> program);
    close(controller); // the window closes
    EXPECT_TRUE(eventually([shell] { return waitpid(shell, nullptr, WNOHANG) == shell; })) << "the shell ends";
    const bool ended = eventually([program] { // gone, or a zombie that nobody has waited for yet
        const std::string stat = readFile("/proc/" + std::to_string(program) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    });
    std::string state; // what the program was doing, should it not have ended
    if (!ended) {
        const std::string proc = "/proc/" + std::to_string(program) + "/";
        state = readFile(proc + "stat") + "wchan: " + readFile(proc + "wchan") + "\n" + readFile(proc + "status") +
                "errors: " + readFile(folder / "errors");
        kill(program, SIGKILL);
        kill(shell, SIGKILL);
        waitpid(shell, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "the program ends; it was:\n" << state;
    const std::vector<fs::path> kept = keptFiles();
    ASSERT_EQ(kept.size(), 1U) << readFile(folder / "errors");
    EXPECT_EQ(std::pair(loaded(kept[0]).x, loaded(kept[0]).y), std::pair(0, 1));
    EXPECT_TRUE(readFile(folder / "errors").starts_with("ombrix: your game is kept in " + kept[0].string()));
}

// What a later run offers: every kept game with the time it was kept, in the player's local
// time; a name that is not a kept game's is never taken for one.
TEST_F(KeptGameTest, TheOfferSaysWhenEachGameWasKept)
{
    setenv("TZ", "UTC0", 1);
    fs::create_directories(keptFolder());
    fs::permissions(keptFolder(), fs::perms::owner_all, fs::perm_options::replace);
    const auto now = static_cast<std::int64_t>(time(nullptr));
    const auto clock = [](std::int64_t seconds) {
        const auto moment = static_cast<time_t>(seconds);
        std::array<char, 32> shown{};
        strftime(shown.data(), shown.size(), "%H:%M", gmtime(&moment));
        return std::string(shown.data());
    };
    const auto keep = [this](const std::string& name, const std::string& player) {
        GameState state{};
        state.life = 7;
        state.keys = 3;
        state.playerName = player;
        writeFile(keptFolder() / name, savedGameText(state));
    };
    keep("kept-" + std::to_string(now) + "-0123456789abcdef.sav", "Today");
    keep("kept-" + std::to_string(now - 24 * 60 * 60) + "-4471.sav", "Yesterday"); // named by an older game
    keep("kept-1700000000-00ff00ff00ff00ff.sav", "Older");
    // This day of the month and this time of day, in another month of this year: an earlier one
    // that has the day (January has them all), or March when this is January.
    const auto moment = static_cast<time_t>(now);
    std::tm otherMonth = *gmtime(&moment);
    const int today = otherMonth.tm_mday;
    const int thisMonth = otherMonth.tm_mon;
    for (int month = thisMonth == 0 ? 2 : thisMonth - 1;; --month) {
        otherMonth.tm_mon = month;
        otherMonth.tm_mday = today;
        timegm(&otherMonth); // a day the month does not have moves on into the next
        if (otherMonth.tm_mday == today)
            break;
    }
    const std::int64_t sameDay = timegm(&otherMonth);
    keep("kept-" + std::to_string(sameDay) + "-0a0a0a0a0a0a0a0a.sav", "OtherMonth");
    for (const char* notKept :
         {"kept-5.sav", "kept-5x-1.sav", "kept-5-1.txt", "kept-5-.sav", "kept-5-1g.sav", "kept--1.sav", "Kept-5-1.sav"})
        keep(notKept, "NotKept");
    const auto program = start({}, Streams::Terminal);
    std::string offers;
    for (int offered = 1; offered <= 4; ++offered) {
        if (offered == 4) { // past the newest three, one question first
            program->readUntil("See them one by one? y/n : ");
            program->send("y");
        }
        program->readUntil("Resume this game? y/n : ");
        program->send("n");
        program->readUntil("Delete it? y/n : ");
        offers += program->takeRecent();
        program->send("n");
    }
    program->readUntil("Press enter to continue"); // the banner: no fifth game
    program->signal(SIGTERM);
    program->finish();
    std::array<char, 16> date{};
    strftime(date.data(), date.size(), "%Y-%m-%d", &otherMonth);
    std::vector<std::pair<std::int64_t, std::string>> expected = {
        {now, "Today, life 7, keys 3, kept today at " + clock(now)},
        {now - 24 * 60 * 60, "Yesterday, life 7, keys 3, kept yesterday at " + clock(now)},
        {sameDay, "OtherMonth, life 7, keys 3, kept on " + std::string(date.data()) + " at " + clock(now)},
        {1700000000, "Older, life 7, keys 3, kept on 2023-11-14 at 22:13"},
    };
    std::ranges::sort(expected, std::greater{}); // newest first
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string offer = "(" + std::to_string(i + 1) + " of 4):\r\n\r\n    " + expected[i].second + "\r\n";
        EXPECT_NE(offers.find(offer), std::string::npos) << offer << "\nin:\n" << offers;
    }
    EXPECT_EQ(offers.find("NotKept"), std::string::npos) << offers;
    unsetenv("TZ");
}

// A name may hold a time no clock shows (a file not written by the game): the largest time
// whose year still fits a C library's int, past it, the largest 64-bit numbers, and the
// first second after the year 9999. Each is offered, at an unknown time, and nothing
// overflows (the checked build ends at the first overflow).
TEST_F(KeptGameTest, AnImpossibleTimeInANameIsAnUnknownTime)
{
    fs::create_directories(keptFolder());
    fs::permissions(keptFolder(), fs::perms::owner_all, fs::perm_options::replace);
    const char* const times[] = {"67768036191676799",   "67768036191676800",    "9223372036854775807",
                                 "9223372036854775808", "18446744073709551615", "253402300800"};
    for (const char* time : times) {
        GameState state{};
        state.life = 7;
        state.playerName = std::string("At ") + time;
        writeFile(keptFolder() / ("kept-" + std::string(time) + "-0123456789abcdef.sav"), savedGameText(state));
    }
    for (const char* zone : {"UTC0", "XXX-14"}) { // a zone east of Greenwich moves the last day on
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        const auto program = start({}, Streams::Terminal);
        std::string offers;
        for (std::size_t offered = 0; offered < std::size(times); ++offered) {
            if (offered == 3) { // past the newest three, one question first
                program->readUntil("See them one by one? y/n : ");
                program->send("y");
            }
            program->readUntil("Resume this game? y/n : ");
            program->send("n");
            program->readUntil("Delete it? y/n : ");
            offers += program->takeRecent();
            program->send("n");
        }
        program->readUntil("Press enter to continue"); // the banner
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM) << program->errors();
        EXPECT_EQ(program->errors(), "");
        for (const char* time : times)
            EXPECT_NE(offers.find(std::string("At ") + time + ", life 7, keys 0, kept at an unknown time\r\n"),
                      std::string::npos)
                << time << " in:\n"
                << offers;
    }
    unsetenv("TZ");
}

// The kept games' folder is used only when it is the player's and no one else may write in it,
// as ssh treats ~/.ssh; otherwise the game says why and keeps nothing there.
TEST_F(KeptGameTest, AFolderOthersMayWriteInOrThatIsAnothersKeepsNothing)
{
    struct Case {
        const char* name;
        fs::perms mode;
        bool anotherUser;
        const char* refusal; // empty: kept
    };
    const Case cases[] = {
        {"the player's alone", fs::perms::owner_all, false, ""},
        {"readable by all",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
             fs::perms::others_exec,
         false, ""},
        {"the group may write", fs::perms::owner_all | fs::perms::group_all, false, "others may write in "},
        {"anyone may write", fs::perms::all, false, "others may write in "},
        {"anyone may write, sticky", fs::perms::all | fs::perms::sticky_bit, false, "others may write in "},
        {"another user's", fs::perms::owner_all, true, " belongs to another user"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder / "state");
        fs::create_directories(keptFolder());
        fs::permissions(keptFolder(), c.mode, fs::perm_options::replace);
        if (c.anotherUser && (geteuid() != 0 || chown(keptFolder().c_str(), 65534, 65534) != 0))
            continue; // only root can give a folder away
        const auto program = start();
        welcome(*program, "Ann");
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM) << c.name;
        const std::string errors = program->errors();
        if (*c.refusal == '\0') {
            EXPECT_EQ(keptFiles().size(), 1U) << c.name;
            EXPECT_TRUE(errors.starts_with("ombrix: your game is kept in ")) << c.name << ": " << errors;
        } else {
            EXPECT_TRUE(keptFiles().empty()) << c.name;
            EXPECT_TRUE(errors.starts_with("ombrix: your game could not be kept: ")) << c.name << ": " << errors;
            EXPECT_NE(errors.find(c.refusal), std::string::npos) << c.name << ": " << errors;
            EXPECT_NE(errors.find(keptFolder().string()), std::string::npos) << c.name << ": " << errors;
            // Nor is a game found there ever offered or resumed.
            GameState state{};
            state.playerName = "Planted";
            writeFile(keptFolder() / "kept-1-0011223344556677.sav", savedGameText(state));
            const auto resumed = start({"--resume"});
            EXPECT_EQ(resumed->finish(), 1) << c.name;
            EXPECT_TRUE(fs::exists(keptFolder() / "kept-1-0011223344556677.sav")) << c.name;
        }
    }
}

// HOME names the folder only from /, as XDG_STATE_HOME does: a relative one would put the
// game wherever the program was started.
TEST_F(KeptGameTest, ARelativeHomeOrStateHomeIsNotUsed)
{
    struct Case {
        const char* name;
        const char* stateHome; // nullptr: unset
        std::string home;
        fs::path kept; // where the game goes, or empty for nowhere
    };
    const Case cases[] = {
        {"relative HOME", nullptr, "home", {}},
        {"relative XDG_STATE_HOME, relative HOME", "state", "home", {}},
        {"relative XDG_STATE_HOME, HOME from /", "state", (folder / "home").string(),
         folder / "home" / ".local" / "state" / "ombrix"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder / "home");
        fs::remove_all(folder / "state");
        if (c.stateHome == nullptr)
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", c.stateHome, 1);
        setenv("HOME", c.home.c_str(), 1);
        const auto program = start();
        welcome(*program, "Ann");
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM) << c.name;
        const std::string errors = program->errors();
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(folder / "home")) << c.name;
            EXPECT_FALSE(fs::exists(folder / "state")) << c.name;
            EXPECT_TRUE(errors.starts_with("ombrix: your game could not be kept: ")) << c.name << ": " << errors;
        } else {
            EXPECT_TRUE(errors.starts_with("ombrix: your game is kept in " + c.kept.string() + "/kept-"))
                << c.name << ": " << errors;
        }
    }
}

// Whatever already has the name a kept game would get (a link planted to another file, or a
// kept game of a process with the same number in the same second) is neither followed nor
// replaced: the game goes into a new file of its own. The tracer makes the first of the
// digits the game draws for the name known, so that its very name is planted beforehand,
// as is the name a kept game was given before those digits (kept-SECONDS-PROCESS.sav).
TEST_F(KeptGameTest, NothingThatHasAKeptGamesNameIsFollowedOrReplaced)
{
    const std::string drawn = "0011223344556677"; // the bytes the tracer puts in the first draw
    const std::vector<std::string> tracer = {"strace",
                                             "-f",
                                             "-qq",
                                             "-o",
                                             "/dev/null",
                                             "-e",
                                             "trace=getrandom",
                                             "-e",
                                             "inject=getrandom:poke_exit=@arg1=" + drawn + ":when=1"};
    const char* sanitizerBefore = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = sanitizerBefore == nullptr ? "" : sanitizerBefore;
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    GameState planted{};
    planted.playerName = "Planted";
    const std::string plantedBytes = savedGameText(planted);
    for (const bool link : {true, false}) {
        fs::remove_all(folder / "state");
        fs::create_directories(keptFolder());
        fs::permissions(keptFolder(), fs::perms::owner_all, fs::perm_options::replace);
        writeFile(folder / "notes.txt", "the player's notes\n");
        const auto program = start({}, Streams::Pipes, tracer);
        welcome(*program, "Ann");
        const auto now = static_cast<std::int64_t>(time(nullptr));
        std::vector<fs::path> names;
        for (std::int64_t second = now - 1; second <= now + 60; ++second) {
            const std::string prefix = "kept-" + std::to_string(second) + "-";
            for (const std::string& rest : std::array{std::to_string(program->programPid()), drawn}) {
                const fs::path name = keptFolder() / (prefix + rest + ".sav");
                if (link)
                    fs::create_symlink(folder / "notes.txt", name);
                else
                    writeFile(name, plantedBytes);
                names.push_back(name);
            }
        }
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM) << program->errors();
        EXPECT_EQ(readFile(folder / "notes.txt"), "the player's notes\n") << "link " << link;
        for (const fs::path& name : names) {
            EXPECT_EQ(fs::is_symlink(name), link) << name;
            if (!link) {
                EXPECT_EQ(readFile(name), plantedBytes) << name;
            }
        }
        const std::vector<fs::path> files = keptFiles();
        ASSERT_EQ(files.size(), names.size() + 1) << "link " << link << ": " << program->errors();
        const auto made = std::ranges::find_if(
            files, [&names](const fs::path& file) { return std::ranges::find(names, file) == names.end(); });
        ASSERT_NE(made, files.end());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*made)));
        EXPECT_EQ(loaded(*made).playerName, "Ann");
        // Started by the tracer, by its path: the command to start it again.
        const std::string command = OMBRIX_EXECUTABLE;
        EXPECT_EQ(program->errors(), "ombrix: your game is kept in " + made->string() + "; start " + command +
                                         " again at a terminal to resume it, or run " + command + " --resume\n");
    }
    if (sanitizerBefore == nullptr)
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
}

// Only the game's own kept files are kept games: a saved game that merely starts with "kept-"
// is the player's, and --resume neither plays nor deletes it.
TEST_F(KeptGameTest, ResumeTakesOnlyTheNamesOfKeptGames)
{
    GameState state{};
    state.maze = mazeLayout;
    state.life = 10;
    state.playerName = "Mine";
    for (const char* name : {"kept-5.sav", "kept-5x-1.sav", "kept-123abc.sav", "kept-5-1.txt", "kept--1.sav"}) {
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

// A kept game written into the kept games' folder, as a stopped run would have kept it.
void keepInFolder(const fs::path& folder, const std::string& name, const std::string& player)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    GameState state{};
    state.maze = mazeLayout;
    state.life = 10;
    state.playerPower = 15;
    state.playerName = player;
    writeFile(folder / name, savedGameText(state));
}

const std::string playedElsewhere = "\r\nSorry, this game is being played elsewhere.\r\nPress enter to continue";

// `ombrix | less` with less quit, `ombrix | tee game.log` with tee killed: the write that finds no
// reader takes the path of any output that cannot be written. The game is kept, standard error
// says so, and the status is 1 (not a silent death by SIGPIPE).
TEST_F(KeptGameTest, AnOutputWhoseReaderIsGoneKeepsTheGameAndEndsWithStatusOne)
{
    const auto program = start({}, Streams::TerminalInPipeOut);
    welcome(*program, "Ann");
    program->closeOutput(); // the reader goes away
    program->send("n");     // the next room finds no one to write to
    EXPECT_EQ(program->waitForEnd(), 1);
    const std::vector<fs::path> kept = keptFiles();
    ASSERT_EQ(kept.size(), 1U) << program->errors();
    EXPECT_EQ(loaded(kept[0]).playerName, "Ann");
    EXPECT_EQ(program->errors(), "ombrix: cannot write to standard output: Broken pipe\n"
                                 "ombrix: your game is kept in " +
                                     kept[0].string() +
                                     "; start ombrix again at a terminal to resume it, or run ombrix --resume\n");
}

// A game is claimed before it is played: the offer's Y on a game that `--resume` took
// meanwhile says so and moves on to a new game; a run started while it is played does not offer
// it at all; and it stays kept until the game that took it ends.
TEST_F(KeptGameTest, AKeptGameTakenWhileOfferedIsSaidToBePlayedElsewhere)
{
    keepAGame(SIGTERM);
    const auto offered = start({}, Streams::Terminal);
    offered->readUntil("Resume this game? y/n : ");
    const auto resumed = start({"--resume"});
    resumed->readUntil(actionPrompt);
    {
        const auto later = start({}, Streams::Terminal);
        EXPECT_EQ(later->readUntilAny({"Press enter to continue", "Resume this game? y/n : "}), 0U)
            << "a game being played is not offered";
        later->signal(SIGTERM);
        later->finish();
    }
    offered->send("y");
    EXPECT_EQ(offered->readUntilAny({playedElsewhere, actionPrompt}), 0U) << "played twice";
    offered->send("");
    offered->readUntil("Press enter to continue"); // the banner: a new game
    offered->signal(SIGTERM);
    EXPECT_EQ(offered->finish(), 128 + SIGTERM);
    EXPECT_EQ(keptFiles().size(), 1U) << "the game taken elsewhere is still kept while it is played";
    resumed->send("m");
    resumed->readUntil(actionPrompt);
    leaveAtTheMenu(*resumed);
    EXPECT_EQ(resumed->finish(), 0);
    EXPECT_TRUE(keptFiles().empty()) << "gone once the game that took it has ended";
}

// A kept game damaged while its offer is on the screen (a full disk, another program's write):
// the Y says it is damaged, not that it is played elsewhere, and the file stays as it is.
TEST_F(KeptGameTest, AKeptGameDamagedWhileOfferedIsSaidToBeDamagedAndStays)
{
    keepAGame(SIGTERM);
    ASSERT_EQ(keptFiles().size(), 1U);
    const fs::path kept = keptFiles()[0];
    const auto offered = start({}, Streams::Terminal);
    offered->readUntil("Resume this game? y/n : ");
    writeFile(kept, "Ann\r\nnot a number\r\n");
    offered->send("y");
    const std::string damaged =
        "\r\nSorry, this kept game is damaged and cannot be resumed.\r\nPress enter to continue";
    EXPECT_EQ(offered->readUntilAny({damaged, playedElsewhere, actionPrompt}), 0U) << offered->transcript();
    offered->send("");
    offered->readUntil("Press enter to continue"); // the banner: a new game
    offered->signal(SIGTERM);
    EXPECT_EQ(offered->finish(), 128 + SIGTERM);
    ASSERT_EQ(keptFiles(), std::vector<fs::path>{kept}) << "left where it is";
    EXPECT_EQ(readFile(kept), "Ann\r\nnot a number\r\n");
}

// A backup or a sync puts a copy of a resumed game's kept file back under its name, and another
// run resumes the copy: the first run, leaving, removes only the file it claimed, and the copy
// stays with the run that plays it until that game ends.
TEST_F(KeptGameTest, ACopyPutBackUnderAResumedGamesNameIsLeftToTheRunPlayingIt)
{
    keepAGame(SIGTERM);
    ASSERT_EQ(keptFiles().size(), 1U);
    const fs::path kept = keptFiles()[0];
    const auto first = start({"--resume"});
    first->readUntil(actionPrompt);
    fs::copy_file(kept, folder / "backup.sav");
    fs::rename(folder / "backup.sav", kept); // the copy takes the name in one step, as a restore does
    const auto second = start({"--resume"});
    second->readUntil(actionPrompt);
    first->send("m");
    first->readUntil(actionPrompt);
    leaveAtTheMenu(*first);
    EXPECT_EQ(first->finish(), 0);
    EXPECT_EQ(keptFiles(), std::vector<fs::path>{kept}) << "the copy the second run plays is still kept";
    second->send("m");
    second->readUntil(actionPrompt);
    leaveAtTheMenu(*second);
    EXPECT_EQ(second->finish(), 0);
    EXPECT_TRUE(keptFiles().empty()) << "gone once the game that took it has ended";
}

// Piped, a resumed game whose input ends at the last pause of its ending is over all the same:
// left at the menu (the farewell's pause) or won (the doorway's pause), its kept file is gone
// before that pause is shown, and nothing offers it again.
TEST_F(KeptGameTest, AResumedGameThatIsOverLosesItsKeptFileBeforeItsLastPause)
{
    struct Case {
        const char* name;
        std::int32_t x, y, keys; // where the kept game stands
        std::vector<std::string> answers;
        std::string lastPause;
    };
    const std::string farewell = "Goodbye Ann. I hope you enjoyed playing this.\r\n\r\nPress enter to continue";
    const Case cases[] = {
        {"left", 0, 0, 0, {"m", "x", ""}, farewell},
        {"won", 8, 9, 10, {}, "I hope you enjoyed it.\r\nPress enter to continue"},
    };
    const auto keptNames = [this] {
        std::vector<fs::path> kept = keptFiles();
        std::erase_if(kept, [](const fs::path& file) { return !file.filename().string().starts_with("kept-"); });
        return kept;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keepInFolder(keptFolder(), "kept-1700000000-0123456789abcdef.sav", "Ann");
        GameState state = loaded(keptFolder() / "kept-1700000000-0123456789abcdef.sav");
        state.x = c.x;
        state.y = c.y;
        state.keys = c.keys;
        writeFile(keptFolder() / "kept-1700000000-0123456789abcdef.sav", savedGameText(state));
        const auto program = start({"--resume"});
        for (const std::string& answer : c.answers) {
            program->readUntilAny({actionPrompt, "Press enter to continue"});
            program->send(answer);
        }
        program->readUntil(c.lastPause);
        EXPECT_TRUE(keptNames().empty()) << "gone before the last pause";
        EXPECT_EQ(program->finish(), 0) << "the input ends at that pause";
        EXPECT_TRUE(keptNames().empty());
    }
}

// Two `--resume` at once: one plays the game, the other says it is played elsewhere (or, when
// it looks after the claim, that there is nothing to resume), however they interleave.
TEST_F(KeptGameTest, TwoResumesAtOnceNeverBothPlayTheGame)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        keepInFolder(keptFolder(), "kept-1700000000-0123456789abcdef.sav", "Ann");
        std::array<std::unique_ptr<RunningProgram>, 2> programs{start({"--resume"}), start({"--resume"})};
        int plays = 0;
        for (const auto& program : programs) {
            if (program->readUntilUnlessEnded(actionPrompt)) {
                ++plays;
                program->send("m");
                program->readUntil(actionPrompt);
                leaveAtTheMenu(*program);
                EXPECT_EQ(program->finish(), 0);
            } else {
                EXPECT_EQ(program->finish(), 1);
                const std::string errors = program->errors();
                EXPECT_TRUE(errors.starts_with("ombrix: this game is being played elsewhere; no other kept game") ||
                            errors.starts_with("ombrix: no kept game to resume"))
                    << errors;
            }
        }
        EXPECT_EQ(plays, 1);
        EXPECT_TRUE(keptFiles().empty());
        if (plays != 1)
            break;
    }
}

// A `--resume` while another run plays the only kept game says so, in those words: the player is
// told the game is there, not that there is none.
TEST_F(KeptGameTest, AResumeWhileTheGameIsPlayedSaysItIsPlayedElsewhere)
{
    keepInFolder(keptFolder(), "kept-1700000000-0123456789abcdef.sav", "Ann");
    const auto playing = start({"--resume"});
    playing->readUntil(actionPrompt);
    const auto second = start({"--resume"});
    EXPECT_EQ(second->finish(), 1);
    EXPECT_EQ(second->errors(), "ombrix: this game is being played elsewhere; no other kept game to resume in " +
                                    keptFolder().string() + "\n");
    EXPECT_EQ(second->transcript(), "");
    playing->send("m");
    playing->readUntil(actionPrompt);
    leaveAtTheMenu(*playing);
    EXPECT_EQ(playing->finish(), 0);
}

// A run killed outright (SIGKILL, the out-of-memory killer) after `--resume` loses nothing: the
// kept file is still there, free to be claimed, and the next `--resume` plays it.
TEST_F(KeptGameTest, AResumedGameWhoseRunIsKilledIsResumedAgain)
{
    keepAGame(SIGTERM);
    ASSERT_EQ(keptFiles().size(), 1U);
    const fs::path kept = keptFiles()[0];
    const std::string keptBytes = readFile(kept);
    {
        const auto killed = start({"--resume"});
        killed->readUntil(actionPrompt);
        killed->signal(SIGKILL);
        EXPECT_EQ(killed->finish(), 128 + SIGKILL);
    }
    ASSERT_EQ(keptFiles(), std::vector<fs::path>{kept});
    EXPECT_EQ(readFile(kept), keptBytes);
    const auto again = start({"--resume"});
    again->readUntil(actionPrompt);
    again->send("m");
    again->readUntil(actionPrompt);
    again->send("s");
    again->readUntil("Enter file name : ");
    again->send("again");
    again->readUntil("Press enter to continue");
    EXPECT_EQ(readFile(folder / "again.sav"), keptBytes) << "the same game";
    EXPECT_TRUE(keptFiles().empty()) << "saved: the kept file goes";
    again->send("");
    again->readUntil(actionPrompt);
    again->signal(SIGTERM);
    EXPECT_EQ(again->finish(), 128 + SIGTERM);
    EXPECT_EQ(keptFiles().size(), 1U) << "kept anew";
}

// XDG_STATE_HOME in a folder that others may write, where another user has put a link named
// `ombrix` to a private folder of the player's (as ~/.ssh is: the player's, mode 0700): the link
// is not followed, so nothing is kept there and nothing there is offered or resumed. The
// player's own link is followed.
TEST_F(KeptGameTest, AnotherUsersLinkAsTheKeptGamesFolderIsNeverFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "links of another user are made as root";
    struct Case {
        const char* name;
        fs::perms sharedMode;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"sticky, anyone may write; another user's link", fs::perms::all | fs::perms::sticky_bit, 65534, false},
        {"anyone may write; another user's link", fs::perms::all, 65534, false},
        {"sticky, anyone may write; the player's own link", fs::perms::all | fs::perms::sticky_bit, geteuid(), true},
    };
    const fs::path shared = folder / "shared";
    const fs::path mine = folder / "mine";
    setenv("XDG_STATE_HOME", shared.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(shared);
        fs::remove_all(mine);
        fs::create_directories(shared);
        fs::permissions(shared, c.sharedMode, fs::perm_options::replace);
        keepInFolder(mine, "kept-1700000000-0011223344556677.sav", "Mine");
        fs::create_directory_symlink(mine, shared / "ombrix");
        ASSERT_EQ(lchown((shared / "ombrix").c_str(), c.linkOwner, c.linkOwner), 0);
        {
            const auto resumed = start({"--resume"});
            if (c.followed) {
                resumed->readUntil(actionPrompt);
                resumed->signal(SIGTERM);
                EXPECT_EQ(resumed->finish(), 128 + SIGTERM);
            } else {
                EXPECT_EQ(resumed->finish(), 1) << "nothing there is resumed";
                EXPECT_EQ(resumed->transcript(), "");
            }
        }
        const auto program = start();
        welcome(*program, "Ann");
        program->signal(SIGTERM);
        EXPECT_EQ(program->finish(), 128 + SIGTERM);
        std::size_t inMine = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mine))
            ++inMine;
        const std::string errors = program->errors();
        if (c.followed) {
            EXPECT_EQ(inMine, 2U) << "the resumed game kept anew, and this one";
            EXPECT_TRUE(errors.starts_with("ombrix: your game is kept in " + (shared / "ombrix").string() + "/kept-"))
                << errors;
        } else {
            EXPECT_EQ(inMine, 1U) << "nothing written into the player's folder";
            EXPECT_TRUE(fs::exists(mine / "kept-1700000000-0011223344556677.sav"));
            EXPECT_EQ(errors, "ombrix: your game could not be kept: " + (shared / "ombrix").string() +
                                  " belongs to another user\n");
        }
    }
}

// Thirty kept games: the newest three are offered one by one, then one question covers the
// rest and says how many there are, so that a new game is seven answers away; a Y there offers
// the rest one by one.
TEST_F(KeptGameTest, ManyKeptGamesAreAFewAnswersAwayFromANewGame)
{
    constexpr int kept = 30;
    for (int i = 0; i < kept; ++i) {
        std::string digits = "00000000000000" + std::to_string(10 + i);
        keepInFolder(keptFolder(), "kept-" + std::to_string(1700000000 + 60 * i) + "-" + digits + ".sav",
                     "Player" + std::to_string(i));
    }
    const std::string rest = "There are 27 more kept games, 30 in all.\r\n\r\nSee them one by one? y/n : ";
    for (const bool seeThem : {false, true}) {
        SCOPED_TRACE(seeThem);
        const auto program = start({}, Streams::Terminal);
        int answers = 0;
        for (int offered = 1; offered <= 3; ++offered) {
            program->readUntil("Resume this game? y/n : ");
            const std::string shown = program->takeRecent();
            EXPECT_NE(shown.find("(" + std::to_string(offered) + " of 30):\r\n\r\n    Player" +
                                 std::to_string(kept - offered) + ","),
                      std::string::npos)
                << shown;
            program->send("n");
            program->readUntil("Delete it? y/n : ");
            program->send("n");
            answers += 2;
        }
        ASSERT_EQ(program->readUntilAny({rest, "Resume this game? y/n : "}), 0U) << "a fourth game offered";
        program->send(seeThem ? "y" : "n");
        ++answers;
        if (seeThem) {
            program->readUntil("Resume this game? y/n : ");
            EXPECT_NE(program->takeRecent().find("(4 of 30):\r\n\r\n    Player26,"), std::string::npos);
            program->send("n");
            program->readUntil("Delete it? y/n : ");
            program->send("n");
            program->readUntil("Resume this game? y/n : "); // the fifth, and so on
        } else {
            program->readUntil("Press enter to continue"); // the banner: a new game
            EXPECT_EQ(answers, 7);
        }
        program->signal(SIGTERM);
        program->finish();
    }
    EXPECT_EQ(keptFiles().size(), static_cast<std::size_t>(kept)) << "none deleted";
}

} // namespace
