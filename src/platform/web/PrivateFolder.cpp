// The page's private folder: the kept games in the browser's storage, this run's game kept at
// each wait for the player, the games of pages that are gone, and their claims. The hall of fame
// is the page's own (Hall.cpp): no private file is locked, replaced or renamed here.
#include "platform/web/Web.h"

#include <chrono>
#include <cstdlib>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <memory>

#include "core/GameState.h"
#include "menu/SavedGameFile.h"

using namespace web;

namespace {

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

} // namespace

namespace web {

// Named as KeptGame.cpp names a kept game, with this run's number, so that runs never replace
// each other's.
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

} // namespace web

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
