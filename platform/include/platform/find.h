// Folder listings: FindFirstFileA/FindNextFileA/FindClose, and above them the class library's
// FindFirst/FindNext/FindClose with an attribute mask.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace win {

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Lists the entries of a folder whose names match the pattern's last component ('*' and '?',
// letter case ignored, "*.*" matches every name). A listing of a folder other than a drive
// root starts with "." and "..", as on NTFS. Names are GBK. INVALID_HANDLE_VALUE and
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// Next entry; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// True when the name matches the Windows wildcard pattern.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// The class library's attribute constants and search record.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x40;
constexpr int faAnyFile = 0x3F;

struct TSearchRec {
    std::int64_t Size = 0;
    int Attr = 0;
    std::string Name;
    int ExcludeAttr = 0;
    HANDLE FindHandle = nullptr;
    WIN32_FIND_DATAA FindData{};
};

// Entries whose attributes include hidden, system, volume-label or directory bits that the
// mask leaves out are passed over; every other entry is found. 0 on success, else a Windows
// error code (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_NO_MORE_FILES).
int FindFirst(const std::string& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

}  // namespace win
