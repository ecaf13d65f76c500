#pragma once

#include <string>
#include <string_view>

// The updater's own names are 8-bit ASCII texts; Windows takes wide ones.

// The text in the system ANSI code page, as UTF-16.
std::wstring Widen(const char* text);

// The full path that Windows makes of a name against the working directory.
std::wstring FullPathName(const std::wstring& name);

// The full path of a file in the Windows system folder.
std::wstring SystemFolderPath(std::wstring_view fileName);
