// The built ombrix program running in a child process, talked to line by line through pipes,
// as a player at a terminal would: write an answer, read until the next prompt appears.
// OMBRIX_TRACE=1 in the environment shows each answer on standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the program's standard input and output are: pipes, or a terminal (a pseudo-terminal in
// raw mode, the program's controlling terminal), or one of each.
enum class Streams { Pipes, Terminal, TerminalInPipeOut, PipeInTerminalOut };

class RunningProgram {
public:
    // Starts the program in `folder`, where its saved games go, with these arguments and
    // standard streams. Standard error goes to a file. A `launcher` (a command and its
    // arguments, such as strace's) runs the program in its place.
    explicit RunningProgram(const std::string& folder, const std::vector<std::string>& arguments = {},
                            Streams streams = Streams::Pipes, const std::vector<std::string>& launcher = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    void send(std::string_view line);
    // Reads until the output ends with one of these texts; returns which (its index).
    // Fails the test and throws when the program ends or stays silent for too long first.
    std::size_t readUntilAny(const std::vector<std::string_view>& endings);
    void readUntil(std::string_view ending) { readUntilAny({ending}); }
    // As readUntil, but the program may end first: then false.
    bool readUntilUnlessEnded(std::string_view ending);
    // Closes the test's end of the program's output, as a reader that goes away (`less` quit).
    void closeOutput();
    // Reads to the end of the output and waits for the program; returns its exit status, or
    // 128 + the signal that ended it.
    int finish();
    // Waits for the program to end by itself, its input left open; its exit status as finish
    // gives it, or -1 when it did not end within a generous deadline (it is then killed).
    int waitForEnd();
    // Sends the program a signal, as `kill` would.
    void signal(int number);
    // The program's process number (not its launcher's).
    int programPid();
    // What the program wrote on standard error, once it has finished.
    std::string errors() const;

    const std::string& transcript() const { return transcript_; }
    // Everything read since the last call.
    std::string takeRecent();

private:
    bool readSome(); // false at the end of the output
    int toChild_ = -1;
    int fromChild_ = -1;
    int pid_ = -1;
    int programPid_ = -1;
    std::string errorFile_;
    std::string transcript_;
    std::size_t recentFrom_ = 0;
    std::size_t answeredAt_ = 0; // a prompt counts only when written after the last answer
};
