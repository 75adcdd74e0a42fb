/*
 * Forwards file searches to the system, which fills the caller's WIN32_FIND_DATAA in place through
 * a pointer cast.
 */
#include "platform/find.h"

#include <cstddef>

#include "system_calls.h"

namespace win {

// The casts below rely on both structures having the same layout; a difference in size or name
// offsets stops the build.
static_assert(sizeof(WIN32_FIND_DATAA) == sizeof(::WIN32_FIND_DATAA));
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(::WIN32_FIND_DATAA, cFileName));
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == offsetof(::WIN32_FIND_DATAA, cAlternateFileName));

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    return ::FindFirstFileA(pattern, reinterpret_cast<::WIN32_FIND_DATAA*>(data));
}
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    return ::FindNextFileA(find, reinterpret_cast<::WIN32_FIND_DATAA*>(data));
}
BOOL FindClose(HANDLE find) { return ::FindClose(find); }

}  // namespace win
