/*
 * Passes three version-resource queries on to the global Windows functions of the same names. The
 * size query receives the handle in a local ::DWORD and hands it to the caller through sys::Store.
 */
#include "platform/version.h"
#include "system_calls.h"

namespace win {

// Stops the build if this namespace's structure and the system's differ in size.
static_assert(sizeof(VS_FIXEDFILEINFO) == sizeof(::VS_FIXEDFILEINFO));

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle) {
    ::DWORD zero = 0;
    DWORD size = ::GetFileVersionInfoSizeA(fileName, &zero);
    sys::Store(handle, zero);
    return size;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data) {
    return ::GetFileVersionInfoA(fileName, handle, length, data);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    return ::VerQueryValueA(block, subBlock, buffer, length);
}

}  // namespace win
