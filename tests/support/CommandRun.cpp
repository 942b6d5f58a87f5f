/*
 * Writes the typed input to a file in a temporary folder, forks, and joins that file, the chosen
 * output and an error file to the child's standard streams before the child becomes the program.
 * The parent reads a terminal's output while the program runs, but reads the files only after
 * waitpid, when they are complete. The folder is removed last, once both texts are in the result.
 */
#include "support/CommandRun.h"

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
#include <sstream>
#include <stdexcept>

#include "Support.h"

namespace {

// The controller side of a new pseudo-terminal; `follower` gets the side the program writes to.
int openTerminal(std::uint16_t rows, int& follower)
{
    const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0)
        throw std::runtime_error("no pseudo-terminal");
    follower = open(ptsname(controller), O_RDWR | O_NOCTTY);
    // Raw mode turns off the terminal's output processing, which would otherwise make "\n" arrive
    // as "\r\n".
    termios mode{};
    tcgetattr(follower, &mode);
    cfmakeraw(&mode);
    tcsetattr(follower, TCSANOW, &mode);
    const winsize size{rows, 80, 0, 0};
    ioctl(follower, TIOCSWINSZ, &size);
    return controller;
}

// Everything the program writes to the terminal, until its last copy of the follower closes.
std::string readTerminal(int controller)
{
    std::string bytes;
    std::array<char, 65536> chunk{};
    for (;;) {
        pollfd ready{controller, POLLIN, 0};
        // The limit is on each wait for output, not on the whole run.
        if (poll(&ready, 1, silenceLimitMs) <= 0)
            throw std::runtime_error("the program stayed silent");
        const ssize_t got = read(controller, chunk.data(), chunk.size());
        if (got <= 0) // Linux says EIO once the other side is closed
            return bytes;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

} // namespace

CommandRun runCommand(const std::vector<std::string>& arguments, const std::string& typed, OutputTo outputTo,
                      std::uint16_t terminalRows)
{
    // Together with the process number, the counter gives each run a folder of its own, even when
    // runs overlap in threads.
    static std::atomic<int> runs = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ombrix-command-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "input", std::ios::binary) << typed;

    // These pointers borrow the text of `arguments`, which outlives the fork.
    std::vector<char*> argv{const_cast<char*>("ombrix")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int follower = -1;
    const int controller = outputTo == OutputTo::Terminal ? openTerminal(terminalRows, follower) : -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((dir / "input").c_str(), O_RDONLY);
        const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = outputTo == OutputTo::Terminal ? follower
                        : outputTo == OutputTo::FullDisk
                            ? open("/dev/full", O_WRONLY)
                            : open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(127);
        close(in);
        close(err);
        close(out);
        if (outputTo == OutputTo::Terminal)
            setenv("TERM", "dumb", 1);
        execv(OMBRIX_EXECUTABLE, argv.data());
        _exit(127);
    }
    CommandRun run;
    if (outputTo == OutputTo::Terminal) {
        // The parent's copy must go before reading starts: while it is open, the controller never
        // reports the end.
        close(follower);
        try {
            run.out = readTerminal(controller);
        } catch (...) {
            // A silent program would stay behind, so it is ended and reaped before the error goes
            // on.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw;
        }
        close(controller);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outputTo == OutputTo::File)
        run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    std::filesystem::remove_all(dir);
    return run;
}
