// Files and folders by Windows path. Attributes READONLY, HIDDEN, SYSTEM and ARCHIVE live in
// the host file's "user.DOSATTRIB" extended attribute (text "0x<hex>"), as Wine and Samba
// keep them; a read-only file also loses its host write permission bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/handles.h"
#include "platform/win_types.h"

namespace win {

// Creates one folder; the parent must exist (ERROR_PATH_NOT_FOUND), an existing entry fails
// with ERROR_ALREADY_EXISTS. The security attributes are ignored.
BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);

// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise). A folder link is removed as a link;
// its target is untouched.
BOOL RemoveDirectoryA(LPCSTR path);

// Deletes a file or a link. A read-only file is refused with ERROR_ACCESS_DENIED (also for
// root); a folder gives ERROR_ACCESS_DENIED; a missing file ERROR_FILE_NOT_FOUND.
BOOL DeleteFileA(LPCSTR path);

// Copies a file with its attributes. failIfExists: an existing target fails with
// ERROR_FILE_EXISTS; otherwise it is replaced unless it is read-only (ERROR_ACCESS_DENIED).
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists);

// Renames or moves a file or folder; the target must not exist (ERROR_ALREADY_EXISTS). A file
// moves across host file systems by copy and delete; a folder only within one (ERROR_NOT_SAME_DEVICE).
BOOL MoveFileA(LPCSTR existingPath, LPCSTR newPath);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
// MoveFileA with flags: MOVEFILE_REPLACE_EXISTING replaces an existing file (not a folder).
// MOVEFILE_DELAY_UNTIL_REBOOT with a null newPath registers the file for deletion at the next
// restart (administrators only; not with MOVEFILE_COPY_ALLOWED): Windows adds the pair
// "\??\<path>", "" to HKLM\SYSTEM\CurrentControlSet\Control\Session Manager's REG_MULTI_SZ
// value PendingFileRenameOperations, and the stand-in does the same (it never restarts, so the
// value is only a record). Wine keeps the same value.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);

// Attributes of a file or folder, INVALID_FILE_ATTRIBUTES when missing. A file without any
// stored attribute reads as FILE_ATTRIBUTE_ARCHIVE, a folder as FILE_ATTRIBUTE_DIRECTORY; a
// folder link adds FILE_ATTRIBUTE_REPARSE_POINT.
DWORD GetFileAttributesA(LPCSTR path);

// Stores READONLY, HIDDEN, SYSTEM and ARCHIVE; NORMAL clears them. Other bits are ignored.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);

// The temporary folder with a trailing backslash: the TMP or TEMP environment value when it is a
// Windows path with a drive (as given, not created), else the user's Temp folder
// ("C:\Users\Administrator\AppData\Local\Temp\", created when missing).
// Returns its length; when the buffer is too small, the size needed including the NUL.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// The running program (module nullptr) as a Windows path. Returns the length copied; a buffer
// too small gets a truncated, NUL-terminated path and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The process's current folder as a Windows path (no trailing backslash except at a root).
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// --- Handles to open files (CreateFileA and friends) ---

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
// Opens a folder (for a handle that holds it); on Windows also the backup and restore
// privileges' way past the access list.
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Opens or creates a file. Writing to a read-only file fails with ERROR_ACCESS_DENIED; a new
// file gets the given attributes (FILE_ATTRIBUTE_NORMAL: archive). An existing folder opens
// (for reading, OPEN_EXISTING) only with FILE_FLAG_BACKUP_SEMANTICS, and otherwise fails with
// ERROR_ACCESS_DENIED, as on Windows. Of the sharing modes the stand-in enforces only the
// strictest: a file held with share mode 0 cannot be deleted by any process of the machine
// (DeleteFileA fails with ERROR_SHARING_VIOLATION) until its handle is closed.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* securityAttributes, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method);
BOOL GetFileSizeEx(HANDLE file, std::int64_t* size);
BOOL FlushFileBuffers(HANDLE file);

// --- Helpers above the calls (the class library's file routines) ---

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder (or a folder link)
// Creates a folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
// Whole-file read and write (write replaces the file through a temporary file beside it).
std::optional<std::string> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Whether two paths name one file or folder: the same volume and file index, which is how
// Windows tells files apart (two names of one folder, through another drive or a link, are one).
// False when either cannot be opened.
bool IsSameFile(const std::string& a, const std::string& b);

// The host file descriptor of an open file handle, for the libraries that stream host files
// (archives, the database server's files); -1 for anything else.
int HostDescriptor(HANDLE file);

}  // namespace win
