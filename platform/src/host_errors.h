// Mapping of host errno values to Windows error codes, shared by the file calls.
#pragma once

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

// Windows attributes of a host entry, INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD HostAttributes(const std::string& hostPath);

}  // namespace win::detail
