// Drives of the machine: type and free space.
#pragma once

#include "platform/win_types.h"

namespace win {

// The type of the drive of a root path ("D:\", "D:" or any path on it); DRIVE_NO_ROOT_DIR for
// a letter that has no drive. nullptr means the current folder's drive.
UINT GetDriveTypeA(LPCSTR rootPath);

// Free and total bytes of the file system behind a folder (or the drive's configured free
// space). FALSE with ERROR_PATH_NOT_FOUND for a missing drive, ERROR_NOT_READY for a drive
// without media (a CD-ROM or removable drive whose host folder is missing).
BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);

// Bit mask of present drives, bit 0 for A:.
DWORD GetLogicalDrives();

}  // namespace win
