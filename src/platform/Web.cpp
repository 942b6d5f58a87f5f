// The platform in a web page, built with Emscripten: standard input is what the player types in
// the page's terminal, standard output goes to that terminal, and saved games are files in the
// browser's own storage. The page (web/page.js, web/storage.js) supplies the functions named
// ombrix* on the module; the program waits for a line through Asyncify, so the page never blocks.
#include "platform/LinuxWording.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <limits>
#include <memory>

#include "core/GameState.h"
#include "menu/HallOfFame.h"
#include "menu/SavedGameFile.h"

namespace {

// The bytes typed and sent with Enter (at most `size`; the rest of a longer line waits for the
// next read), 0 at the end of the input, or resizedMark when the page's terminal has changed
// size, before any line typed: the screen is drawn anew first.
constexpr int resizedMark = -1;
EM_ASYNC_JS(int, waitForTyping, (char* buffer, int size), {
    const bytes = await Module.ombrixRead(size);
    if (!bytes) // null: the terminal was resized
        return -1;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, showOutput, (const char* bytes, std::size_t size),
      { Module.ombrixWrite(HEAPU8.slice(bytes, bytes + size)); });

EM_JS(void, showError, (const char* bytes, std::size_t size),
      { Module.ombrixWriteError(HEAPU8.slice(bytes, bytes + size)); });

EM_JS(std::int32_t, pageTerminalRows, (), { return Module.ombrixRows(); });
EM_JS(std::int32_t, pageTerminalColumns, (), { return Module.ombrixColumns(); });

void (*redrawAfterResize)() = nullptr;

// The C library here words some errors otherwise than Linux ("Filename too long", "I/O error").
std::error_code errorOf(std::errc code) { return linuxWordedError(code); }

FileOutcome failure(std::errc condition) { return FileOutcome{errorOf(condition), false, false}; }

// The page's files are kept one by one in the browser's storage (web/storage.js), so that two
// pages of one browser never write back each other's stale copies: every call below goes to
// that storage and sees what is there now. The storage has two folders and nothing else: the
// saved games (the working folder) and the kept games.
constexpr std::string_view savesFolder = "/saves";
constexpr std::string_view keptFolder = "/kept";
constexpr std::size_t longestName = 255; // bytes in one name, as on Linux

// What the storage answers instead of a size or 0: nothing there, no room left; any other
// negative answer is a refusal (web/storage.js).
constexpr int storedNothing = -1;
constexpr int storageFull = -3;

EM_ASYNC_JS(int, readStored, (const char* key, char* buffer, int capacity), {
    const bytes = await Module.ombrixStorage.read(UTF8ToString(key));
    if (typeof bytes == "number")
        return bytes;
    HEAPU8.set(bytes.subarray(0, capacity), buffer);
    return bytes.length;
});

EM_ASYNC_JS(int, writeStored, (const char* key, const char* bytes, std::size_t size),
            { return await Module.ombrixStorage.write(UTF8ToString(key), HEAPU8.slice(bytes, bytes + size)); });

// A kept game of a page that is gone, moved in one step to a name of this run's own (web/storage.js):
// the bytes, or storedNothing when another page took it first.
EM_ASYNC_JS(int, claimStored, (const char* key, char* buffer, int capacity), {
    const bytes = await Module.ombrixStorage.claim(UTF8ToString(key));
    if (typeof bytes == "number")
        return bytes;
    HEAPU8.set(bytes.subarray(0, capacity), buffer);
    return bytes.length;
});

// The games this run has kept or claimed are removed: it ended, or was saved.
EM_ASYNC_JS(int, dropRunGames, (), { return await Module.ombrixStorage.dropRunGames(); });

// The names in a folder, each followed by a slash (which no name holds), in memory from malloc.
EM_ASYNC_JS(char*, listStored, (const char* folder), {
    const text = await Module.ombrixStorage.listEachEnded(UTF8ToString(folder), "/");
    const size = lengthBytesUTF8(text) + 1;
    const memory = _malloc(size);
    stringToUTF8(text, memory, size);
    return memory;
});

// This run's game in progress, in place of the one it kept at the last wait (the page removes
// it when the program ends). The write goes on while the program waits for the player.
EM_JS(void, keepRunGame, (const char* key, const char* bytes, std::size_t size),
      { Module.ombrixStorage.keepRun(UTF8ToString(key), HEAPU8.slice(bytes, bytes + size)); });

EM_JS(double, pageRunNumber, (), { return Module.ombrixStorage.runNumber(); });

// A name as the page's storage sees it: the key of a file in one of its folders, or one of
// the folders ("/", savesFolder, keptFolder). Any other folder does not exist, so a name that
// leaves the saves folder ("../outside.sav") is refused as Linux refuses a missing folder.
struct StoredName {
    std::string key;
    bool folder = false;
    std::error_code error;
};

bool isFolderName(std::string_view folder, std::string_view part) { return folder == "/" + std::string(part); }

StoredName storedName(std::string_view name)
{
    if (name.empty())
        return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
    std::string folder = name.front() == '/' ? "/" : std::string(savesFolder);
    std::string file;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (part.size() > longestName)
            return {{}, false, errorOf(std::errc::filename_too_long)};
        if (!file.empty()) // a file taken for a folder
            return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            folder = "/";
        else if (folder == "/" && (isFolderName(savesFolder, part) || isFolderName(keptFolder, part)))
            folder.append(part);
        else if (folder == "/")
            return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
        else
            file = part;
    }
    if (file.empty())
        return {folder, true, {}};
    return {folder + "/" + file, false, {}};
}

bool inFolder(const StoredName& stored, std::string_view folder)
{
    return !stored.folder && stored.key.starts_with(folder) && stored.key[folder.size()] == '/';
}

// The game as it stands whenever the program waits for the player, as this run's kept game: a
// page closed, reloaded or thrown away by the browser loses nothing. Named as KeptGame.cpp
// names a kept game, with this run's number, so that runs never replace each other's.
void keepGameAtWait()
{
    if (game.gameStarted != 1 || game.runState != Playing)
        return;
    // Turned into text only when what a kept game holds changed since the last wait: a
    // comparison costs far less. The last answer (which changes at most waits: the inventory
    // opened and left) and the last file's name are no part of it.
    static GameState lastKept;
    static bool kept = false;
    lastKept.choice = game.choice;
    lastKept.saveFileName = game.saveFileName;
    if (kept && game == lastKept)
        return;
    lastKept = game;
    kept = true;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string key = std::string(keptFolder) + "/kept-" +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "-" +
                            std::to_string(static_cast<std::uint64_t>(pageRunNumber())) + ".sav";
    const std::string text = savedGameText(game);
    keepRunGame(key.c_str(), text.data(), text.size());
}

} // namespace

