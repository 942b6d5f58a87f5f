// The platform: every call to the operating system that the game makes, so that a port to
// another system replaces one port (posix/, windows/, web/ beside this header) and nothing else.
// Failures come back as std::error_code equal to std::errc values (the generic category's
// conditions), worded as on Linux, so that the player reads the same reasons on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Called once by main before anything is read or written: standard streams as raw bytes, a
// file-size limit that fails a write instead of killing the program (POSIX), and a console
// switched to UTF-8 (Windows).
void prepareStandardStreams();

// Whether standard output is a terminal (or a console) that a person looks at.
bool standardOutputIsTerminal();
// Whether standard input is one that a person types on.
bool standardInputIsTerminal();
// Whether the end of standard input, when it comes in a game, keeps the game as a hang-up does:
// standard input is a terminal (or a console), whose end may be a window closed (never in a
// page, where Ctrl-D only ends the game). Asked at the start: a terminal that has hung up no
// longer says it is one.
bool keepsGameAtEndOfInput();
// The rows of that terminal now, or 0 when there is no terminal or it cannot tell.
std::int32_t terminalRows();

// Reads what standard input has, at most `size` bytes, waiting only when nothing is there;
// 0 at the end of the input (a read error counts as the end too) and when a stop signal has
// come (see stopSignal).
std::size_t readStandardInput(char* buffer, std::size_t size);
// Input read but not used goes back where the next program sharing standard input finds it,
// when standard input can seek (a file); otherwise it is lost, as it would be for any program.
void giveBackInput(std::size_t unused);
// Writes all the bytes, or says why it could not.
std::error_code writeStandardOutput(std::string_view bytes);
// The same, but written even after a stop signal: the last bytes, which give the terminal back.
// After a stop signal this write, and one to standard error, gives up after a short while
// (POSIX), so that a terminal that no longer reads (Ctrl-S) cannot keep the program from ending.
std::error_code writeStandardOutputLast(std::string_view bytes);
void writeStandardError(std::string_view bytes);

// Stop signals: a hang-up (the terminal closed), a termination (`kill`, a shutdown), an
// interrupt (Ctrl-C) and a quit (Ctrl-\); on Windows Ctrl-C, Ctrl-Break and the console window
// closed. Once caught, they no longer end the program at once: each is only noted, and it ends
// the wait for input, so that the program can keep the game and then end as the signal would
// have. One that was ignored when the program started (nohup) stays ignored. While a file is
// written they are held back, so that the file is whole when they come.
void catchStopSignals();
// The stop signal that has come, or 0.
int stopSignal();
// Ends the program as the signal would have ended it, had it not been caught.
[[noreturn]] void endBySignal(int signal);

// The folder where games are kept when a signal stops them: $XDG_STATE_HOME/ombrix, else
// $HOME/.local/state/ombrix (on Windows %LOCALAPPDATA%\Ombrix); empty when there is none.
// A relative XDG_STATE_HOME or HOME is not used.
std::string keptGamesFolder();
// Whether a folder may hold the player's private files, as ssh treats ~/.ssh: it belongs to the
// player and no one else may write in it (on Windows, the player's own local application data,
// which the system keeps private, is taken as it is).
enum class FolderTrust { Private, NotOwned, OthersMayWrite };
// A folder of the player's private files (the kept games'), held open from the moment it is
// found: every later step in it is taken relative to it, never by its name again, so that no
// one can swap it for another between two steps.
struct PrivateFolder {
    std::intptr_t handle = -1;                // the system's own (a descriptor on POSIX); -1: not held
    std::string path;                         // for the systems that go by names (Windows, the page)
    FolderTrust trust = FolderTrust::Private; // otherwise refused, and not held
    std::error_code error;                    // or the system could not open (or make) it
};
// Opens the folder `path` (from /, or a drive), making it first when `make` (with any missing
// folder above it, private to the player). On POSIX systems it is walked one step at a time
// from / down, as ssh checks the folders above ~/.ssh: a symbolic link is followed only when the
// player or root made it, and a folder on the way that neither made is NotOwned; the folder
// itself must be Private. A folder that is not there gives no_such_file_or_directory.
PrivateFolder openPrivateFolder(const std::string& path, bool make);
void closePrivateFolder(PrivateFolder& folder);
// The names of its entries (without "." and ".."); none when it cannot be read.
std::vector<std::string> privateFolderEntries(const PrivateFolder& folder);
// Writes `text` into a new file in the folder, named `prefix`, 16 hex digits no one can guess,
// and `suffix`, and gives that name. Nothing that is already there is followed or replaced (a
// name that is taken is drawn again). On failure nothing is left behind, and the name is empty.
std::string writeNewPrivateFile(const PrivateFolder& folder, std::string_view prefix, std::string_view suffix,
                                std::string_view text, std::error_code& error);
