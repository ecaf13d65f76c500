#include "system_folder_check.h"

#include "win32_names.h"
#include "win32_owners.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

// What tells one folder from every other, however it is reached: its volume
// and its index there. Case, a trailing separator, a short name and a link all
// lead to the same pair.
struct FolderIdentity {
    DWORD volumeSerialNumber;
    DWORD fileIndexHigh;
    DWORD fileIndexLow;

    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> IdentityOf(const std::wstring& folder)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    // No access is asked for, only the folder's information; backup semantics
    // open a folder, and links are followed to where they lead.
    const UniqueHandle handle{CreateFileW(folder.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &information)) {
        return std::nullopt;
    }
    return FolderIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                          information.nFileIndexLow};
}

}  // namespace

bool WorkingDirectoryIsSystemFolder()
{
    const std::optional<FolderIdentity> working = IdentityOf(L".");
    if (!working) {
        return false;
    }
    for (const std::wstring& systemFolder : {SystemFolder(), SystemWow64Folder()}) {
        if (IdentityOf(systemFolder) == working) {
            return true;
        }
    }
    return false;
}
