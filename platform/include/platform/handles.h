// Kernel object handles of the stand-in. Every HANDLE the stand-in gives out points at a
// HandleObject; CloseHandle releases any of them. Kinds (files, searches, processes, ...)
// derive from it.
#pragma once

#include "platform/win_types.h"

namespace win {

struct HandleObject {
    virtual ~HandleObject() = default;
};

// The object behind a handle, or nullptr for a null or invalid handle.
inline HandleObject* FromHandle(HANDLE h) {
    return (h == nullptr || h == INVALID_HANDLE_VALUE) ? nullptr : static_cast<HandleObject*>(h);
}

// Releases a handle given out by any stand-in call. FALSE and ERROR_INVALID_HANDLE for a null
// or invalid handle.
BOOL CloseHandle(HANDLE handle);

}  // namespace win