// The local time of a moment given in seconds since 1970, as the player's clock shows it;
// nothing when the system's calendar cannot hold it.
struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    int hour = 0;
    int minute = 0;
};
std::optional<LocalTime> localTime(std::int64_t seconds);

// What reading or replacing a saved game found: the system's own error, or a refusal.
struct FileOutcome {
    std::error_code error;   // the system could not do it
    bool notRegular = false; // a pipe, device or socket: never read, never replaced
    bool tooLarge = false;   // more than the limit: nothing was kept
    bool inFolder = false;   // with error: the folder refused, not the file itself
    bool taken = false;      // a private file that another program has claimed (or has had and removed)
    bool otherKind = false;  // not a file of the kind to be written there: never replaced
    bool recording = false;  // a game is being recorded into it (this one too): never replaced
    bool shrunk = false;     // a file followed is now shorter than what was read of it
    [[nodiscard]] bool failed() const
    {
        return error || notRegular || tooLarge || taken || otherKind || recording || shrunk;
    }
};
// Reads the whole of a regular file of at most `limit` bytes into `bytes`. Opening never waits
// (a pipe with no writer) and nothing but a regular file is read.
FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes);

// Reads a regular file of a private folder, never through a link, as readRegularFile does; one
// that another program has claimed is `taken` and not read.
FileOutcome readPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit,
                            std::string& bytes);
// The same, but claims the file first, in one step that only one program can win: `claim` then
// holds it, and no other program claims or reads it until this one releases it or ends (however
// it ends: killed too, when the file is there to be claimed again). A file another program holds
// is `taken`, as is one it removed meanwhile.
FileOutcome claimPrivateFile(const PrivateFolder& folder, const std::string& name, std::size_t limit,
                             std::string& bytes, std::intptr_t& claim);
// Removes a claimed file, then lets the claim go. A file put in its place since (a backup's copy,
// which another program may have claimed) is not removed.
std::error_code removeClaimedFile(const PrivateFolder& folder, const std::string& name, std::intptr_t& claim);
void releaseClaim(std::intptr_t& claim);

// Replaces the file `name` with `text` so that the old file stays whole until the new one is
// complete and on disk: a new file with a unique name in the same folder is written, synced
// and renamed over it. Only a regular file that has a write permission and may be written is
// replaced (also by root); a name that is free gets a new file. On POSIX systems the new file
// gets the old one's permissions (and its owner and group where the system lets it), the
// folder is synced too, and a symbolic link named `name` is followed as the kernel would
// follow it (40 links at most, and none that another user planted in a sticky folder anyone
// may write) and stays a link. Other hard links to the old file keep the old content. A file a
// game is being recorded into is not replaced (`recording`). On failure nothing is left behind.
FileOutcome replaceFile(const std::string& name, std::string_view text);

