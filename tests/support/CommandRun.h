// The built ombrix program run once to its end with these arguments and this input, as a shell
// would run it: standard output into a file, into a full disk (/dev/full), or onto a terminal
// of a chosen height; standard error into a file. On Windows standard output goes into a file
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CommandRun {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

enum class OutputTo { File, FullDisk, Terminal };

// A terminal is a pseudo-terminal in raw mode, so that the bytes read are the bytes written,
// and of TERM=dumb, which has no clear or screen of its own (TerminalPlay.h plays on one that has).
CommandRun runCommand(const std::vector<std::string>& arguments, const std::string& typed = "",
                      OutputTo outputTo = OutputTo::File, std::uint16_t terminalRows = 25);
