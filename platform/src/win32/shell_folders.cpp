#include "platform/shell_folders.h"
#include "system_calls.h"

#include <shlobj.h>

namespace win {

// The system's answer: for the common folders CSIDL_COMMON_DESKTOPDIRECTORY and
// CSIDL_COMMON_STARTMENU, Windows Vista and later give C:\Users\Public\Desktop and
// C:\ProgramData\Microsoft\Windows\Start Menu (Windows XP: below C:\Documents and
// Settings\All Users). Wine gives the same folders with its own letter case for the profiles'
// folder, C:\users\Public\Desktop; callers compare paths without regard to case, as Windows does.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, ITEMIDLIST** list) {
    return ::SHGetSpecialFolderLocation(static_cast<::HWND>(owner), csidl, reinterpret_cast<::LPITEMIDLIST*>(list));
}

BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path) {
    return ::SHGetPathFromIDListA(reinterpret_cast<::PCIDLIST_ABSOLUTE>(list), path);
}

void CoTaskMemFree(void* memory) { ::CoTaskMemFree(memory); }

// Wine answers CSIDL_COMMON_APPDATA with C:\ProgramData of its prefix, like Windows since Vista;
// it keeps no access list on it, where Windows lets every user read and make folders there.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path) {
    return ::SHGetFolderPathA(static_cast<::HWND>(owner), csidl, static_cast<::HANDLE>(token), flags, path);
}

}  // namespace win
