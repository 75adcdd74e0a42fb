// The machine root: one host folder that holds what a Windows machine holds (drive roots, the
// registry, service state, the user's profile). It is chosen by the environment variable
// KANVIO_MACHINE_ROOT, else $XDG_DATA_HOME/kanvio-machine, else ~/.local/share/kanvio-machine,
// and is laid out on first use.
//
// Layout below the root:
//   drives.conf          one line per drive: "<letter>|<type>|<free bytes or ->|<host folder>"
//   drive_c/             the host folder of C: (the default)
//   registry/            the hives as REGEDIT4 text
//   services/            service state shared by the machine's processes
//   lock                 the machine-wide lock file
// Z: is always the host's root folder, a fixed drive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace win::machine {

struct Drive {
    char letter = 'C';                     // upper case
    UINT type = DRIVE_FIXED;               // DRIVE_FIXED, DRIVE_CDROM, DRIVE_REMOVABLE, ...
    std::string hostPath;                  // absolute host folder, no trailing slash
    std::optional<ULONGLONG> freeBytes;    // set: reported free space instead of the file system's
};

// Host path of the machine root (no trailing slash). Lays the machine out when it is new.
std::string Root();

// Makes this process use another machine root from now on (tests, tools). Lays it out.
void UseRoot(const std::string& hostRoot);

// Lays out a fresh machine at hostRoot: drive C: backed by hostRoot/drive_c, the user's
// profile folders (Desktop, Start Menu, Temp), the common desktop and Start menu, an empty
// registry. Existing content stays.
void Create(const std::string& hostRoot);

// The drive table (Z: included). Re-read from drives.conf when it changed on disk. A line of
// drives.conf that is no drive (fields missing, a letter outside A-Y or given twice, an unknown
// type, free bytes that are neither "-" nor a whole number, no host folder) raises
// std::runtime_error naming the file, the line number and the line; '#' lines are comments.
std::vector<Drive> Drives();
std::optional<Drive> FindDrive(char letter);

// Adds or replaces a drive; the host folder is created for types that have media.
// A relative host folder is taken below the machine root. Not for Z:.
bool SetDrive(const Drive& drive);
bool RemoveDrive(char letter);

// The user's profile folder as a Windows path: "C:\Users\Administrator".
std::string UserProfilePath();

// Host path of a file or folder inside the machine root, for the stand-in's own state.
std::string StatePath(const std::string& relative);

// Exclusive machine-wide lock (flock on the root's lock file) for the calling scope.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_;
};

}  // namespace win::machine
