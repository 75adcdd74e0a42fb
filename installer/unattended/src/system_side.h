// What the unattended mode needs from the operating system beyond platform/: the log's local
// time stamp and the termination requests of a silent run. One form per system (win32/ holds
// the Windows one).
#pragma once

#include <string>

namespace installer {

// The local time as "YYYY-MM-DD hh:mm:ss.mmm", the setup log's line prefix.
std::string LogTimeStamp();

// From now on a termination request (Ctrl+C; on Linux SIGTERM, on Windows Ctrl+Break and the
// console's close, log-off and shut-down events) sets CancelRequested(); a second request ends
// the process at once with `secondRequestExitCode`.
void WatchCancelRequests(int secondRequestExitCode);
bool CancelRequested();

}  // namespace installer
