/*
 * Starts the program in a child process and holds a conversation with it through two descriptors,
 * which are pipe ends or copies of a pseudo-terminal's controller. Everything read is appended to
 * one transcript; sending a line marks its present length, and the waits look only at what comes
 * after that mark. Output is read only inside the waits and finish, so a test alternates between
 * sending and waiting. Once finish or waitForEnd has reaped the child, pid_ is -1 and the
 * destructor has no process left to end.
 */
#include "support/RunningProgram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Support.h"

namespace {

// A new pseudo-terminal's controller, for the parent to talk through.
int openController()
{
    const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0)
        throw std::runtime_error("no pseudo-terminal");
    return controller;
}

// In the child: the terminal becomes the program's own, as a shell's would be.
int openFollower(int controller)
{
    // A new session has no controlling terminal, and the terminal opened next, without O_NOCTTY,
    // becomes it. The order therefore matters.
    setsid();
    const int follower = open(ptsname(controller), O_RDWR);
    termios mode{};
    tcgetattr(follower, &mode);
    cfmakeraw(&mode);
    tcsetattr(follower, TCSANOW, &mode);
    const winsize size{25, 80, 0, 0};
    ioctl(follower, TIOCSWINSZ, &size);
    return follower;
}

} // namespace

RunningProgram::RunningProgram(const std::string& folder, const std::vector<std::string>& arguments, Streams streams,
                               const std::vector<std::string>& launcher)
{
    static int runs = 0;
    // The file lies beside `folder`, not in it, so it does not mix with what the program saves
    // there.
    errorFile_ = folder + "/../ombrix-errors-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::vector<char*> argv;
    for (const std::string& part : launcher)
        argv.push_back(const_cast<char*>(part.c_str()));
    // After a launcher comes the program's path, for the launcher to run: {"strace", "-f"} gives
    // strace -f, the path, then the arguments. Without one this is merely argv[0], and the path
    // goes to execvp.
    argv.push_back(const_cast<char*>(launcher.empty() ? "ombrix" : OMBRIX_EXECUTABLE));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const bool terminalIn = streams == Streams::Terminal || streams == Streams::TerminalInPipeOut;
    const bool terminalOut = streams == Streams::Terminal || streams == Streams::PipeInTerminalOut;
    const int controller = terminalIn || terminalOut ? openController() : -1;
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> output{-1, -1};
    // Only a direction that is not on the terminal gets a pipe; the unused ends stay -1.
    if ((!terminalIn && pipe(input.data()) != 0) || (!terminalOut && pipe(output.data()) != 0))
        throw std::runtime_error("no pipes");
    pid_ = fork();
    if (pid_ == 0) {
        const int follower = controller >= 0 ? openFollower(controller) : -1;
        dup2(terminalIn ? follower : input[0], STDIN_FILENO);
        dup2(terminalOut ? follower : output[1], STDOUT_FILENO);
        // The child must drop its copy of input[1] above all: holding a write end of its own
        // input, it would never see that input end.
        for (const int end : {input[0], input[1], output[0], output[1], follower})
            if (end > STDOUT_FILENO)
                close(end);
        const int errors = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errors, STDERR_FILENO);
        // As a shell starts it: the test ignores SIGPIPE, which the program would inherit.
        ::signal(SIGPIPE, SIG_DFL);
        if (chdir(folder.c_str()) == 0)
            execvp(launcher.empty() ? OMBRIX_EXECUTABLE : argv[0], argv.data());
        _exit(127);
    }
    // With a launcher, pid_ is the launcher's, and programPid finds the program's own number
    // later.
    if (launcher.empty())
        programPid_ = pid_;
    // While the parent held output[1], reading the output would never come to an end.
    for (const int end : {input[0], output[1]})
        if (end >= 0)
            close(end);
    // Each direction gets its own descriptor, even when both lead to the same terminal, so
    // closeOutput and finish can close one without the other.
    toChild_ = terminalIn ? fcntl(controller, F_DUPFD_CLOEXEC, 0) : input[1];
    fromChild_ = terminalOut ? fcntl(controller, F_DUPFD_CLOEXEC, 0) : output[0];
    if (controller >= 0)
        close(controller);
    ::signal(SIGPIPE, SIG_IGN);
}

