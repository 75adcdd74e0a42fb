/*
 * Reads and writes INI-file values by handing each call to the system unchanged; results and the
 * last-error code are the system's own.
 */
#include "platform/profile.h"
#include "system_calls.h"

namespace win {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    return ::GetPrivateProfileStringA(section, key, defaultValue, buffer, size, fileName);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    return ::WritePrivateProfileStringA(section, key, value, fileName);
}

}  // namespace win
