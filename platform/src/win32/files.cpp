#include "platform/files.h"

#include <algorithm>
#include <string>

#include "platform/handles.h"
#include "system_calls.h"

namespace win {

BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes) {
    return ::CreateDirectoryA(path, static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes));
}
BOOL RemoveDirectoryA(LPCSTR path) { return ::RemoveDirectoryA(path); }
BOOL DeleteFileA(LPCSTR path) { return ::DeleteFileA(path); }
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists) {
    return ::CopyFileA(existingPath, newPath, failIfExists);
}
BOOL MoveFileA(LPCSTR existingPath, LPCSTR newPath) { return ::MoveFileA(existingPath, newPath); }
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    return ::MoveFileExA(existingPath, newPath, flags);
}
DWORD GetFileAttributesA(LPCSTR path) { return ::GetFileAttributesA(path); }
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) { return ::SetFileAttributesA(path, attributes); }
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) { return ::GetTempPathA(bufferLength, buffer); }
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    return ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
}
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) { return ::GetCurrentDirectoryA(bufferLength, buffer); }
BOOL SetCurrentDirectoryA(LPCSTR path) { return ::SetCurrentDirectoryA(path); }

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* securityAttributes, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    return ::CreateFileA(path, access, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), creation,
                         flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped) {
    ::DWORD done = 0;
    BOOL ok = ::ReadFile(file, buffer, toRead, &done, static_cast<LPOVERLAPPED>(overlapped));
    // The count is passed on after a failed read too, as 0 unless the system set it.
    sys::Store(read, done);
    return ok;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped) {
    ::DWORD done = 0;
    BOOL ok = ::WriteFile(file, buffer, toWrite, &done, static_cast<LPOVERLAPPED>(overlapped));
    sys::Store(written, done);
    return ok;
}

BOOL SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER position;
    BOOL ok = ::SetFilePointerEx(file, move, &position, method);
    // Nothing initialises position before the call, so it is copied only on success.
    if (ok && newPosition != nullptr) *newPosition = position.QuadPart;
    return ok;
}

BOOL GetFileSizeEx(HANDLE file, std::int64_t* size) {
    LARGE_INTEGER value;
    BOOL ok = ::GetFileSizeEx(file, &value);
    if (ok && size != nullptr) *size = value.QuadPart;
    return ok;
}

BOOL FlushFileBuffers(HANDLE file) { return ::FlushFileBuffers(file); }

// Replaces the file through a temporary file beside it, so that it is never seen half-written.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    const ::DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing target would
    // look read-only and could never be created.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The process and thread ids keep simultaneous writers of one path apart: "a.dat" written by
    // process 12, thread 34 goes through "a.dat.write-12-34".
    const std::string temporary = path + ".write-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(::GetCurrentThreadId());
    HANDLE h = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    // Writes at most 1 MiB at a time, so the size always fits a DWORD: 2.5 MiB goes out as 1, 1
    // and 0.5. Empty input skips the loop and yields an empty file.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ::DWORD chunk = static_cast<::DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        ::DWORD written = 0;
        // A write that succeeds with 0 bytes counts as failure, or the loop would never end.
        ok = ::WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ::DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    // Closes even after a failed write, and before the rename, because the handle shares no
    // access. An earlier error is kept over one from closing.
    if (!::CloseHandle(h) && ok) ok = false, error = ::GetLastError();
    if (ok && !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false, error = ::GetLastError();
    // The error was saved because deleting the temporary file can change the last error.
    if (!ok) {
        ::DeleteFileA(temporary.c_str());
        ::SetLastError(error);
    }
    return ok;
}

// The volume serial number and file index identify a file on one machine (Microsoft's
// documentation of BY_HANDLE_FILE_INFORMATION). A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS; FILE_READ_ATTRIBUTES with every sharing mode disturbs no one who
// has it open. Wine takes the index from the Unix inode, so two drive letters that lead to one
// Unix folder (D: and the host's root as Z:) name one file there too.
bool IsSameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, ::BY_HANDLE_FILE_INFORMATION* info) {
        HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(h, info) != 0;
        ::CloseHandle(h);
        return ok;
    };
    ::BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!identity(a, &first) || !identity(b, &second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace win
