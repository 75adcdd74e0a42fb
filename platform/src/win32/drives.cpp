/*
 * Forwards the drive queries to the system functions of the same names, copying 64-bit results
 * from the system's union type into the platform's own.
 */
#include "platform/drives.h"

#include "system_calls.h"

namespace win {

UINT GetDriveTypeA(LPCSTR rootPath) { return ::GetDriveTypeA(rootPath); }

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
    ::ULARGE_INTEGER available{}, total{}, free{};
    BOOL ok = ::GetDiskFreeSpaceExA(directory, &available, &total, &free);
    // Each result is copied only on success, so a failed call leaves the caller's values alone.
    if (ok && freeBytesAvailable != nullptr) freeBytesAvailable->QuadPart = available.QuadPart;
    if (ok && totalBytes != nullptr) totalBytes->QuadPart = total.QuadPart;
    if (ok && totalFreeBytes != nullptr) totalFreeBytes->QuadPart = free.QuadPart;
    return ok;
}

DWORD GetLogicalDrives() { return ::GetLogicalDrives(); }

}  // namespace win
