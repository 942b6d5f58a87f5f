// runCommand on Windows: the program started with CreateProcessW, its standard streams on
// files. Output into a file only: Windows has no full device to write to, and a console's
// screen cannot be read back as the bytes written to it.
#include "support/CommandRun.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Support.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

std::wstring wide(const std::string& utf8)
{
    const auto size = static_cast<int>(utf8.size());
    std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

// One argument as the C library's start-up takes it back apart: in quotes, with a backslash
// before each quote inside and the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

struct Handle {
    HANDLE handle;
    explicit Handle(HANDLE opened) : handle(opened) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
            CloseHandle(handle);
    }
};

// A file that the child inherits as one of its standard streams.
HANDLE openInheritable(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path.string());
    return file;
}

} // namespace

CommandRun runCommand(const std::vector<std::string>& arguments, const std::string& typed, OutputTo outputTo,
                      std::uint16_t /*terminalRows*/)
{
    if (outputTo != OutputTo::File)
        throw std::logic_error("on Windows the program's output goes into a file only");
    const std::filesystem::path dir = makeTemporaryFolder("ombrix-command");
    std::ofstream(dir / "input", std::ios::binary) << typed;

    std::wstring commandLine = L"ombrix"; // argv[0], as on POSIX systems
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    CommandRun run;
    {
        const Handle in{openInheritable(dir / "input", GENERIC_READ, OPEN_EXISTING)};
        const Handle out{openInheritable(dir / "out", GENERIC_WRITE, CREATE_ALWAYS)};
        const Handle err{openInheritable(dir / "err", GENERIC_WRITE, CREATE_ALWAYS)};
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.handle;
        startup.hStdOutput = out.handle;
        startup.hStdError = err.handle;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(wide(OMBRIX_EXECUTABLE).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
            throw std::runtime_error("cannot start " OMBRIX_EXECUTABLE);
        const Handle thread{process.hThread};
        const Handle child{process.hProcess};
        if (WaitForSingleObject(child.handle, silenceLimitMs) != WAIT_OBJECT_0) {
            TerminateProcess(child.handle, 1);
            throw std::runtime_error("the program did not end");
        }
        DWORD status = 0;
        GetExitCodeProcess(child.handle, &status);
        run.status = static_cast<int>(status);
    }
    run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    std::filesystem::remove_all(dir);
    return run;
}
