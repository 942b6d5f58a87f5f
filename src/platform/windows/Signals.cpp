// Windows stop events (Ctrl-C, Ctrl-Break, a closed window), noted as the matching signals.
#include "platform/windows/Windows.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <limits>
#include <optional>
#include <utility>

using namespace win;

namespace win {

// Stop events come on a thread of their own. It notes the event as the matching signal and
// cancels the main thread's wait for input, again and again until the main thread has seen
// it (it may not be waiting yet); never while a file is being written.
volatile LONG noted = 0;
volatile LONG seen = 0;
volatile LONG saving = 0;

// A cancelled read says nothing of why: the stop is given a moment to be noted.
bool stopHasCome()
{
    for (int tries = 0; tries < 20 && noted == 0; ++tries)
        Sleep(10);
    if (noted != 0)
        InterlockedExchange(&seen, 1);
    return noted != 0;
}

} // namespace win

namespace {

HANDLE mainThread = nullptr;
HANDLE finished = nullptr; // set once the program is about to end: a closed window waits for it

BOOL WINAPI noteStop(DWORD event)
{
    int signal = 0;
    if (event == CTRL_C_EVENT)
        signal = SIGINT;
    else if (event == CTRL_BREAK_EVENT)
        signal = SIGBREAK;
    else if (event == CTRL_CLOSE_EVENT)
        signal = SIGTERM;
    if (signal == 0)
        return FALSE;
    InterlockedCompareExchange(&noted, signal, 0);
    for (int tries = 0; tries < 80 && seen == 0; ++tries) {
        if (saving == 0)
            CancelSynchronousIo(mainThread);
        Sleep(50);
    }
    // The system ends the program as soon as this returns from a closed window's event.
    if (event == CTRL_CLOSE_EVENT)
        WaitForSingleObject(finished, 4000);
    return TRUE;
}

} // namespace

void catchStopSignals()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteStop, TRUE); // called before the one that only restores the code page
}

int stopSignal() { return static_cast<int>(noted); }

void endBySignal(int)
{
    if (previousOutputPage != 0)
        restoreOutputPage();
    if (finished != nullptr)
        SetEvent(finished);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); // what Ctrl-C gives a program on Windows
}

void pauseFor(std::int32_t milliseconds)
{
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
    for (ULONGLONG now = GetTickCount64(); now < until && noted == 0; now = GetTickCount64())
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(until - now, 50))); // short steps: Ctrl-C ends it soon
}
