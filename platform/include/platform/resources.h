// Resources of executables, addressed by type, name and language.
//
// An executable carries its resources in a section appended to the file (the record layout of
// a compiled .res file, followed by a small trailer; see resource_section.h). A module opened
// here reads only the record headers; the data is read when a resource is loaded or copied.
// A plain .res file (as a resource compiler writes it) opens as a module too.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace win {

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

// Integer resource ids travel as pointers below 0x10000.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }

inline const LPCSTR RT_RCDATA = MAKEINTRESOURCEA(10);
inline const LPCSTR RT_VERSION = MAKEINTRESOURCEA(16);
inline const LPCSTR RT_MANIFEST = MAKEINTRESOURCEA(24);

// Language ids.
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD SUBLANG_CHINESE_SIMPLIFIED = 0x02;
constexpr WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(WORD lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(WORD lang) { return static_cast<WORD>(lang >> 10); }

// The stand-in machine is a Simplified Chinese (PRC) Windows: user, system and thread language.
constexpr WORD kMachineLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 0x0804

// Opens a file for its resources only. The flags must ask for a data file
// (LOAD_LIBRARY_AS_DATAFILE, _EXCLUSIVE or LOAD_LIBRARY_AS_IMAGE_RESOURCE; else
// ERROR_NOT_SUPPORTED); `file` must be null (ERROR_INVALID_PARAMETER). A missing file gives
// ERROR_MOD_NOT_FOUND, a folder ERROR_ACCESS_DENIED, a damaged resource section
// ERROR_BAD_FORMAT. A file without resources opens; its look-ups fail with
// ERROR_RESOURCE_DATA_NOT_FOUND.
HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags);

// Closes a module opened by LoadLibraryExA; pointers of its loaded resources die with it.
// The running executable's module (null) is never closed. FALSE/ERROR_INVALID_HANDLE otherwise.
BOOL FreeLibrary(HMODULE module);

// Finds a resource; module null is the running executable. Name and type are integer ids
// (MAKEINTRESOURCEA), "#123" strings (the id 123) or names, matched without regard to case.
// Language: the neutral language, then the machine's, then English, then the first one found.
// Errors: ERROR_RESOURCE_DATA_NOT_FOUND (no resources), ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_BAD_FORMAT (damaged section).
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);

// As FindResourceA with a language: the language, its primary language with neutral
// sublanguage, then the neutral language (ERROR_RESOURCE_LANG_NOT_FOUND when none is there).
// Language 0 (neutral) searches as FindResourceA does.
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);

// Reads the resource's data into memory owned by the module (kept until FreeLibrary; a second
// call gives the same memory). Null with ERROR_NOT_ENOUGH_MEMORY when it does not fit in
// memory; use CopyResourceToFile for large resources.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);

// The data pointer of a loaded resource (null for null).
LPVOID LockResource(HGLOBAL data);

// The resource's size in bytes; 0 with ERROR_INVALID_HANDLE for a handle of another module.
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Obsolete on Windows, kept for callers written for it: does nothing and returns FALSE.
BOOL FreeResource(HGLOBAL data);

// Writes the resource's data to a file (replaced when it exists) in chunks, so a large
// resource never sits in memory whole. On failure (ERROR_ACCESS_DENIED, ERROR_DISK_FULL,
// ERROR_PATH_NOT_FOUND, ...) no partial file is left behind.
BOOL CopyResourceToFile(HMODULE module, HRSRC resource, LPCSTR windowsPath);

// TRUE when the open file (a handle with read access, read from its start) holds exactly the
// resource's data (same size, same bytes), read in chunks as CopyResourceToFile writes them.
// FALSE otherwise, with ERROR_INVALID_DATA for a file that differs and the error of the failed
// call for one that cannot be read. The caller keeps the handle: a file opened without write
// or delete sharing stays what was compared for as long as the handle is open.
BOOL ResourceMatchesFile(HMODULE module, HRSRC resource, HANDLE file);

}  // namespace win
