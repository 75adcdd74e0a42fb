// The always-on logs: every run of the installer, and every start-up failure that the launcher
// reports itself, leaves one file in %ProgramData%\Velmora\Kanvio\Logs\ (the common
// application data folder, CSIDL_COMMON_APPDATA), whether or not /LOG= names another. The
// folder is private (SYSTEM and the Administrators full control, nothing inherited from
// ProgramData, which every user may read): the logs name folders and accounts. Each file is
// named "<yyyy-mm-dd> <hh.mm.ss> <kind>.log" in local time ("2027-01-04 21.30.15 install.log"),
// with "-2" ... "-99" after the time for a second run in the same second
// ("2027-01-04 21.30.15-2 launcher.log"), so that the names sort by time. The newest
// kRunLogsKept files of that naming stay; other files in the folder are never touched.
#pragma once

#include <string>

namespace common {

constexpr int kRunLogsKept = 20;

// The kinds of run that leave a log.
inline constexpr char kInstallLogKind[] = "install";
inline constexpr char kLauncherLogKind[] = "launcher";

// The folder as a Windows path without a trailing backslash; empty when the system names no
// common application data folder.
std::string RunLogFolder();

// True for a file name of the naming above (any kind of letters and digits).
bool IsRunLogName(const std::string& name);

// Makes the folder private (made anew, or taken over with its access list replaced when it was
// there before), creates a new empty log of `kind` in it that no other run has, and removes the
// oldest logs beyond kRunLogsKept (never the new one). Returns the new file's Windows path, or
// empty when it cannot be made (no folder, no rights, a link in the folder's place): the run goes
// on without its copy.
std::string CreateRunLog(const std::string& kind);

}  // namespace common
