// What the web platform's files share: failures in Linux's words, the page's storage of files
// (its folders, its answers and its names), the redraw after a resize, and the game kept at each
// wait for the player. Private to src/platform/web.
#pragma once

#include "platform/LinuxWording.h"
#include "platform/Platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace web {

// The C library here words some errors otherwise than Linux ("Filename too long", "I/O error").
inline std::error_code errorOf(std::errc code) { return linuxWordedError(code); }

inline FileOutcome failure(std::errc condition) { return FileOutcome{errorOf(condition), false, false}; }

// The page's files are kept one by one in the browser's storage (web/storage.js), so that two
// pages of one browser never write back each other's stale copies: every call to it goes to
// that storage and sees what is there now. The storage has two folders and nothing else: the
// saved games (the working folder) and the kept games.
constexpr std::string_view savesFolder = "/saves";
constexpr std::string_view keptFolder = "/kept";
constexpr std::size_t longestName = 255; // bytes in one name, as on Linux

// What the storage answers instead of a size or 0: nothing there, no room left; any other
// negative answer is a refusal (web/storage.js).
constexpr int storedNothing = -1;
constexpr int storageFull = -3;

// A name as the page's storage sees it: the key of a file in one of its folders, or one of
// the folders ("/", savesFolder, keptFolder). Any other folder does not exist, so a name that
// leaves the saves folder ("../outside.sav") is refused as Linux refuses a missing folder.
struct StoredName {
    std::string key;
    bool folder = false;
    std::error_code error;
};

StoredName storedName(std::string_view name);
bool inFolder(const StoredName& stored, std::string_view folder);

// Set while the game follows the terminal's resizes; the wait for input calls it.
extern void (*redrawAfterResize)();

// The game as it stands whenever the program waits for the player, as this run's kept game: a
// page closed, reloaded or thrown away by the browser loses nothing.
void keepGameAtWait();

} // namespace web
