// A file call that another program's open handle can make fail for a moment. A resident virus
// scanner opens every newly written program file to scan it, without sharing it for deletion
// and often not for writing either: meanwhile a rename onto it, its replacement or deletion,
// and an open that asks for more sharing than the scanner granted fail with
// ERROR_SHARING_VIOLATION, and on some systems with ERROR_ACCESS_DENIED (MoveFileEx over a file
// open without FILE_SHARE_DELETE gives that). Such a call is made again after growing pauses
// for a few seconds in all; each retry is told to the caller's log as one line. A file that
// stays locked, or any other error, fails as the call itself does. The same on both backends:
// the stand-in gives these two errors for the host's EBUSY/ETXTBSY and EACCES/EPERM.
//
// Error codes are the system's (DWORD, 32 bits) and results BOOL, written here as their
// underlying types: this header does without the platform's types header, which removes the
// system's macros (ERROR_SUCCESS, OPEN_EXISTING, ...), so that code written against <windows.h>
// itself (the archive layer's Windows forms) can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace win {

// The pauses between attempts: `first`, doubled after each until `longest`, until `total`
// milliseconds of pauses in all (the last pause is cut to fit).
struct LockedFilePauses {
    std::uint32_t first = 100;
    std::uint32_t longest = 1000;
    std::uint32_t total = 5000;
    // Waits that many milliseconds (Sleep when empty); tests count the pauses here.
    std::function<void(std::uint32_t)> sleep;
};

// One retry, for the log (GBK): names `what`, the error, the attempt that failed and the pause.
using LockedFileLog = std::function<void(const std::string& line)>;

// True for the two errors that a program holding the file open gives.
bool IsLockedFileError(std::uint32_t error);

// Runs `attempt` (it returns ERROR_SUCCESS or the call's Windows error) until it succeeds, fails
// with another error or the pauses are used up, and returns its last result. `what` names the
// call in the log lines ("replace C:\Kanvio\Kanvio.exe"); `log` may be empty.
std::uint32_t RetryWhileLocked(const std::string& what, const std::function<std::uint32_t()>& attempt,
                               const LockedFileLog& log, const LockedFilePauses& pauses = {});

// For a call that reports failure by FALSE and GetLastError: returns the call's last result, and
// the last error stays set for the caller, as the call left it.
int RetryCallWhileLocked(const std::string& what, const std::function<int()>& call, const LockedFileLog& log,
                         const LockedFilePauses& pauses = {});

#ifndef _WIN32
// The stand-in's Windows error for a host errno, as its own file calls report it: for code
// that writes host files itself (the archive layer) and retries as above.
std::uint32_t ErrorFromHostErrno(int error);
#endif

}  // namespace win
