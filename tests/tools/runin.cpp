// runin: runs a program with the working directory it is given, the way a
// Windows shell would, so a test can name that folder by any Windows spelling.
//
//   runin <folder> <program>
//
// The program inherits the standard handles; runin waits for it and exits with
// its exit code.

#include "tool_output.h"
#include "win32_owners.h"

#include <windows.h>

#include <string>

namespace {

constexpr int exit_failure = 2;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        WriteStd(STD_ERROR_HANDLE, "usage: runin <folder> <program>\n");
        return exit_failure;
    }
    const std::wstring folder = argv[1];
    const std::wstring program = argv[2];
    std::wstring commandLine = L"\"" + program + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &started)) {
        const DWORD error = GetLastError();
        WriteStd(STD_ERROR_HANDLE, ToUtf8(L"cannot start " + program + L" in " + folder + L": " +
                                          SystemMessage(error) + L"\n"));
        return exit_failure;
    }
    const UniqueHandle thread{started.hThread};
    const UniqueHandle process{started.hProcess};
    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = exit_failure;
    GetExitCodeProcess(process.get(), &exitCode);
    return static_cast<int>(exitCode);
}
