#pragma once

#include "child_command.h"
#include "payload_store.h"

#include <windows.h>

#include <string_view>

// The fixed literals of the update sequence.

// The pause between steps, the same at all six places.
inline constexpr DWORD PauseMilliseconds = 1000;

// Where the notification program may be installed, newer first.
inline constexpr const char* NewerInstallPath = "C:\\Program Files\\Korvane\\Ombrevel\\Pellomar_v2.exe";
inline constexpr const char* OlderInstallPath = "C:\\Program Files\\Korvane\\Pellomar\\Pellomar.exe";

// The flash commands name the tool and the image by the file names under which
// PayloadTable writes them; the kill commands name the notification program by
// the file names at the ends of its install paths. A restart command begins
// with START rather than a quote, so that the interpreter keeps every quote.
//                                                 Text                                                                Prefix
inline constexpr ChildCommand KillOlderCommand    {"taskkill /im Pellomar.exe /t /f",                                 ShellPrefix::Yes};
inline constexpr ChildCommand KillNewerCommand    {"taskkill /im Pellomar_v2.exe /t /f",                              ShellPrefix::Yes};
inline constexpr ChildCommand FlashWriteCommand   {"ITERHPGen.exe 0x40 1 Quenvaro.bin W",                             ShellPrefix::No};
inline constexpr ChildCommand FlashVersionCommand {"ITERHPGen.exe 0x40 0 V",                                          ShellPrefix::No};
inline constexpr ChildCommand RestartNewerCommand {"START \"\" \"C:\\Program Files\\Korvane\\Ombrevel\\Pellomar_v2.exe\"", ShellPrefix::Yes};
inline constexpr ChildCommand RestartOlderCommand {"START \"\" \"C:\\Program Files\\Korvane\\Pellomar\\Pellomar.exe\"",    ShellPrefix::Yes};

// START, an empty window title and the quoted install path.
constexpr bool StartsProgramAt(std::string_view command, std::string_view path)
{
    constexpr std::string_view start = "START \"\" \"";
    return command.size() == start.size() + path.size() + 1 && command.starts_with(start) &&
           command.substr(start.size(), path.size()) == path && command.ends_with('"');
}
static_assert(StartsProgramAt(RestartNewerCommand.text, NewerInstallPath));
static_assert(StartsProgramAt(RestartOlderCommand.text, OlderInstallPath));
