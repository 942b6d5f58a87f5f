// The platform in a web page, built with Emscripten: standard input is what the player types in
// the page's terminal, standard output goes to that terminal, and saved games are files in the
// browser's own storage. The page (web/page.js) supplies the functions named ombrix* on the
// module; the program waits for a line through Asyncify, so the page never blocks.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/GameState.h"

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

// The browser's storage holds only what was copied to it: a save is kept there before the
// player reads "Saved". Nonzero when the browser refused.
EM_ASYNC_JS(int, keepInBrowserStorage, (), { return await Module.ombrixKeepFiles(); });

std::error_code lastError() { return {errno, std::generic_category()}; }

FileOutcome failure(std::error_code error) { return FileOutcome{error, false, false}; }

struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd != -1)
            close(fd);
    }
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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

std::int32_t terminalRows() { return pageTerminalRows(); }

std::size_t readStandardInput(char* buffer, std::size_t size)
{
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

// No signal reaches a page: closing it ends the program with no word to it, so there is no
// game to keep either (keptGamesFolder is empty), and a game is saved only by the player.
void catchStopSignals() {}
int stopSignal() { return 0; }
[[noreturn]] void endBySignal(int signal) { std::_Exit(128 + signal); }

std::string keptGamesFolder() { return {}; }

// A page keeps no games (it gets no signal before it closes), so nothing asks for its folder.
FolderTrust folderTrust(const std::string& /*path*/) { return FolderTrust::Private; }
NewFile writeNewPrivateFile(const std::string& /*folder*/, std::string_view /*prefix*/, std::string_view /*suffix*/,
                            std::string_view /*text*/)
{
    return {{}, std::make_error_code(std::errc::not_supported), FolderTrust::Private};
}

std::vector<std::string> folderEntries(const std::string& /*path*/) { return {}; }

std::error_code removeFile(const std::string& name)
{
    return unlink(name.c_str()) == 0 ? std::error_code{} : lastError();
}

// The page shows no kept games, so it names no time of one.
LocalTime localTime(std::int64_t /*seconds*/) { return {}; }

std::error_code writeStandardOutput(std::string_view bytes)
{
    showOutput(bytes.data(), bytes.size());
    return {};
}

std::error_code writeStandardOutputLast(std::string_view bytes) { return writeStandardOutput(bytes); }

void writeStandardError(std::string_view bytes) { showError(bytes.data(), bytes.size()); }

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    struct stat info {};
    if (stat(name.c_str(), &info) != 0)
        return failure(lastError());
    if (S_ISDIR(info.st_mode))
        return failure(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(info.st_mode))
        return FileOutcome{{}, true, false};
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return FileOutcome{{}, false, true};
    const Descriptor file(open(name.c_str(), O_RDONLY));
    if (file.fd == -1)
        return failure(lastError());
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t total = 0;
    while (total < content.size()) {
        const ssize_t got = read(file.fd, content.data() + total, content.size() - total);
        if (got < 0)
            return failure(lastError());
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    content.resize(total);
    bytes = std::move(content);
    return {};
}

// Nothing else runs while the program writes (one page, one program), so the care of the
// POSIX port is not needed for a whole file; a new file then a rename still keeps the old
// one whole if the storage fills up.
FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    struct stat old {};
    const bool exists = stat(name.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return failure(std::make_error_code(std::errc::is_a_directory));
    if (exists && !S_ISREG(old.st_mode))
        return FileOutcome{{}, true, false};
    std::string temporary = folderOf(name) + "/.ombrix-XXXXXX";
    Descriptor file(mkstemp(temporary.data()));
    if (file.fd == -1)
        return failure(lastError());
    std::error_code error;
    if (!writeAll(file.fd, text) || close(file.fd) != 0)
        error = lastError();
    file.fd = -1;
    if (!error && rename(temporary.c_str(), name.c_str()) != 0)
        error = lastError();
    if (error) {
        unlink(temporary.c_str());
        return failure(error);
    }
    if (keepInBrowserStorage() != 0)
        return failure(std::make_error_code(std::errc::io_error));
    return {};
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

// The page's terminal has no settings to put back.
void restoreTerminalSettings() { redrawAfterResize = nullptr; }