// For the page, once the program has ended: 1 for Exit, 2 for a win, 3 for a death, 0 when the
// input ended (or nothing was played).
extern "C" EMSCRIPTEN_KEEPALIVE int ombrixEnding()
{
    if (game.runState == GameOver)
        return game.life <= 0 ? 3 : 2;
    return game.runState == ExitChosen ? 1 : 0;
}

void prepareStandardStreams() {}

// The page's terminal, which takes UTF-8 and shows the player's text as typed.
bool standardOutputIsTerminal() { return true; }
bool standardInputIsTerminal() { return true; }
// Its Ctrl-D only ends the game: the game in progress was kept at the wait, and the page removes
// it once the program has ended.
bool keepsGameAtEndOfInput() { return false; }

std::int32_t terminalRows() { return pageTerminalRows(); }

std::size_t readStandardInput(char* buffer, std::size_t size)
{
    keepGameAtWait();
    const int most = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    for (;;) {
        const int got = waitForTyping(buffer, most);
        if (got != resizedMark)
            return static_cast<std::size_t>(got);
        if (redrawAfterResize != nullptr)
            redrawAfterResize();
    }
}

// Typed lines cannot be handed back: they are lost, as a terminal's would be.
void giveBackInput(std::size_t /*unused*/) {}

// No signal reaches a page: closing it ends the program with no word to it. The game in
// progress is kept at every wait for the player instead (keepGameAtWait).
void catchStopSignals() {}
int stopSignal() { return 0; }
[[noreturn]] void endBySignal(int signal) { std::_Exit(128 + signal); }

std::string keptGamesFolder() { return std::string(keptFolder); }

