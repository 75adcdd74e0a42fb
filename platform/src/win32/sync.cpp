#include "platform/sync.h"

#include "system_calls.h"

namespace win {

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name) {
    return ::CreateMutexA(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), initialOwner, name);
}

// Windows fails with ERROR_FILE_NOT_FOUND when no object of the name exists; Wine answers the same.
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name) {
    return ::OpenMutexA(desiredAccess, inheritHandle, name);
}

}  // namespace win
