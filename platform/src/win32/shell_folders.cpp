/*
 * Finds special folders through the shell. The item list is the system's own allocation, so
 * callers turn it into a path and then free it with CoTaskMemFree.
 */
#include "platform/shell_folders.h"
#include "system_calls.h"

#include <shlobj.h>

namespace win {

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, ITEMIDLIST** list) {
    return ::SHGetSpecialFolderLocation(static_cast<::HWND>(owner), csidl, reinterpret_cast<::LPITEMIDLIST*>(list));
}

BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path) {
    return ::SHGetPathFromIDListA(reinterpret_cast<::PCIDLIST_ABSOLUTE>(list), path);
}

void CoTaskMemFree(void* memory) { ::CoTaskMemFree(memory); }

}  // namespace win
