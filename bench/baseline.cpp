// The benchmark's baseline: the updater's children and pauses, in its order,
// through its own runner and commands, with no payload written or deleted.
// Measured beside the updater it shows what carrying and writing the payloads
// costs in time and memory. The working folder must hold ITERHPGen.exe.
#include "update_sequence.h"

#include <windows.h>

namespace {

bool IsPresent(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main()
{
    RunChildCommand(KillOlderCommand);
    Sleep(PauseMilliseconds);
    RunChildCommand(KillNewerCommand);
    Sleep(PauseMilliseconds);

    // Where the updater writes its payloads.
    Sleep(PauseMilliseconds);

    RunChildCommand(FlashWriteCommand);
    Sleep(PauseMilliseconds);
    RunChildCommand(FlashVersionCommand);
    Sleep(PauseMilliseconds);

    if (IsPresent(NewerInstallPath)) {
        RunChildCommand(RestartNewerCommand);
    } else if (IsPresent(OlderInstallPath)) {
        RunChildCommand(RestartOlderCommand);
    }
    Sleep(PauseMilliseconds);
    return 0;
}
