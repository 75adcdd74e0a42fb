// Shell file operations (SHFileOperationA): moving, copying, deleting and renaming files and
// folders named by lists of paths, each list a run of NUL-terminated paths ended by an empty one
// (a double NUL).
//
// The machine has no shell window, so nothing is ever shown (FOF_SILENT and FOF_NOERRORUI are
// what happens anyway). Every question the shell would ask - replace an existing file, merge a
// folder into an existing one, delete these items, delete a read-only file - is answered yes
// when FOF_NOCONFIRMATION is set and no otherwise: a declined replacement or merge passes the
// item over, a declined deletion deletes nothing; either sets fAnyOperationsAborted.
//
// Sources may hold '*' and '?' in their last component. Relative paths are taken from the
// current folder. The operation stops at the first failure and returns its Windows error code
// (or one of the DE_ codes below); what was done before stays done. It never reaches outside
// the paths it is given: folder links are moved or removed as links, never entered, and a
// drive root is never moved, renamed or deleted.
#pragma once

#include "platform/win_types.h"

namespace win {

using FILEOP_FLAGS = WORD;

// Operations.
constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;

// Flags.
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;   // pTo holds one destination per source
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;           // no progress dialog
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;   // "yes to all"
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;        // recycle bin (there is none: deletion is refused)
constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;        // wildcards match files only
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;   // create a missing destination folder without asking
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;        // no error dialog

// Results of the shell's own (besides Windows error codes).
constexpr int DE_SAMEFILE = 0x71;       // source and destination are the same item
constexpr int DE_MANYSRC1DEST = 0x72;   // several sources for a rename
constexpr int DE_DESTSUBTREE = 0x76;    // the destination lies inside the source folder
constexpr int DE_ROOTDIR = 0x7A;        // a drive root as source
constexpr int DE_INVALIDFILES = 0x7C;   // an empty or unusable path
constexpr DWORD ERROR_CANCELLED = 1223;

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom;                // double-NUL-terminated list
    LPCSTR pTo;                  // double-NUL-terminated list (unused by FO_DELETE)
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;  // out
    LPVOID hNameMappings;        // out, always null
    LPCSTR lpszProgressTitle;
};

// 0 when every item was handled (or passed over by a declined question), else the error code.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

}  // namespace win
