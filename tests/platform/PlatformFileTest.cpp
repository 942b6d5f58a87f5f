// The platform's file operations on the system the tests run on: what they refuse, in the
// words the player reads, and what they leave behind.
#include "platform/Platform.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Support.h"

namespace fs = std::filesystem;

namespace {

class PlatformFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTemporaryFolder("ombrix-platform"); }
    void TearDown() override { fs::remove_all(folder); }
    // The name as the game would hand it over: bytes appended, never converted.
    std::string at(std::string_view name) const { return folder.string() + "/" + std::string(name); }
    std::ptrdiff_t entries() const { return std::distance(fs::directory_iterator(folder), {}); }

    fs::path folder;
};

constexpr std::size_t limit = 100;

TEST_F(PlatformFileTest, ReadingTakesOnlyAFileWithinTheLimit)
{
    struct Case {
        std::string name;
        std::errc error;     // std::errc{} for none
        std::string refusal; // its words, as the player reads them
        bool notRegular = false;
        bool tooLarge = false;
    };
    fs::create_directory(folder / "folder");
    writeFile(folder / "at limit", std::string(limit, 'a'));
    writeFile(folder / "over limit", std::string(limit + 1, 'a'));
#ifndef _WIN32
    // A pipe with no writer would hold an opening for reading until one came.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
#endif
    const Case cases[] = {
        {at("missing"), std::errc::no_such_file_or_directory, "No such file or directory"},
        {at("no folder/game"), std::errc::no_such_file_or_directory, "No such file or directory"},
        {at("folder"), std::errc::is_a_directory, "Is a directory"},
        {at("over limit"), {}, "", false, true},
#ifdef _WIN32
        {"NUL", {}, "", true}, // a device, in every folder
#else
        {"/dev/null", {}, "", true},
        {at("pipe"), {}, "", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "untouched";
        const FileOutcome reading = readRegularFile(c.name, limit, bytes);
        if (c.error != std::errc{}) {
            EXPECT_EQ(reading.error, c.error);
        }
        EXPECT_EQ(reading.error ? reading.error.message() : "", c.refusal);
        EXPECT_EQ(reading.notRegular, c.notRegular);
        EXPECT_EQ(reading.tooLarge, c.tooLarge);
        EXPECT_EQ(bytes, "untouched");
    }
    std::string bytes;
    const FileOutcome reading = readRegularFile(at("at limit"), limit, bytes);
    EXPECT_FALSE(reading.error || reading.notRegular || reading.tooLarge);
    EXPECT_EQ(bytes, std::string(limit, 'a'));
}

// Names are UTF-8 as typed. Where names are bytes, one that is no UTF-8 still names one file
// that both operations find; Windows refuses it (below).
TEST_F(PlatformFileTest, NamesAreTakenAsUtf8)
{
    struct Case {
        std::string typed;
        std::optional<fs::path> stored; // the file as the system names it, where that is certain
    };
    const Case cases[] = {
        {"Zo\xC3\xAB \xE2\x94\x8C", fs::path(u8"Zo\u00EB \u250C")}, // Zoë ┌
#ifndef _WIN32
        {"Zo\xEB", std::nullopt}, // Zoë in Latin-1
#endif
    };
    std::ptrdiff_t files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string text = "saved as " + c.typed + "\r\n";
        const FileOutcome saving = replaceFile(at(c.typed), text);
        ASSERT_FALSE(saving.failed()) << saving.error.message();
        EXPECT_EQ(entries(), ++files) << "one new file, no temporary one";
        if (c.stored) {
            EXPECT_EQ(readFile(folder / *c.stored), text);
        }
        std::string bytes;
        EXPECT_FALSE(readRegularFile(at(c.typed), limit, bytes).error);
        EXPECT_EQ(bytes, text);
    }
}

// What replacing a name found there, as the player reads it; "Success" when it was replaced.
std::string replacing(const std::string& name)
{
    const FileOutcome outcome = replaceFile(name, "the newer game");
    if (outcome.notRegular)
        return "not a regular file";
    return outcome.error.message() + (outcome.inFolder ? " (its folder)" : "");
}

