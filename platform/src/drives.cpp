/*
 * Answers questions about drive types, disk space and drive letters from the machine's table of
 * drives. A path is parsed for its drive letter, which is then looked up in the table; the space
 * figures come from the host file system behind the path, unless the drive sets its own free
 * space.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/paths.h"

namespace win {

namespace {

std::optional<machine::Drive> DriveOf(LPCSTR path) {
    std::optional<paths::WindowsPath> parsed = paths::Parse(path ? path : "");
    if (!parsed) return std::nullopt;
    return machine::FindDrive(parsed->drive);
}

bool HasMedia(const machine::Drive& drive) {
    struct stat st {};
    return ::stat(drive.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPath) {
    // Does not look for media, so an empty CD drive still reports its type.
    std::optional<machine::Drive> drive = DriveOf(rootPath);
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
    std::optional<machine::Drive> drive = DriveOf(directory);
    if (!drive) return SetLastError(ERROR_PATH_NOT_FOUND), FALSE;
    if (!HasMedia(*drive)) {
        // On these two types a missing host folder stands for an empty drive, not for a wrong
        // path.
        bool media = drive->type == DRIVE_CDROM || drive->type == DRIVE_REMOVABLE;
        return SetLastError(media ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND), FALSE;
    }
    std::optional<std::string> host = paths::ToHost(directory ? directory : "");
    if (!host) return FALSE;
    struct statvfs vfs {};
    if (::statvfs(host->c_str(), &vfs) != 0) return SetLastError(ERROR_PATH_NOT_FOUND), FALSE;
    ULONGLONG total = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize;
    ULONGLONG avail = static_cast<ULONGLONG>(vfs.f_bavail) * vfs.f_frsize;
    ULONGLONG free = static_cast<ULONGLONG>(vfs.f_bfree) * vfs.f_frsize;
    if (drive->freeBytes) {
        avail = free = *drive->freeBytes;
        // Keeps the total from falling below the free space: a host total of 100 GB with 200 GB
        // set as free is reported as 200 GB for both.
        if (total < free) total = free;
    }
    if (freeBytesAvailable) freeBytesAvailable->QuadPart = avail;
    if (totalBytes) totalBytes->QuadPart = total;
    if (totalFreeBytes) totalFreeBytes->QuadPart = free;
    return TRUE;
}

DWORD GetLogicalDrives() {
    DWORD mask = 0;
    // Bit 0 is A, so C sets bit 2, the value 4. This relies on upper-case letters in the table.
    for (const machine::Drive& d : machine::Drives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

}  // namespace win
