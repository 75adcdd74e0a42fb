// The Windows backend: every call of platform/ is the system's own. This header comes after the
// platform headers in each file of the backend, because <windows.h> defines many of their names
// (TRUE, ERROR_SUCCESS, MAKEINTRESOURCEA, ...) as macros; below it the system's names are used.
#pragma once

#include "platform/win_types.h"

#include <winsock2.h>
#include <windows.h>

#include <cstddef>

namespace win::sys {

// The platform's DWORD is the same 32 bits as the system's, as another type (unsigned int
// against unsigned long): out-values go through a local of the system's type.
static_assert(sizeof(win::DWORD) == sizeof(::DWORD));
static_assert(sizeof(win::LONG) == sizeof(::LONG));

template <typename T>
inline void Store(win::DWORD* out, T value) {
    if (out != nullptr) *out = static_cast<win::DWORD>(value);
}

}  // namespace win::sys
