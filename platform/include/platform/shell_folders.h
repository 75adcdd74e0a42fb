// Special folders: those of the running account's profile, the common ones that every user of
// the machine sees (the public desktop and the all-users Start menu) and the common application
// data folder. In a machine root they have the layout of Windows Vista and later:
// C:\Users\Administrator\... for the account, C:\Users\Public\Desktop and
// C:\ProgramData\Microsoft\Windows\Start Menu for everyone, C:\ProgramData for the data.
#pragma once

#include "platform/com.h"

namespace win {

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_STARTMENU = 0x000B;         // 11
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;  // 16
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;         // 22
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;  // 25
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;  // 35
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

struct ITEMIDLIST;  // opaque here: the folder's path

// The folder of a CSIDL as an item list; free it with CoTaskMemFree. E_INVALIDARG for a CSIDL
// the machine does not have.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, ITEMIDLIST** list);
// Copies the item list's path (at most MAX_PATH characters with the NUL) into the buffer.
BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path);
void CoTaskMemFree(void* memory);

// The folder of a CSIDL as a path without a trailing backslash, into a buffer of MAX_PATH
// characters (empty on failure). S_OK; E_INVALIDARG for a CSIDL the machine does not have.
// `token` is null (the calling user), `flags` SHGFP_TYPE_CURRENT. On Windows the folder exists
// (ProgramData always does); the stand-in makes it when missing. Windows returns S_FALSE from
// the ANSI form for a folder that does not exist (an empty path): callers treat every result
// but S_OK as "no folder".
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);

}  // namespace win
