// Named kernel objects that tell the machine's processes about each other: the named mutex.
//
// On the stand-in a named mutex is a file below the machine root (sync/, one file per name)
// with an exclusive lock (flock) held by the handle that created the object. The object exists
// while that handle is open and disappears when it is closed or its process ends (also when it
// is killed), as a Windows mutex does when its last handle goes. A second CreateMutexA of the
// same name, in any process of the machine, gets a handle of its own and ERROR_ALREADY_EXISTS.
// The lock is never inherited by child processes. Unlike on Windows, a handle that only opened
// an existing object does not keep the object alive after its creator's handle is closed.
#pragma once

#include "platform/handles.h"
#include "platform/win_types.h"

namespace win {

// Creates or opens the named mutex (nullptr name: a mutex of this process only). A handle for
// CloseHandle; GetLastError() is ERROR_ALREADY_EXISTS when the object existed before the call,
// else ERROR_SUCCESS. nullptr with the system's error when the object cannot be made. The
// name is GBK; "Global\" and "Local\" prefixes are kept as part of it. initialOwner is
// accepted; ownership is not tracked (the programs only ask whether the object exists).
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name);

// Opens the named mutex only when it exists: nullptr with ERROR_FILE_NOT_FOUND when no process
// holds it. Creates nothing, on the stand-in not even the object's file. desiredAccess and
// inheritHandle are accepted (SYNCHRONIZE is all a test of existence needs).
HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);

}  // namespace win
