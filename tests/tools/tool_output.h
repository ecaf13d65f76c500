/*
 * Helpers that let the test tools put text on a standard handle. ToUtf8 turns UTF-16 into UTF-8.
 * SystemMessage makes one line out of a Windows error code. WriteStd sends the bytes with
 * WriteFile, so no console translation touches them.
 */
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

// Output of the test tools: UTF-8 with bare "\n", written raw so that a pipe
// read by the tests sees exactly these bytes.

inline std::string ToUtf8(std::wstring_view text)
{
    // A length of zero would make the conversion call fail, so empty text returns at once.
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

inline void WriteStd(DWORD which, std::string_view text)
{
    const HANDLE handle = GetStdHandle(which);
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

// "error <code>: <the system's text>", on one line.
inline std::wstring SystemMessage(DWORD error)
{
    std::array<wchar_t, 512> buffer{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring text(buffer.data(), length);
    // The system text ends with a line break, and any break inside it becomes a blank.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    for (auto& ch : text) {
        if (ch == L'\r' || ch == L'\n') ch = L' ';
    }
    // When no text is found, the length is 0 and the result is just "error 5".
    return L"error " + std::to_wstring(error) + (text.empty() ? L"" : L": " + text);
}