// Root may write any file, so a test of what an ordinary player may not do runs as one: in a
// child process that has become nobody. Elsewhere it runs as it is.
std::string asOrdinaryUser(const std::string& name)
{
#ifndef _WIN32
    if (geteuid() == 0) {
        int channel[2];
        if (pipe(channel) != 0)
            return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const uid_t nobody = 65534;
            const std::string said = setgid(nobody) == 0 && setuid(nobody) == 0 ? replacing(name) : "still root";
            const bool written = ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            _exit(written ? 0 : 1);
        }
        close(channel[1]);
        std::string said;
        std::array<char, 256> chunk{};
        for (ssize_t got = 0; (got = read(channel[0], chunk.data(), chunk.size())) > 0;)
            said.append(chunk.data(), static_cast<std::size_t>(got));
        close(channel[0]);
        waitpid(child, nullptr, 0);
        return said;
    }
#endif
    return replacing(name);
}

// A save puts a plain file in the name's place: never in the place of a device or a pipe, nor
// of a saved game the player has made read-only, which a rename would ignore.
TEST_F(PlatformFileTest, ReplacingTakesOnlyARegularFileThatMayBeWritten)
{
    fs::create_directory(folder / "folder");
    writeFile(folder / "read-only.sav", "the older game");
    fs::permissions(folder / "read-only.sav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::all); // so that only the file's own permission stands in the way
#ifndef _WIN32
    ASSERT_EQ(mkfifo(at("pipe.sav").c_str(), 0666), 0);
    fs::create_symlink("pipe.sav", folder / "link to pipe.sav");
#endif
    const std::pair<std::string, std::string_view> cases[] = {
        {at("folder"), "Is a directory"},
#ifdef _WIN32
        {"NUL", "not a regular file"},
#else
        {at("pipe.sav"), "not a regular file"},
        {at("link to pipe.sav"), "not a regular file"},
#endif
    };
    const auto before = entries();
    for (const auto& [name, refusal] : cases)
        EXPECT_EQ(replacing(name), refusal) << name;
    EXPECT_EQ(asOrdinaryUser(at("read-only.sav")), "Permission denied");
    EXPECT_EQ(readFile(folder / "read-only.sav"), "the older game");
#ifndef _WIN32
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.sav"));
    EXPECT_TRUE(fs::is_symlink(folder / "link to pipe.sav"));
#endif
    EXPECT_EQ(entries(), before) << "no temporary file left";
    fs::permissions(folder / "read-only.sav", fs::perms::owner_write, fs::perm_options::add);
}

#ifdef _WIN32
// Windows names files in UTF-16: a name that is no UTF-8 could only be converted by turning its
// bad bytes into U+FFFD, so that these different names would all write one file and a load
// could bring back another name's game. Each is refused, for reading and replacing alike.
TEST_F(PlatformFileTest, NameThatIsNoUtf8IsRefused)
{
    const std::string names[] = {
        "Zo\xEB",         // Latin-1
        "Zo\xE9",         // another Latin-1 letter at the same place
        "Zo\xFF",         // a byte no UTF-8 holds
        "Zo\xC3",         // a sequence cut short
        "Zo\xC0\xAF",     // an overlong form
        "Zo\xED\xA0\x80", // a surrogate
    };
    for (const std::string& typed : names) {
        SCOPED_TRACE(::testing::PrintToString(typed));
        EXPECT_EQ(replacing(at(typed)), "Invalid argument");
        std::string bytes = "untouched";
        const FileOutcome reading = readRegularFile(at(typed), limit, bytes);
        EXPECT_EQ(reading.error.message(), "Invalid argument");
        EXPECT_FALSE(reading.notRegular || reading.tooLarge);
        EXPECT_EQ(bytes, "untouched");
    }
    EXPECT_EQ(entries(), 0) << "no file written, nor a temporary one";
}

// The device names stand for a device in every folder and with any extension. CON opens the
// console, or fails in its own way when there is none or input is piped: the name alone must
// tell, whatever standard input is.
TEST_F(PlatformFileTest, DeviceNamesAreNoRegularFileWhateverStandardInputIs)
{
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, pipeRead); // as with a session piped in
    for (const std::string_view device : {"con", "con.txt", "CON", "Con.sav", "NUL", "nul.txt", "aux.sav", "com1"}) {
        for (const std::string& name : {std::string(device), at(device)}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(replacing(name), "not a regular file");
            std::string bytes = "untouched";
            const FileOutcome reading = readRegularFile(name, limit, bytes);
            EXPECT_FALSE(reading.error) << reading.error.message();
            EXPECT_TRUE(reading.notRegular);
            EXPECT_EQ(bytes, "untouched");
        }
    }
    SetStdHandle(STD_INPUT_HANDLE, input);
    CloseHandle(pipeRead);
    CloseHandle(pipeWrite);
    EXPECT_EQ(entries(), 0) << "nothing written in the folder";
}

