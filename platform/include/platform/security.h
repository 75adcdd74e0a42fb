// The security calls of the programs: the DLL search order, folders that only some accounts
// may write, their owners, and the access list and owner read back. The Windows backend makes
// the real calls. The stand-in has no accounts and no access checks, so it keeps what the calls
// asked for: each call appends one line to the machine root's "security.log"
// ("<call>|<Windows path or flags>|<SDDL>", the SDDL with the owner first where the call sets
// one: "O:BAD:P(A;OICI;FA;;;SY)..."), a private folder also loses its host group and other
// permissions, and GetFolderAccessText and GetOwnerText answer from that log. Access lists are
// given and read as SDDL text of the DACL ("D:P(A;OICI;FA;;;SY)..."), owners as "O:" and the
// SID's SDDL ("O:BA" for the Administrators group).
#pragma once

#include <string>

#include "platform/win_types.h"

namespace win {

// The DLL search order of this process, restricted to the system folder. First thing in each
// program, before anything loads a DLL by name: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
// where the system has it (Windows 8 on, Windows 7 with its update). Otherwise SetDllDirectoryA("")
// takes the current folder out of the search, but the program's own folder (Downloads, for a
// launcher) stays first in it; so every DLL that is loaded after this call comes from the system
// folder by full path, with its own imports searched there first: the delay-loaded system DLLs
// through the delay-load helper's notification hook, and kDllsLoadedByBareName loaded right here,
// so that the libraries' later loads by name get those modules. TRUE when the search call took
// effect. Tests force the second way with KANVIO_DLL_SEARCH_FALLBACK=1 in the environment: on the
// stand-in, and under Wine; Windows ignores the variable.
// The stand-in records "SetDefaultDllDirectories|<program>|LOAD_LIBRARY_SEARCH_SYSTEM32", or for
// the second way "SetDllDirectory|<program>|" and one "LoadLibraryEx|<full path>|LOAD_WITH_ALTERED_SEARCH_PATH"
// per DLL loaded ahead.
BOOL RestrictDllSearchToSystem();

// The DLLs that the libraries of the programs load by a bare name, where no hook of ours sees the
// load: FLTK's alpha blending (msimg32) and window frame (dwmapi) calls.
inline constexpr const char* kDllsLoadedByBareName[] = {"msimg32.dll", "dwmapi.dll"};

// The system folder (C:\Windows\System32 on the stand-in) without a trailing backslash.
// Returns its length, or the size needed (with the NUL) when the buffer is too small.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// The full path of a program of the system folder ("cmd.exe" -> "C:\Windows\System32\cmd.exe"):
// system programs are started by it, never by a bare name that the current folder could answer.
inline std::string SystemProgram(const std::string& fileName) {
    char folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return (length == 0 || length > MAX_PATH ? std::string("C:\\Windows\\System32") : std::string(folder, length)) +
           "\\" + fileName;
}

// Creates a new folder, owned by the Administrators group, that only SYSTEM and the
// Administrators can open (full control, inherited by what is made in it, nothing inherited
// from the parent; PrivateFolderAccessText): for the programs that run elevated, which are
// the only ones that use it. The same user's programs that run without elevation cannot open
// it. Fails with ERROR_ALREADY_EXISTS when any entry of that name exists, so a folder made
// beforehand by someone else is never taken over; ERROR_PATH_NOT_FOUND when the parent is
// missing.
BOOL CreatePrivateDirectoryA(LPCSTR path);

// Gives an existing folder the owner and the access list of CreatePrivateDirectoryA (inheritance
// from the parent cut), whoever made it before: for a private folder at a place that every user
// may make folders in (ProgramData), which may have been made there beforehand. What lies in it
// inherits the new entries in place of the old inherited ones; entries of its own stay. A link
// (reparse point) is refused with ERROR_INVALID_PARAMETER, a file with ERROR_FILE_NOT_FOUND;
// otherwise FALSE with GetLastError as ProtectServerFolderA.
BOOL ProtectPrivateFolderA(LPCSTR path);

// Makes the Administrators group the owner of an existing folder whose programs run as SYSTEM
// and gives it the access list of such a folder (ServerFolderAccessText): SYSTEM and
// Administrators full control, Users read and execute, inherited by everything in it,
// inheritance from the parent cut. Whoever made the folder before (any user may make folders
// at the root of a drive) then can no longer change its access list. Needs an elevated
// caller: the owner is set with the take-ownership and restore privileges enabled. FALSE with
// GetLastError (ERROR_FILE_NOT_FOUND for a missing folder, ERROR_NOT_SUPPORTED or
// ERROR_INVALID_FUNCTION where the file system keeps no security).
BOOL ProtectServerFolderA(LPCSTR path);

// Makes the Administrators group the owner of a file or folder inside a protected server folder
// and drops the access entries of its own (ResetAccessText), so that only what it inherits from
// the folder above applies. The entries below a folder are not changed by this call. A link
// (reparse point) is refused with ERROR_INVALID_PARAMETER: the system would apply the call to
// its target. FALSE with GetLastError as ProtectServerFolderA otherwise.
BOOL ResetToInheritedSecurityA(LPCSTR path);

// The folder's access list (DACL) as SDDL text, empty with GetLastError when it cannot be read.
// On the stand-in: the one the last of the calls above gave it, empty for any other folder.
std::string GetFolderAccessText(LPCSTR path);

// The owner of a file or folder as SDDL text ("O:BA"), empty with GetLastError when it cannot
// be read. On the stand-in: the one the last of the calls above gave it, empty for any other.
std::string GetOwnerText(LPCSTR path);

// The owner the calls above give.
inline std::string AdministratorsOwnerText() { return "O:BA"; }

// The access list ProtectServerFolderA gives. Users get read and execute (0x1200a9: read,
// list, attributes, traverse), nothing that writes.
inline std::string ServerFolderAccessText() { return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"; }

// The access list CreatePrivateDirectoryA gives.
inline std::string PrivateFolderAccessText() { return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"; }

// The access list ResetToInheritedSecurityA leaves of an entry's own: none, not protected, so
// the inherited entries alone apply.
inline std::string ResetAccessText() { return "D:AI"; }

}  // namespace win
