#include "win32_names.h"

#include <windows.h>

std::wstring Widen(const char* text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.pop_back();  // the terminating NUL that the count includes
    return wide;
}

std::wstring FullPathName(const std::wstring& name)
{
    // The first call tells the size the path needs; the working directory may
    // be longer than any fixed buffer.
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring path(needed, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), needed, path.data(), nullptr);
    path.resize(length < needed ? length : 0);
    return path;
}

std::wstring SystemFolderPath(std::wstring_view fileName)
{
    const UINT needed = GetSystemDirectoryW(nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring path(needed, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), needed);
    path.resize(length < needed ? length : 0);
    if (path.empty()) {
        return {};
    }
    path += L'\\';
    path += fileName;
    return path;
}