// A file that another program holds open without sharing its deletion (an editor, a virus
// scanner) cannot be replaced on Windows: the save fails, and the old file stays whole.
TEST_F(PlatformFileTest, ReplacingAFileHeldOpenFailsAndKeepsItWhole)
{
    writeFile(folder / "game.sav", "the older game");
    std::ifstream held(folder / "game.sav", std::ios::binary);
    ASSERT_TRUE(held.is_open());
    EXPECT_EQ(replaceFile(at("game.sav"), "the newer game").error.message(), "Permission denied");
    held.close();
    EXPECT_EQ(readFile(folder / "game.sav"), "the older game");
    EXPECT_EQ(entries(), 1) << "no temporary file left";
}
#endif

#ifndef _WIN32 // symbolic links, owners and permission bits
// A save follows links as the kernel does when it opens a name: 40 at most, and never one that
// another user planted in a sticky folder that anyone may write (fs.protected_symlinks), where
// it could make the player's save replace any file the player may write.
TEST_F(PlatformFileTest, ReplacingFollowsLinksAsTheKernelWould)
{
    writeFile(folder / "victim.txt", "notes");
    fs::create_symlink("itself.sav", folder / "itself.sav");
    fs::create_directory(folder / "chains");
    for (int link = 0; link < 41; ++link) // link0 -> link1 -> ... -> link40 -> end.sav
        fs::create_symlink(link == 40 ? "end.sav" : "link" + std::to_string(link + 1),
                           folder / "chains" / ("link" + std::to_string(link)));
    fs::create_directory(folder / "shared");
    fs::permissions(folder / "shared", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(folder / "victim.txt", folder / "shared" / "planted.sav");
    fs::create_symlink(folder / "victim.txt", folder / "shared" / "own.sav");
    const bool root = geteuid() == 0;
    if (root) { // another user's link, in a folder that is not theirs
        ASSERT_EQ(lchown((folder / "shared" / "planted.sav").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(replacing(at("itself.sav")), "Too many levels of symbolic links");
    EXPECT_EQ(replacing(at("chains/link0")), "Too many levels of symbolic links") << "41 links";
    EXPECT_EQ(replacing(at("chains/link1")), "Success") << "40 links, as many as the kernel follows";
    EXPECT_EQ(readFile(folder / "chains" / "end.sav"), "the newer game");
    if (root) {
        EXPECT_EQ(replacing(at("shared/planted.sav")), "Permission denied");
        EXPECT_EQ(readFile(folder / "victim.txt"), "notes");
    }
    EXPECT_EQ(replacing(at("shared/own.sav")), "Success") << "the player's own link";
    EXPECT_EQ(readFile(folder / "victim.txt"), "the newer game");
    EXPECT_TRUE(fs::is_symlink(folder / "shared" / "own.sav"));
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".ombrix-")) << entry.path();
}

// In a sticky folder that anyone may write and that another user owns, the rule still lets the
// player follow a link of their own and one of the folder's owner, and no one else's.
TEST_F(PlatformFileTest, ASharedFolderOwnedByAnotherFollowsOnlyItsOwnersAndThePlayersLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "links of other owners are made as root";
    struct Case {
        const char* link;
        uid_t owner;
        const char* said;
    };
    const Case cases[] = {
        {"players.sav", 0, "Success"},
        {"folder-owners.sav", 65534, "Success"},
        {"anothers.sav", 65533, "Permission denied"},
    };
    const fs::path sticky = folder / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
    ASSERT_EQ(chown(sticky.c_str(), 65534, 65534), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path victim = folder / (std::string(c.link) + ".txt");
        writeFile(victim, "notes");
        fs::create_symlink(victim, sticky / c.link);
        ASSERT_EQ(lchown((sticky / c.link).c_str(), c.owner, c.owner), 0);
        EXPECT_EQ(replacing(at("sticky/") + c.link), c.said);
        EXPECT_EQ(readFile(victim), std::string(c.said) == "Success" ? "the newer game" : "notes");
    }
}

// Every name the system lets the game load, it can save: the temporary file's name is short
// and relative to the folder, whatever the length of the path.
TEST_F(PlatformFileTest, ALongestPathSavesAsItLoads)
{
    std::string path = folder.string();
    while (path.size() + 1 + 200 < PATH_MAX - 20) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    path += "/" + std::string(PATH_MAX - 1 - path.size() - 1, 'n'); // PATH_MAX - 1 bytes in all
    ASSERT_EQ(path.size(), static_cast<std::size_t>(PATH_MAX - 1));
    EXPECT_EQ(replacing(path), "Success");
    std::string bytes;
    EXPECT_FALSE(readRegularFile(path, limit, bytes).failed());
    EXPECT_EQ(bytes, "the newer game");
}

// Read-only is a promise to the player, which root keeps too; the system itself would let root
// write. A folder that refuses is named as the one that refused.
TEST_F(PlatformFileTest, PermissionsAreThePlayersWhoeverSaves)
{
    writeFile(folder / "read-only.sav", "kept");
    fs::permissions(folder / "read-only.sav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(replacing(at("read-only.sav")), "Permission denied") << "as the tests' own user, root or not";
    EXPECT_EQ(readFile(folder / "read-only.sav"), "kept");

    fs::permissions(folder, fs::perms::all);
    fs::create_directory(folder / "locked");
    writeFile(folder / "locked" / "g.sav", "kept");
    fs::permissions(folder / "locked" / "g.sav", fs::perms::all);
    fs::permissions(folder / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(asOrdinaryUser(at("locked/g.sav")), "Permission denied (its folder)");
    EXPECT_EQ(readFile(folder / "locked" / "g.sav"), "kept");

    // The temporary file goes beside the file the link leads to, not beside the link.
    fs::create_directory(folder / "open");
    fs::permissions(folder / "open", fs::perms::all);
    fs::create_symlink(folder / "open" / "game.sav", folder / "locked" / "link.sav");
    EXPECT_EQ(asOrdinaryUser(at("locked/link.sav")), "Success");
}

// A replaced file is the same file to its owner and to everyone else.
TEST_F(PlatformFileTest, ReplacedFileKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    writeFile(folder / "theirs.sav", "old");
    ASSERT_EQ(chown(at("theirs.sav").c_str(), 65534, 65534), 0);
    EXPECT_EQ(replacing(at("theirs.sav")), "Success");
    struct stat info {};
    ASSERT_EQ(stat(at("theirs.sav").c_str(), &info), 0);
    EXPECT_EQ(std::pair(info.st_uid, info.st_gid), std::pair(uid_t{65534}, gid_t{65534}));
}

// A load opens the file the name leads to; a size of 0 from the system does not let it read
// past the limit (files of /proc say 0 and hold more).
TEST_F(PlatformFileTest, ReadingFollowsLinksAndNeverTakesMoreThanTheLimit)
{
    writeFile(folder / "real.sav", "a saved game");
    fs::create_symlink("real.sav", folder / "link.sav");
    std::string bytes;
    EXPECT_FALSE(readRegularFile(at("link.sav"), limit, bytes).failed());
    EXPECT_EQ(bytes, "a saved game");
    struct stat info {};
    ASSERT_EQ(stat("/proc/self/status", &info), 0);
    ASSERT_EQ(info.st_size, 0);
    EXPECT_TRUE(readRegularFile("/proc/self/status", limit, bytes).tooLarge);
}
#endif

// A lock held by another opening of its file is waited for only as long as asked.
TEST_F(PlatformFileTest, ALockHeldElsewhereIsWaitedForOnlyAWhile)
{
    PrivateFolder held = openPrivateFolder(at("state"), true);
    ASSERT_FALSE(held.error) << held.error.message();
    ASSERT_FALSE(lockPrivateFile(held, "hall.lock", 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lockPrivateFile(held, "hall.lock", 300), std::errc::timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    unlockFile();
    EXPECT_FALSE(lockPrivateFile(held, "hall.lock", 0)) << "let go, it is taken at once";
    unlockFile();
    closePrivateFolder(held);
}

// A private folder's own file is replaced whole, leaving nothing beside it, and is renamed only
// to a name that is free: what had the other name stays as it was.
TEST_F(PlatformFileTest, APrivateFileIsReplacedWholeAndRenamedOnlyToAFreeName)
{
    PrivateFolder held = openPrivateFolder(at("state"), true);
    ASSERT_FALSE(held.error) << held.error.message();
    ASSERT_EQ(held.trust, FolderTrust::Private);
    const fs::path state = folder / "state";

    ASSERT_FALSE(lockPrivateFile(held, "hall.lock", 0));
    EXPECT_FALSE(replacePrivateFile(held, "hall.txt", "the first"));
    EXPECT_FALSE(replacePrivateFile(held, "hall.txt", "the second"));
    unlockFile();
    EXPECT_EQ(readFile(state / "hall.txt"), "the second");
    EXPECT_EQ(std::distance(fs::directory_iterator(state), {}), 2) << "the lock and the file, nothing else";

    writeFile(state / "taken", "another's");
    EXPECT_TRUE(renamePrivateFile(held, "hall.txt", "taken"));
    EXPECT_EQ(readFile(state / "taken"), "another's");
    EXPECT_EQ(readFile(state / "hall.txt"), "the second");
    EXPECT_FALSE(renamePrivateFile(held, "hall.txt", "aside"));
    EXPECT_FALSE(fs::exists(state / "hall.txt"));
    EXPECT_EQ(readFile(state / "aside"), "the second");

    // A folder that is not held takes nothing.
    PrivateFolder none;
    EXPECT_TRUE(replacePrivateFile(none, "hall.txt", "lost"));
    EXPECT_TRUE(renamePrivateFile(none, "aside", "back"));
    EXPECT_TRUE(lockPrivateFile(none, "hall.lock", 0));
    closePrivateFolder(held);
    EXPECT_FALSE(fs::exists(state / "hall.txt"));
    EXPECT_FALSE(fs::exists(state / "back"));
}

#ifndef _WIN32
// What the game makes in the player's state folder is the player's alone, whatever the umask:
// the folders it makes on the way, the kept games, the hall and its lock.
TEST_F(PlatformFileTest, PrivateFilesAndFoldersAreMadeForThePlayerAlone)
{
    const mode_t before = umask(0);
    PrivateFolder held = openPrivateFolder(at("made/state"), true);
    std::error_code error;
    const std::string kept = writeNewPrivateFile(held, "kept-", ".sav", "a game", error);
    const std::error_code locked = lockPrivateFile(held, "hall.lock", 0);
    const std::error_code replaced = replacePrivateFile(held, "hall.txt", "a hall");
    unlockFile();
    closePrivateFolder(held);
    umask(before);
    ASSERT_FALSE(held.error) << held.error.message();
    ASSERT_FALSE(kept.empty()) << error.message();
    ASSERT_FALSE(locked) << locked.message();
    ASSERT_FALSE(replaced) << replaced.message();
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    const fs::perms file = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(mode(folder / "made"), fs::perms::owner_all);
    EXPECT_EQ(mode(folder / "made" / "state"), fs::perms::owner_all);
    EXPECT_EQ(mode(folder / "made" / "state" / kept), file);
    EXPECT_EQ(mode(folder / "made" / "state" / "hall.lock"), file);
    EXPECT_EQ(mode(folder / "made" / "state" / "hall.txt"), file);
}

// A loop of links on the way to the state folder ends the walk as the kernel would end it, at
// once: the game's end, keeping a game and --scores all open this folder.
TEST_F(PlatformFileTest, ALoopOfLinksToThePrivateFolderIsRefusedAtOnce)
{
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    fs::create_directory(folder / "real");
    fs::create_symlink("loop", folder / "real" / "self");
    fs::create_symlink("self", folder / "real" / "loop");
    for (const char* path : {"a/state", "b", "real/self/state"}) {
        const std::string name = at(path);
        EXPECT_EXIT(
            {
                alarm(20); // a walk that goes on for ever is ended, and fails
                const PrivateFolder opened = openPrivateFolder(name, true);
                std::_Exit(opened.error == std::errc::too_many_symbolic_link_levels ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << path;
    }
}
#endif

} // namespace