// The page keeps its game in progress at every wait (keepGameAtWait), in a storage that is the
// player's own; nothing else writes a kept game there, and nothing is held open.
PrivateFolder openPrivateFolder(const std::string& path, bool /*make*/)
{
    PrivateFolder opened;
    const StoredName stored = storedName(path);
    if (stored.error || !stored.folder) {
        opened.error = stored.error ? stored.error : errorOf(std::errc::not_a_directory);
        return opened;
    }
    opened.handle = 0;
    opened.path = path;
    return opened;
}

void closePrivateFolder(PrivateFolder& folder) { folder.handle = -1; }

std::string writeNewPrivateFile(const PrivateFolder& /*folder*/, std::string_view /*prefix*/,
                                std::string_view /*suffix*/, std::string_view /*text*/, std::error_code& error)
{
    error = errorOf(std::errc::not_supported);
    return {};
}

// The kept games' folder shows only the games of pages that are gone: a page still open goes on
// with its own game (web/storage.js).
std::vector<std::string> privateFolderEntries(const PrivateFolder& folder)
{
    const StoredName stored = storedName(folder.path);
    std::vector<std::string> names;
    if (folder.handle < 0 || stored.error || !stored.folder)
        return names;
    const std::unique_ptr<char, decltype(&std::free)> listed(listStored(stored.key.c_str()), &std::free);
    std::string_view rest = listed.get();
    for (std::size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        names.emplace_back(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
    }
    return names;
}

FileOutcome readPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit, std::string& bytes)
{
    return readRegularFile(folder.path + "/" + name, limit, bytes);
}

// Claimed, the game is this run's kept game: kept again at each wait, and removed when the run
// ends as the run's own are. A page closed meanwhile leaves it for the next page to offer.
FileOutcome claimPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit,
                             std::string& bytes, std::intptr_t& claim)
{
    const StoredName stored = storedName(folder.path + "/" + name);
    if (stored.error)
        return FileOutcome{stored.error, false, false};
    if (stored.folder || !inFolder(stored, keptFolder))
        return failure(std::errc::is_a_directory);
    std::string content(limit + 1, '\0');
    const int size = claimStored(stored.key.c_str(), content.data(), static_cast<int>(content.size()));
    if (size == storedNothing) {
        FileOutcome taken;
        taken.taken = true;
        return taken;
    }
    if (size < 0)
        return failure(std::errc::io_error);
    claim = 1;
    if (static_cast<std::size_t>(size) > limit)
        return FileOutcome{{}, false, true};
    content.resize(static_cast<std::size_t>(size));
    bytes = std::move(content);
    return {};
}

std::error_code removeClaimedFile(const PrivateFolder& /*folder*/, const std::string& /*name*/, std::intptr_t& claim)
{
    claim = -1;
    return dropRunGames() == 0 ? std::error_code{} : errorOf(std::errc::io_error);
}

void releaseClaim(std::intptr_t& claim) { claim = -1; }

std::optional<LocalTime> localTime(std::int64_t seconds)
{
    const auto moment = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&moment, &local) == nullptr || local.tm_year > std::numeric_limits<int>::max() - 1900)
        return std::nullopt;
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::error_code writeStandardOutput(std::string_view bytes)
{
    showOutput(bytes.data(), bytes.size());
    return {};
}

std::error_code writeStandardOutputLast(std::string_view bytes) { return writeStandardOutput(bytes); }

void writeStandardError(std::string_view bytes) { showError(bytes.data(), bytes.size()); }

// The record the player gave the page to play, held by the page (web/records.js) and never
// stored: its size, or storedNothing when `name` is not its name.
EM_JS(int, replayedRecordSize, (const char* name), { return Module.ombrixRecords.replayedSize(UTF8ToString(name)); });
EM_JS(void, copyReplayedRecord, (char* buffer), { HEAPU8.set(Module.ombrixRecords.replayedBytes(), buffer); });

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    if (const int size = replayedRecordSize(name.c_str()); size != storedNothing) {
        if (static_cast<std::size_t>(size) > limit)
            return FileOutcome{{}, false, true};
        bytes.assign(static_cast<std::size_t>(size), '\0');
        copyReplayedRecord(bytes.data());
        return {};
    }
    const StoredName stored = storedName(name);
    if (stored.error)
        return FileOutcome{stored.error, false, false};
    if (stored.folder)
        return failure(std::errc::is_a_directory);
    std::string content(limit + 1, '\0');
    const int size = readStored(stored.key.c_str(), content.data(), static_cast<int>(content.size()));
    if (size == storedNothing)
        return failure(std::errc::no_such_file_or_directory);
    if (size < 0)
        return failure(std::errc::io_error);
    if (static_cast<std::size_t>(size) > limit)
        return FileOutcome{{}, false, true};
    content.resize(static_cast<std::size_t>(size));
    bytes = std::move(content);
    return {};
}

