#include "win32_names.h"

#include <windows.h>

namespace {

// The calls that give a path take a buffer and its size in characters, and
// return the length they need (with the NUL) when the buffer is too small, the
// length they wrote (without it), or 0 on failure. The first call tells the
// size: a path may be longer than any fixed buffer.
template <typename Query>
std::wstring QueriedPath(Query query)
{
    const auto needed = query(0, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring path(needed, L'\0');
    const auto length = query(needed, path.data());
    path.resize(length < needed ? length : 0);
    return path;
}

}  // namespace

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
    return QueriedPath(
        [&name](DWORD size, wchar_t* buffer) { return GetFullPathNameW(name.c_str(), size, buffer, nullptr); });
}

std::wstring WorkingDirectory()
{
    return QueriedPath([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); });
}

std::wstring SystemFolder()
{
    return QueriedPath([](UINT size, wchar_t* buffer) { return GetSystemDirectoryW(buffer, size); });
}

std::wstring SystemWow64Folder()
{
    return QueriedPath([](UINT size, wchar_t* buffer) { return GetSystemWow64DirectoryW(buffer, size); });
}

std::wstring SystemFolderPath(std::wstring_view fileName)
{
    std::wstring path = SystemFolder();
    if (path.empty()) {
        return {};
    }
    path += L'\\';
    path += fileName;
    return path;
}
