#pragma once

#include <string>
#include <string_view>

// The updater's own names are 8-bit ASCII texts; Windows takes wide ones.

// The text in the system ANSI code page, as UTF-16.
std::wstring Widen(const char* text);

// The full path that Windows makes of a name against the working directory.
std::wstring FullPathName(const std::wstring& name);

// The working directory, as the process was given it.
std::wstring WorkingDirectory();

// The Windows system folder, and the folder that 32-bit programs see in its
// place (empty on a system without one).
std::wstring SystemFolder();
std::wstring SystemWow64Folder();

// The full path of a file in the Windows system folder.
std::wstring SystemFolderPath(std::wstring_view fileName);
