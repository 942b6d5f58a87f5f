#include "support/TerminalPlay.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Support.h"

namespace {

// Takes one code point and appends one to four bytes, six bits in each byte after the first.
// U+250C, a box corner, takes the third branch and becomes E2 94 8C.
void appendUtf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A file that cannot be opened reads as empty, which the /proc readers below count on when a
// process is gone.
std::string readText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Only the end is trimmed, since blanks at the start place the text on the screen.
std::string trimmed(std::string line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

// What libvterm calls back while it takes in output; `user` is the TerminalPlay that the
// constructor registered.
struct TerminalPlayCallbacks {
    static int pushLine(int /*cols*/, const VTermScreenCell* /*cells*/, void* user)
    {
        // Counts each line pushed off the top of the screen.
        ++static_cast<TerminalPlay*>(user)->scrolledAway_;
        return 1;
    }
    static int setProperty(VTermProp property, VTermValue* value, void* user)
    {
        if (property == VTERM_PROP_ALTSCREEN)
            static_cast<TerminalPlay*>(user)->alternate_ = value->boolean != 0;
        return 1;
    }
};

// Plays the shell's part in job control and never returns: it ends its process as the job ended.
// Each time the job stops, the shell takes the terminal and waits for SIGUSR1, which foreground
// sends, before it resumes the job.
void runAsJob(char* const* argv, const char* program, const char* stoppedName)
{
    const pid_t job = fork();
    if (job == 0) {
        std::signal(SIGTTOU, SIG_IGN); // a group not yet in the foreground may make itself so
        // The job leads a group numbered as its own process, so kill(-job) below reaches the job
        // and its children in that group.
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        std::signal(SIGTTOU, SIG_DFL);
        execv(program, argv);
        _exit(127);
    }
    std::signal(SIGTTOU, SIG_IGN); // the shell takes the terminal back from the background
    sigset_t goOn;
    sigemptyset(&goOn);
    sigaddset(&goOn, SIGUSR1);
    // Blocked, an early SIGUSR1 stays pending for sigwait instead of ending the shell. This comes
    // after the fork, so the job does not inherit the block.
    sigprocmask(SIG_BLOCK, &goOn, nullptr);
    int status = 0;
    for (;;) {
        // WUNTRACED makes a stop return as well as an end; an interrupted wait is begun again.
        while (waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (!WIFSTOPPED(status))
            break;
        if (stoppedName != nullptr) {
            const std::string stopped = std::string("\n[1]+  Stopped                 ") + stoppedName + "\n";
            if (write(STDOUT_FILENO, stopped.data(), stopped.size()) < 0) {
                // the terminal is gone; the job's end follows
            }
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        int signal = 0;
        sigwait(&goOn, &signal);
        // The terminal is handed over before SIGCONT: a job that woke in the background would be
        // stopped again at its first read.
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
    }
    if (WIFSIGNALED(status)) {
        // The shell dies of the same signal, so that whoever waits for it sees a signal and not an
        // exit status.
        std::signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

TerminalPlay::TerminalPlay(const std::vector<std::string>& arguments, std::uint16_t rows, std::uint16_t columns,
                           const std::string& term, const std::string& shellScreen, bool asJob,
                           const std::vector<std::string>& environment, const std::string& command,
                           bool errorsOnTerminal)
{
    static std::atomic<int> plays = 0;
    folder_ = (std::filesystem::temp_directory_path() /
               ("ombrix-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++plays)))
                  .string();
    std::filesystem::create_directories(folder_);

    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // Static because libvterm keeps the pointer, and the callbacks are needed as long as the play
    // lasts.
    static const VTermScreenCallbacks callbacks{nullptr,
                                                nullptr,
                                                nullptr,
                                                TerminalPlayCallbacks::setProperty,
                                                nullptr,
                                                nullptr,
                                                TerminalPlayCallbacks::pushLine,
                                                nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm has no second buffer, and a program's switch to the alternate screen
    // would have no effect.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // What stood on the screen before the program started. It goes to the emulator alone, so the
    // waits never see it.
    const std::string shell = shellScreen + "\r\n";
    vterm_input_write(vterm_, shell.data(), shell.size());

    controller_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Copied at once, since ptsname returns a buffer that its next call overwrites.
    const std::string followerName = ptsname(controller_);
    const winsize size{rows, columns, 0, 0};
    // A given command replaces the built program, is also its own argv[0], and has its errors on
    // the terminal as if typed there.
    const bool typed = !command.empty();
    const char* program = typed ? command.c_str() : OMBRIX_EXECUTABLE;
    std::vector<char*> argv{const_cast<char*>(typed ? command.c_str() : "ombrix")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(controller_); // the terminal window's side is the test's alone
        // A session of its own with the terminal as its controlling terminal, as a shell starts
        // a program: a change of size then signals it.
        setsid();
        const int follower = open(followerName.c_str(), O_RDWR);
        const int err = typed || errorsOnTerminal
                            ? follower
                            : open((folder_ + "/errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The size is set before the program starts, so its first look at the terminal finds the
        // right one.
        if (follower < 0 || err < 0 || ioctl(follower, TIOCSWINSZ, &size) != 0 || dup2(follower, STDIN_FILENO) < 0 ||
            dup2(follower, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(folder_.c_str()) != 0)
            _exit(127);
        // Games kept at a stop signal go to a folder of this play's own, and none is offered.
        setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
        if (term.empty())
            unsetenv("TERM");
        else
            setenv("TERM", term.c_str(), 1);
        // "NAME=value" sets a variable and a bare "NAME" removes it. Coming after TERM and
        // XDG_STATE_HOME, the list can override both.
        for (const std::string& variable : environment) {
            const std::size_t equals = variable.find('=');
            if (equals == std::string::npos)
                unsetenv(variable.c_str());
            else
                setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (asJob)
            runAsJob(argv.data(), program, typed ? command.c_str() : nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    // For a job, pid_ is the shell's, and programPid looks up the program below it when first
    // asked.
    if (!asJob)
        programPid_ = pid_;
}

TerminalPlay::~TerminalPlay()
{
    if (controller_ >= 0)
        close(controller_);
    if (pid_ > 0) {
        // The job's number must be read while the shell still lives, because its list of children
        // goes with it.
        if (programPid_ == -1) { // a job outlives its shell
            std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
            children >> programPid_;
        }
        if (programPid_ > 0 && programPid_ != pid_)
            kill(programPid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    vterm_free(vterm_);
    std::filesystem::remove_all(folder_);
}

bool TerminalPlay::readSome()
{
    pollfd ready{controller_, POLLIN, 0};
    if (poll(&ready, 1, silenceLimitMs) <= 0)
        throw std::runtime_error("the program stayed silent after: " +
                                 output_.substr(output_.size() - std::min<std::size_t>(output_.size(), 300)));
    std::array<char, 65536> chunk{};
    const ssize_t got = read(controller_, chunk.data(), chunk.size());
    if (got <= 0) // Linux says EIO once the program has closed the terminal
        return false;
    output_.append(chunk.data(), static_cast<std::size_t>(got));
    vterm_input_write(vterm_, chunk.data(), static_cast<std::size_t>(got));
    return true;
}

void TerminalPlay::type(std::string_view line) { press(std::string(line) + '\r'); } // Enter: a line end

void TerminalPlay::press(std::string_view keys)
{
    // Moved before the write, so that only output from after these keys can end the next wait.
    waitFrom_ = output_.size();
    const std::string bytes(keys);
    if (write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("the terminal takes no input");
}

namespace {

// Blanks and line ends as one blank, none at the end: a terminal narrower than a line shows
// it broken at a blank.
std::string withBlanksAsOne(std::string_view text)
{
    std::string joined;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n';
        if (!blank)
            joined += c;
        else if (!joined.empty() && joined.back() != ' ')
            joined += ' ';
    }
    if (!joined.empty() && joined.back() == ' ')
        joined.pop_back();
    return joined;
}

} // namespace

void TerminalPlay::waitFor(std::string_view ending)
{
    if (!waitForUnlessEnded(ending)) {
        ADD_FAILURE() << "the program ended while waiting for \"" << ending << "\"";
        throw std::runtime_error("the program ended");
    }
}

bool TerminalPlay::waitForUnlessEnded(std::string_view ending)
{
    const std::string wanted = withBlanksAsOne(ending);
    // All text since the mark is joined afresh each time, so an ending split between two reads is
    // still found. An ending of nothing but blanks becomes empty and fits at once.
    while (!withBlanksAsOne(std::string_view(output_).substr(waitFrom_)).ends_with(wanted))
        if (!readSome())
            return false;
    return true;
}

void TerminalPlay::resize(std::uint16_t rows, std::uint16_t columns)
{
    waitFrom_ = output_.size();
    // The emulator changes first: the new size signals the program, and what it then draws must
    // meet a screen of that size.
    vterm_set_size(vterm_, rows, columns);
    const winsize size{rows, columns, 0, 0};
    ioctl(controller_, TIOCSWINSZ, &size);
}

int TerminalPlay::finish()
{
    const char endOfInput = 4; // Ctrl-D at the start of a line; the program may have ended already
    if (write(controller_, &endOfInput, 1) != 1) {
        // nobody reads any more
    }
    // Reads until the terminal closes before waiting, so the program cannot hang on output that
    // nobody takes.
    while (readSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // Unlike the exit status, the number of a signal is not kept: any such end gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TerminalPlay::waitUntil(const std::function<bool()>& shown, std::string_view what)
{
    // Asks again after each chunk read, and before the first, so a state already reached needs no
    // new output.
    while (!shown())
        if (!readSome()) {
            ADD_FAILURE() << "the program ended while waiting for " << what;
            throw std::runtime_error("the program ended");
        }
}

void TerminalPlay::sendSignal(int signal) { kill(programPid(), signal); }

void TerminalPlay::closeWindow()
{
    // Closing the controller hangs the terminal up, as closing a real window would. The -1 tells
    // the destructor that it is done.
    close(controller_);
    controller_ = -1;
}

// Meant for a play started as a job: pid_ is then the shell, whose sigwait takes this signal.
void TerminalPlay::foreground() { kill(pid_, SIGUSR1); }

// The group in the foreground; it equals programPid() while a job has the terminal.
int TerminalPlay::terminalGroup() const { return tcgetpgrp(controller_); }

int TerminalPlay::programPid()
{
    if (programPid_ == -1) {
        const std::string children = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
        // The shell may not have forked yet, so the list is polled until it names a child.
        if (!eventually([&] { return !readText(children).empty(); }))
            throw std::runtime_error("the shell started no job");
        // stoi stops at the first blank, so of several children the first counts.
        programPid_ = std::stoi(readText(children));
    }
    return programPid_;
}

char TerminalPlay::programState()
{
    // "PID (NAME) STATE ...": the name may hold blanks and parentheses, the last ')' ends it.
    const std::string stat = readText("/proc/" + std::to_string(programPid()) + "/stat");
    // In "7 (a b) T 1" the last parenthesis is at 6, so the state is the letter at 8, T. A process
    // that is gone gives '\0'.
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '\0' : stat[end + 2];
}

long TerminalPlay::programSystemCall()
{
    const std::string call = readText("/proc/" + std::to_string(programPid()) + "/syscall");
    // The line starts with the call's number, where stol stops reading. A process that is running,
    // or whose file reads empty, gives -1.
    return call.empty() || call.starts_with("running") ? -1 : std::stol(call);
}

std::string TerminalPlay::errors() const { return readText(folder_ + "/errors"); }

bool eventually(const std::function<bool()>& done)
{
    for (int tries = 0; tries < 2000; ++tries) { // 20 s
        if (done())
            return true;
        usleep(10000);
    }
    // One last look after the final pause, so that a change during it still counts.
    return done();
}

namespace {

std::vector<std::string> screenRows(VTerm* vterm, VTermScreen* screen)
{
    int rowCount = 0;
    int columnCount = 0;
    vterm_get_size(vterm, &rowCount, &columnCount);
    std::vector<std::string> lines;
    for (int row = 0; row < rowCount; ++row) {
        std::string line;
        for (int column = 0; column < columnCount; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            // A cell never written holds no character; it becomes a blank so that the text after
            // it keeps its column.
            if (cell.chars[0] == 0 && cell.width != 0)
                line += ' ';
            // A cell can hold a base character and its combining marks, which are all appended in
            // order.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                appendUtf8(line, cell.chars[i]);
        }
        lines.push_back(trimmed(line));
    }
    return lines;
}

} // namespace

std::vector<std::string> TerminalPlay::rows() const { return screenRows(vterm_, screen_); }

// Draws the bytes on a fresh emulator, with no process involved. The shell's line is written
// first, so it is among the lines returned unless the bytes clear it or scroll it away.
std::vector<std::string> renderedLines(std::string_view bytes, std::uint16_t rows, std::uint16_t columns)
{
    VTerm* vterm = vterm_new(rows, columns);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const std::string shell = "$ ombrix\r\n";
    vterm_input_write(vterm, shell.data(), shell.size());
    vterm_input_write(vterm, bytes.data(), bytes.size());
    std::vector<std::string> lines;
    for (std::string& line : screenRows(vterm, screen))
        if (!line.empty())
            lines.push_back(std::move(line));
    vterm_free(vterm);
    return lines;
}

std::vector<std::string> TerminalPlay::visibleLines() const
{
    std::vector<std::string> lines;
    for (std::string& line : rows())
        if (!line.empty())
            lines.push_back(std::move(line));
    return lines;
}

// Counted from 0 at the top of the screen.
int TerminalPlay::cursorRow() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position.row;
}

// Takes 25 line ends in a row as the clearing of a screen and cuts there: "A", the 25 line ends
// and "B" give {"A", "B"}. There is always one part more than there are cuts, so a part may be
// empty.
std::vector<std::string> pipedScreens(const std::string& output)
{
    std::string clear;
    for (int i = 0; i < 25; ++i)
        clear += "\r\n";
    std::vector<std::string> screens;
    std::size_t from = 0;
    for (std::size_t at = output.find(clear); at != std::string::npos; at = output.find(clear, from)) {
        screens.push_back(output.substr(from, at - from));
        from = at + clear.size();
    }
    screens.push_back(output.substr(from));
    return screens;
}

std::vector<std::string> nonEmptyLines(std::string_view screenText)
{
    std::vector<std::string> lines;
    while (!screenText.empty()) {
        const std::size_t end = screenText.find('\n');
        std::string line = trimmed(std::string(screenText.substr(0, end)));
        if (!line.empty())
            lines.push_back(std::move(line));
        // The last line may lack a line end; then all the rest is removed, which ends the loop.
        screenText.remove_prefix(end == std::string_view::npos ? screenText.size() : end + 1);
    }
    return lines;
}

std::vector<std::filesystem::path> keptFiles(const TerminalPlay& play)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(play.folder()) / "state" / "ombrix";
    std::error_code error;
    // With the error code, a folder that was never made gives an empty list instead of an
    // exception. The order of the files is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    return files;
}
