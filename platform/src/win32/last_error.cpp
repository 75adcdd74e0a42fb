/*
 * Hands the thread's last-error code straight to and from the system.
 */
#include "platform/win_types.h"
#include "system_calls.h"

namespace win {

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

}  // namespace win
