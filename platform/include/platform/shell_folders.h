// Special folders of the machine's user profile.
#pragma once

#include "platform/com.h"

namespace win {

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_STARTMENU = 0x000B;         // 11
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;  // 16
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;    // 35: the machine's program data (C:\ProgramData)

struct ITEMIDLIST;  // opaque here: the folder's path

// The folder of a CSIDL as an item list; free it with CoTaskMemFree. E_INVALIDARG for a CSIDL
// the machine does not have.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, ITEMIDLIST** list);
// Copies the item list's path (at most MAX_PATH characters with the NUL) into the buffer.
BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path);
void CoTaskMemFree(void* memory);

}  // namespace win
