/*
 * Formats the updater's failure messages as single lines on standard error, each ending in CR LF.
 * Both public functions build their text and pass it to WriteErrorLine, which writes UTF-16 to a
 * console and UTF-8 to anything else.
 */
#include "failure_report.h"

#include "exceptions.h"

#include <windows.h>

#include <string>

namespace {

void WriteErrorLine(std::wstring line)
{
    line += L"\r\n";
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    // A console shows UTF-16 as it stands; a pipe or file gets UTF-8, so that
    // a path in any script survives a redirection.
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on a console handle, so its result is the test, and the mode
    // itself is not used.
    if (GetConsoleMode(standardError, &mode)) {
        WriteConsoleW(standardError, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // The first call sizes the UTF-8 buffer and the second fills it. The line then goes out in a
    // single WriteFile call.
    const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), length,
                        nullptr, nullptr);
    WriteFile(standardError, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void ReportFailure(const Exception& failure)
{
    std::wstring line{failure.ClassName()};
    // For example, an EWriteError gives "EWriteError: Stream write error".
    WriteErrorLine(line.append(L": ").append(failure.Message()));
}

void ReportSystemFolderRefused(std::wstring_view workingDirectory)
{
    std::wstring line{L"Not started: the working folder \""};
    WriteErrorLine(line.append(workingDirectory)
                       .append(L"\" is a Windows system folder, whose own libraries the update would "
                               L"replace. Start the update from another folder, for example the one "
                               L"that holds the updater."));
}