// The terminal on standard output, as its own description gives it (terminfo on POSIX systems,
// virtual-terminal sequences on Windows). Each control string is empty when the terminal lacks
// it or is unknown; enter and leave are both set or both empty.
struct TerminalControls {
    std::string enterAlternateScreen; // a screen of the program's own, the shell's kept aside
    std::string leaveAlternateScreen; // and the shell's screen back
    std::string clear;                // cursor home and the whole screen erased
};
TerminalControls terminalControls();
// The columns of that terminal now, or 0 when it cannot tell.
std::int32_t terminalColumns();
// Whether the lines typed at standard input are echoed by a terminal, so that they are seen.
bool typedLinesEchoed();
// From now on, a change of the terminal's size while the program waits for input calls
// `redraw` from inside readStandardInput (never from a signal handler), and the wait goes on.
void followTerminalResize(void (*redraw)());
// From now on, a suspension (Ctrl-Z) seen while the program waits for input calls `leave` to
// give the shell its screen back, stops the program, and once it is continued (fg) calls
// `retake` to take the screen again and draw it at once. POSIX only (Windows has no Ctrl-Z
// for a running program); nothing when the suspension was ignored when the program started.
void followTerminalSuspension(void (*leave)(), void (*retake)());
// Puts back what terminalControls and the two above changed in the terminal's settings.
void restoreTerminalSettings();

// A record of the game, written as it goes (one at a time). The file `name` is found as
// replaceFile finds it, and refused when it is not a regular file, when it is not empty and does
// not begin with `kind` (`otherKind`: a file of another kind is never destroyed), or when a game
// is being recorded into it (`recording`). `header` is written into a new file beside it, which
// then takes the name (without replacing anything, when the name was free): until then the old
// record stays whole, and other hard links to it keep it. The new file is held so that no other
// game records into it, nor saves over it, until the program ends. On failure nothing is left
// behind.
FileOutcome createRecordFile(const std::string& name, std::string_view kind, std::string_view header);
// Appends a piece whole; when it cannot (a full disk, a file-size limit), the record is taken
// back to the end of the last whole piece, and the system's reason comes back.
std::error_code appendToRecordFile(std::string_view bytes);
// Following a record that another game writes (--watch), never holding that game up: the file
// `name` opened to be read only, a regular file only (as readRegularFile), without a lock; on
// Windows and in a page not_supported.
FileOutcome openFollowedFile(const std::string& name, std::intptr_t& handle);
// Appends to `bytes` what was written into the file since the last read; `tooLarge`, with
// nothing of the piece taken, when `bytes` would grow past `limit`; `shrunk`, with nothing read,
// when the file was cut to less than what was read of it.
FileOutcome readMoreOfFile(std::intptr_t handle, std::size_t limit, std::string& bytes);
// Whether a game holds the file as it records into it (createRecordFile): told without waiting.
bool fileStillRecorded(std::intptr_t handle);
// Waits this long, or less when a stop signal comes (see stopSignal).
void pauseFor(std::int32_t milliseconds);

// Holds the lock on the private file `name` of `folder` (made when missing, private to the
// player, never through a link) until unlockFile: one lock at a time. While another program
// holds it, waits at most `patience` milliseconds, then gives timed_out; a stop signal ends the
// wait at once, with interrupted (see stopSignal).
std::error_code lockPrivateFile(const PrivateFolder& folder, std::string_view name, std::int32_t patience);
void unlockFile();
// Replaces the private file `name` of `folder` with `text` in one step: a new file is written
// and synced beside it, then renamed over it, so that the old one stays whole until then and
// nothing is left behind on failure. Whatever had the name, a link too, is replaced itself.
std::error_code replacePrivateFile(const PrivateFolder& folder, std::string_view name, std::string_view text);
// Gives a private file of `folder` another name there; nothing that has that name is replaced.
std::error_code renamePrivateFile(const PrivateFolder& folder, std::string_view from, std::string_view to);

// What the program is about to wait for: Enter alone, one of the letters of a choice (capitals,
// in the order the screen offers them), a number, or words (a name). A page gives its touch
// screen the keys for it; a terminal or a console needs nothing.
enum class Awaited { Enter, Letter, Number, Words };
void awaitAnswer(Awaited kind, std::string_view letters);
