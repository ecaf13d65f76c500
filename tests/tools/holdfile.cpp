// holdfile: opens a file with no sharing allowed and keeps it open until its
// standard input ends, so a test can check how another program copes with a
// file it cannot open.
//
//   holdfile <path>
//
// Prints "held" once the file is open; closes it when standard input reaches
// end of file.

#include "tool_output.h"
#include "win32_owners.h"

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 2;

// Returns when the writer closes the pipe (or input fails in any other way).
void wait_for_end_of_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::array<char, 256> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) {
            return;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        WriteStd(STD_ERROR_HANDLE, "usage: holdfile <path>\n");
        return exit_failure;
    }
    const std::wstring path = argv[1];
    const UniqueHandle file{CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) {
        const DWORD error = GetLastError();
        WriteStd(STD_ERROR_HANDLE,
                  ToUtf8(L"cannot open " + path + L": " + SystemMessage(error) + L"\n"));
        return exit_failure;
    }
    WriteStd(STD_OUTPUT_HANDLE, "held\n");
    wait_for_end_of_input();
    return exit_ok;
}