// The storage replaces a file in one step: the old one stays whole until the new one is in.
// The player saves only in the saves folder.
FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    const StoredName stored = storedName(name);
    if (stored.error)
        return FileOutcome{stored.error, false, false};
    if (stored.folder)
        return failure(std::errc::is_a_directory);
    if (!inFolder(stored, savesFolder))
        return failure(std::errc::no_such_file_or_directory);
    switch (writeStored(stored.key.c_str(), text.data(), text.size())) {
    case 0: return {};
    case storageFull: return failure(std::errc::no_space_on_device);
    default: return failure(std::errc::io_error);
    }
}

// xterm.js knows the alternate screen and the clear as xterm writes them.
TerminalControls terminalControls() { return {"\x1b[?1049h", "\x1b[?1049l", "\x1b[H\x1b[2J"}; }

std::int32_t terminalColumns() { return pageTerminalColumns(); }

// The page echoes each line as it is typed (web/page.js).
bool typedLinesEchoed() { return true; }

// The page's terminal ends the wait for a line when it changes size (web/page.js).
void followTerminalResize(void (*redraw)()) { redrawAfterResize = redraw; }

// A page is never suspended.
void followTerminalSuspension(void (* /*leave*/)(), void (* /*retake*/)()) {}

// The page's touch keys are those of the answer awaited (web/page.js): 0 Enter alone, 1 one of
// the letters, 2 a number, 3 words.
EM_JS(void, pageAwaits, (int kind, const char* letters, std::size_t size),
      { Module.ombrixAwaits(kind, UTF8ToString(letters, size)); });

void awaitAnswer(Awaited kind, std::string_view letters)
{
    pageAwaits(static_cast<int>(kind), letters.data(), letters.size());
}

// The page's terminal has no settings to put back.
void restoreTerminalSettings() { redrawAfterResize = nullptr; }

namespace {

// The page records each game in its own memory (web/records.js), to be downloaded: the name is
// the page's, and no file is written. A record that outgrows what the page holds is no longer
// written on, as a full disk would stop it.
EM_JS(int, startPageRecord, (), { return Module.ombrixRecords.start(); });
EM_JS(int, addToPageRecord, (const char* bytes, std::size_t size),
      { return Module.ombrixRecords.append(HEAPU8.slice(bytes, bytes + size)); });

// A replay's pause, before each line it takes: cut short when the player stops the replay
// (Ctrl-C, or the page's control). The program then ends there as an interrupt ends it at a
// terminal (status 130), its last screen in view: with no signal to note, nothing is thrown,
// which the page's build could not catch.
EM_ASYNC_JS(void, pageReplayPause, (std::int32_t milliseconds), { await Module.ombrixRecords.pause(milliseconds); });
EM_JS(int, pageStopAsked, (), { return Module.ombrixRecords.stopAsked() ? 1 : 0; });
constexpr int interrupt = 2; // SIGINT, as Ctrl-C sends it on Linux

} // namespace

FileOutcome createRecordFile(const std::string& /*name*/, std::string_view /*kind*/, std::string_view header)
{
    FileOutcome outcome;
    if (startPageRecord() != 0 || addToPageRecord(header.data(), header.size()) != 0)
        outcome.error = errorOf(std::errc::io_error);
    return outcome;
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    return addToPageRecord(bytes.data(), bytes.size()) == 0 ? std::error_code{}
                                                            : errorOf(std::errc::no_space_on_device);
}

void pauseFor(std::int32_t milliseconds)
{
    pageReplayPause(std::max(milliseconds, 0));
    if (pageStopAsked() != 0)
        endBySignal(interrupt);
}

