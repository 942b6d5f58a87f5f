// The built program on a pseudo-terminal, played as a person at a terminal plays it: typed
// lines are echoed by the terminal, and everything the program writes is rendered by a
// terminal emulator (libvterm), so that tests look at the screen the player sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

class TerminalPlay {
public:
    // Starts the program with these arguments and TERM in a terminal of this size, in a
    // folder of its own (`folder`, where saved games go). The emulator first shows `shellScreen`,
    // as the shell's screen before the game.
    // With `asJob` the program runs as a shell's job runs, in a process group of its own that
    // has the terminal, started by a process standing for the shell, so that Ctrl-Z stops it
    // (the system does not stop a program whose group has no such parent). `environment` is
    // applied last: "NAME=VALUE" sets a variable, a bare "NAME" removes it.
    // With a `command` (a path, as a player types it at the shell), that command runs in place
    // of the built program, its standard error on the terminal as a shell leaves it, and a job's
    // stand-in shell says "Stopped" on the terminal when the job stops, as a shell does.
    // With `errorsOnTerminal` standard error is the terminal too, as in a shell; otherwise a file.
    TerminalPlay(const std::vector<std::string>& arguments, std::uint16_t rows, std::uint16_t columns,
                 const std::string& term = "xterm", const std::string& shellScreen = "$ ombrix", bool asJob = false,
                 const std::vector<std::string>& environment = {}, const std::string& command = {},
                 bool errorsOnTerminal = false);
    ~TerminalPlay();
    TerminalPlay(const TerminalPlay&) = delete;
    TerminalPlay& operator=(const TerminalPlay&) = delete;

    const std::string& folder() const { return folder_; }
    // Types the line and Enter.
    void type(std::string_view line);
    // Types these keys, Enter only where they hold a CR.
    void press(std::string_view keys);
    // Reads until the output since the last typing or resize ends with `ending` (wherever it
    // has a blank or a line end, the output may have either, or a run of them); throws (and
    // fails the test) when the program ends or stays silent first.
    void waitFor(std::string_view ending);
    // As waitFor, but the program may end first: then false.
    bool waitForUnlessEnded(std::string_view ending);
    // Changes the terminal's size as a window would: the emulator's, then the pseudo-terminal's,
    // which sends the program SIGWINCH.
    void resize(std::uint16_t rows, std::uint16_t columns);
    // Reads until `shown` holds for what the terminal shows; throws (and fails the test) when the
    // program ends or stays silent first.
    void waitUntil(const std::function<bool()>& shown, std::string_view what);
    // Ends the input, reads the output to its end; the exit status, or -1 when a signal ended it.
    int finish();
    void sendSignal(int signal);
    // Closes the terminal window: its session gets the hang-up, and nothing written is seen.
    void closeWindow();
    // For a job stopped by Ctrl-Z: what `fg` does, the terminal given back to it and SIGCONT.
    void foreground();
    // The process group the terminal belongs to: a job's (its number is the program's) or the shell's.
    int terminalGroup() const;
    // The program's process number (not the shell's, for a job).
    int programPid();
    // The program's state letter from /proc (R, S, T for stopped...), or 0 when it is gone.
    char programState();
    // The system call the program waits in (its number), or -1 when it is running or gone.
    long programSystemCall();
    // What the program wrote on standard error so far (nothing for a `command`: the terminal has it).
    std::string errors() const;

    // The screen as lines of text (UTF-8), trailing blanks dropped.
    std::vector<std::string> rows() const;
    std::vector<std::string> visibleLines() const; // rows() without the empty ones
    int cursorRow() const;
    bool onAlternateScreen() const { return alternate_; }
    int linesScrolledAway() const { return scrolledAway_; } // into the emulator's scrollback
    // Every byte the program wrote, as the terminal passed it on: each LF as CR LF.
    const std::string& output() const { return output_; }

private:
    bool readSome(); // false at the end of the output
    int controller_ = -1;
    int pid_ = -1;
    int programPid_ = -1;
    std::string folder_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    std::size_t waitFrom_ = 0;
    bool alternate_ = false;
    int scrolledAway_ = 0;

    friend struct TerminalPlayCallbacks;
};

// In a process that has a terminal of its own (its session's), does what a shell does for a
// job: runs `program` (the built program unless told) with `argv` in a process group of its own
// that has the terminal, waits for it and ends as it ended. A hang-up ends this "shell" at once
// (it does not pass the hang-up on), so that the program sees only the end of its input, as
// when a window closes. While the job is stopped the shell has the terminal, as a shell at its
// prompt has it (a resize then signals the shell, not the job); SIGUSR1 is its `fg`. With a
// `stoppedName`, each time the job stops the shell first writes "[1]+  Stopped  NAME" on the
// terminal, as an interactive shell does.
[[noreturn]] void runAsJob(char* const* argv, const char* program = OMBRIX_EXECUTABLE,
                           const char* stoppedName = nullptr);

// Waits, looking again every few milliseconds, until `done` holds; false when it does not
// within a generous deadline.
bool eventually(const std::function<bool()>& done);

// What a terminal of this size shows, as visibleLines gives it, once these bytes are written to
// it after the shell's screen ("$ ombrix"): a screen that a program showed on its way.
std::vector<std::string> renderedLines(std::string_view bytes, std::uint16_t rows, std::uint16_t columns);

// The program's output split into its screens, as written to a file: the text after each clear
// of 25 empty lines, the first screen being what comes before any clear.
std::vector<std::string> pipedScreens(const std::string& output);
// The lines of one screen, trailing blanks dropped, empty ones left out.
std::vector<std::string> nonEmptyLines(std::string_view screenText);
// The games kept in a play's folder.
std::vector<std::filesystem::path> keptFiles(const TerminalPlay& play);
