// POSIX terminal: its size, its terminfo controls and whether typed lines are echoed.
#include "platform/posix/Posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <term.h> // ncurses' terminfo (libtinfo): last, for the macros it defines

using namespace posix;

namespace {

// A terminfo string with its padding worked out, as the terminal wants it written.
std::string collected;
int collect(int byte)
{
    collected.push_back(static_cast<char>(byte));
    return byte;
}

std::string capability(const char* name)
{
    const char* value = tigetstr(name);
    // Absent gives nullptr, a name that is no string capability (char*)-1.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1)
        return {};
    collected.clear();
    tputs(value, 1, collect);
    return std::exchange(collected, {});
}

} // namespace

std::int32_t terminalRows()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

std::int32_t terminalColumns()
{
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

TerminalControls terminalControls()
{
    int status = 0;
    // TERM unset or unknown: setupterm says so in status and writes nothing.
    if (!standardOutputIsTerminal() || setupterm(nullptr, STDOUT_FILENO, &status) != 0)
        return {};
    TerminalControls controls;
    controls.clear = capability("clear");
    if (controls.clear.empty()) {
        const std::string home = capability("home");
        const std::string erase = capability("ed");
        if (!home.empty() && !erase.empty())
            controls.clear = home + erase;
    }
    controls.enterAlternateScreen = capability("smcup");
    controls.leaveAlternateScreen = capability("rmcup");
    if (controls.enterAlternateScreen.empty() || controls.leaveAlternateScreen.empty()) {
        controls.enterAlternateScreen.clear();
        controls.leaveAlternateScreen.clear();
    }
    return controls;
}

bool typedLinesEchoed()
{
    termios mode{};
    return tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}
