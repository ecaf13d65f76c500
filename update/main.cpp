#include "exceptions.h"
#include "failure_report.h"
#include "system_folder_check.h"
#include "update_sequence.h"
#include "win32_names.h"

#include <windows.h>

namespace {

bool IsPresent(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Flashes the controller's firmware in one fixed sequence. Arguments and
// environment are not read. A payload that cannot be written ends the run at
// that payload, with everything done so far left as it is. In the system
// folder nothing at all is done.
int main()
{
    if (WorkingDirectoryIsSystemFolder()) {
        ReportSystemFolderRefused(WorkingDirectory());
        return 1;
    }
    try {
        RunChildCommand(KillOlderCommand);
        Sleep(PauseMilliseconds);
        RunChildCommand(KillNewerCommand);
        Sleep(PauseMilliseconds);

        for (const Payload& payload : PayloadTable) {
            WritePayload(payload);
        }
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

        DeletePayloadFiles();
        return 0;
    } catch (const Exception& failure) {
        ReportFailure(failure);
        return 1;
    }
}
