/*
 * Creates or opens a mutex through the system, changing only a pointer type.
 */
#include "platform/sync.h"

#include "system_calls.h"

namespace win {

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name) {
    return ::CreateMutexA(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), initialOwner, name);
}

}  // namespace win
