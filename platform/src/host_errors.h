// Mapping of host errno values to Windows error codes, shared by the file calls.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace win::detail {

// The Windows code for an errno; ENOENT becomes ERROR_PATH_NOT_FOUND when the parent folder of
// hostPath is missing, ERROR_FILE_NOT_FOUND otherwise.
DWORD ErrorFromErrno(int error, const std::string& hostPath = std::string());

// SetLastError(ErrorFromErrno(...)) and FALSE, for the common failure return.
BOOL FailWithErrno(int error, const std::string& hostPath = std::string());

BOOL Fail(DWORD code);

// The stored DOS attributes of a host entry (READONLY|HIDDEN|SYSTEM|ARCHIVE), from the
// user.DOSATTRIB extended attribute; -1 when none is stored.
long ReadDosAttributes(const std::string& hostPath);

// A host time as Windows file time: 100-nanosecond intervals since 1601-01-01.
inline std::uint64_t FileTimeTicks(const struct timespec& t) {
    return (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
           static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

// Windows attributes of a host entry, INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD HostAttributes(const std::string& hostPath);

}  // namespace win::detail
