#include "child_command.h"

#include "win32_names.h"
#include "win32_owners.h"

#include <windows.h>

#include <string>

namespace {

// Windows' documented switch that stops the interpreter from taking a program
// such as "taskkill" from the working directory. Children inherit it.
constexpr const wchar_t* NoCurrentDirectorySearch = L"NoDefaultCurrentDirectoryInExePath";

std::wstring ProgramPath(const ChildCommand& command)
{
    if (command.prefix == ShellPrefix::Yes) {
        return SystemFolderPath(L"cmd.exe");
    }
    const std::wstring commandLine = Widen(command.text);
    return FullPathName(commandLine.substr(0, commandLine.find(L' ')));
}

std::wstring CommandLine(const ChildCommand& command)
{
    if (command.prefix == ShellPrefix::Yes) {
        return Widen(ShellCommandPrefix) + Widen(command.text);
    }
    return Widen(command.text);
}

}  // namespace

void RunChildCommand(const ChildCommand& command)
{
    SetEnvironmentVariableW(NoCurrentDirectorySearch, L"1");

    const std::wstring program = ProgramPath(command);
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine = CommandLine(command);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return;
    }
    // Declared in this order so that the process handle is closed before the thread handle.
    const UniqueHandle thread{started.hThread};
    const UniqueHandle process{started.hProcess};
    WaitForSingleObject(process.get(), INFINITE);
}