RunningProgram::~RunningProgram()
{
    unlink(errorFile_.c_str());
    if (toChild_ >= 0)
        close(toChild_);
    if (fromChild_ >= 0)
        close(fromChild_);
    // waitpid gives 0 only for a child that still runs; it is killed and then reaped, so no zombie
    // stays.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void RunningProgram::send(std::string_view line)
{
    if (std::getenv("OMBRIX_TRACE") != nullptr)
        std::fprintf(stderr, "> %.*s\n", static_cast<int>(line.size()), line.data());
    // Marked before the write, so that a prompt already in the transcript cannot pass for the
    // answer to this line.
    answeredAt_ = transcript_.size();
    std::string bytes(line);
    bytes += '\n';
    if (write(toChild_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("the program no longer reads");
}

bool RunningProgram::readSome()
{
    pollfd ready{fromChild_, POLLIN, 0};
    if (poll(&ready, 1, silenceLimitMs) <= 0)
        throw std::runtime_error("the program stayed silent");
    std::array<char, 65536> chunk{};
    const ssize_t got = read(fromChild_, chunk.data(), chunk.size());
    if (got <= 0) // a terminal says EIO once the program has closed it
        return false;
    transcript_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
}

std::size_t RunningProgram::readUntilAny(const std::vector<std::string_view>& endings)
{
    for (;;) {
        // The text at hand is tested before any reading. When several endings fit, the first in
        // the list wins, so a longer one must stand before its own tail.
        for (std::size_t i = 0; i < endings.size(); ++i)
            if (std::string_view(transcript_).substr(answeredAt_).ends_with(endings[i]))
                return i;
        if (!readSome()) {
            ADD_FAILURE() << "the program ended while a prompt was awaited; its last words:\n"
                          << transcript_.substr(transcript_.size() - std::min<std::size_t>(transcript_.size(), 600));
            throw std::runtime_error("the program ended");
        }
    }
}

bool RunningProgram::readUntilUnlessEnded(std::string_view ending)
{
    while (!std::string_view(transcript_).substr(answeredAt_).ends_with(ending))
        if (!readSome())
            return false;
    return true;
}

void RunningProgram::closeOutput()
{
    if (fromChild_ >= 0)
        close(fromChild_);
    // The -1 keeps finish from reading and the destructor from closing a second time.
    fromChild_ = -1;
}

int RunningProgram::finish()
{
    close(toChild_);
    toChild_ = -1;
    // The output is drained before the wait: a program blocked on a full pipe would never end.
    while (fromChild_ >= 0 && readSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunningProgram::waitForEnd()
{
    int status = 0;
    // Polls every 10 ms without reading, so the program must not have more to write than its pipe
    // or terminal can hold.
    for (int tries = 0; waitpid(pid_, &status, WNOHANG) == 0; ++tries) {
        if (tries == 6000) { // 60 s
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void RunningProgram::signal(int number) { kill(programPid(), number); }

int RunningProgram::programPid()
{
    // The kernel lists the launcher's children here; the first number is taken as the program.
    const std::string children = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
    for (int tries = 0; programPid_ == -1 && tries < 2000; ++tries) { // 20 s
        std::ifstream in(children);
        if (!(in >> programPid_)) {
            // A failed read may have changed the number, and only -1 keeps the loop trying.
            programPid_ = -1;
            usleep(10000);
        }
    }
    if (programPid_ == -1)
        throw std::runtime_error("the launcher started no program");
    return programPid_;
}

std::string RunningProgram::errors() const
{
    std::ifstream in(errorFile_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string RunningProgram::takeRecent()
{
    // This mark is separate from answeredAt_, so taking text does not disturb a wait.
    std::string recent = transcript_.substr(recentFrom_);
    recentFrom_ = transcript_.size();
    return recent;
}