// The hall of fame lives in the browser's storage (web/hall.js), each update one transaction
// of its own there; the program's own files hold none, and the game leaves it to the page.
std::error_code lockPrivateFile(const PrivateFolder& /*folder*/, std::string_view /*name*/, std::int32_t /*patience*/)
{
    return errorOf(std::errc::not_supported);
}
void unlockFile() {}
std::error_code replacePrivateFile(const PrivateFolder& /*folder*/, std::string_view /*name*/,
                                   std::string_view /*text*/)
{
    return errorOf(std::errc::not_supported);
}
std::error_code renamePrivateFile(const PrivateFolder& /*folder*/, std::string_view /*from*/, std::string_view /*to*/)
{
    return errorOf(std::errc::not_supported);
}

// A page plays its own game only: --watch is not offered there.
FileOutcome openFollowedFile(const std::string& /*name*/, std::intptr_t& /*handle*/)
{
    return failure(std::errc::not_supported);
}
void closeFollowedFile(std::intptr_t& handle) { handle = -1; }
bool nameHoldsAnotherFile(const std::string& /*name*/, std::intptr_t /*handle*/) { return false; }
FileOutcome readMoreOfFile(std::intptr_t /*handle*/, std::size_t /*limit*/, std::string& /*bytes*/)
{
    return failure(std::errc::not_supported);
}
bool fileStillRecorded(std::intptr_t /*handle*/) { return false; }

namespace {

EM_JS(void, tellHall, (const char* text, std::size_t size, const char* words, const char* refusal), {
    Module.ombrixHallAnswer = {
        text : HEAPU8.slice(text, text + size),
        words : UTF8ToString(words),
        refusal : UTF8ToString(refusal)
    };
});

EM_JS(void, tellHallRows, (const char* rows, std::size_t count, const char* refusal),
      { Module.ombrixHallAnswer = {rows : UTF8ToString(rows), count, refusal : UTF8ToString(refusal)}; });

// The hall's text the page gives (web/hall.js), as its storage holds it: its games (none when
// there is no text yet), or none and the reason it is no hall.
EM_JS(int, givenHallSize, (), { return Module.ombrixHallGiven ? Module.ombrixHallGiven.length : -1; });
EM_JS(void, copyGivenHall, (char* buffer), { HEAPU8.set(Module.ombrixHallGiven, buffer); });

HallReading givenHall()
{
    const int size = givenHallSize();
    if (size < 0)
        return {std::vector<HallEntry>{}, {}};
    if (static_cast<std::size_t>(size) > largestHall)
        return {std::nullopt, "too large"};
    std::string text(static_cast<std::size_t>(size), '\0');
    copyGivenHall(text.data());
    return readHall(text);
}

} // namespace

// The game that has just ended, won or lost, put into the hall whose text the page gives (inside
// the storage's transaction, web/hall.js): tells the page the new text and where the game placed,
// and why the old text was no hall when it was none (it is then set aside, never emptied).
extern "C" EMSCRIPTEN_KEEPALIVE void ombrixEnterHall()
{
    HallReading reading = givenHall();
    std::vector<HallEntry> entries = reading.entries ? *std::move(reading.entries) : std::vector<HallEntry>{};
    const HallEntry entry = finishedGame();
    const std::size_t rank = placeEntry(entries, entry);
    const std::string newText = hallText(entries);
    tellHall(newText.data(), newText.size(), placingWords(entry.score, rank, entries.size()).c_str(),
             reading.refusal.c_str());
}

// The best games of the hall whose text the page gives, as --scores shows them: a row a line, its
// columns parted by tabs (which a shown name never holds: it is made visible), and the count.
extern "C" EMSCRIPTEN_KEEPALIVE void ombrixHallRows()
{
    const HallReading reading = givenHall();
    std::string rows;
    const std::vector<HallEntry> none;
    const std::vector<HallEntry>& entries = reading.entries ? *reading.entries : none;
    for (const auto& row : shownRows(entries)) {
        for (const std::string& column : row)
            rows.append(column).append(1, '\t');
        rows.back() = '\n';
    }
    tellHallRows(rows.c_str(), entries.size(), reading.refusal.c_str());
}

// Whether a game is being played (past the first menu, not yet over): the page asks before it
// ends one to play a record.
extern "C" EMSCRIPTEN_KEEPALIVE int ombrixGameInProgress()
{
    return game.gameStarted == 1 && game.runState == Playing ? 1 : 0;
}
