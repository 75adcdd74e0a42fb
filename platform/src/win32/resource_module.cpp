// Resources are the system's: the executable's resource section, mapped with the image. A large
// resource is copied out of the mapped image in chunks; nothing copies it whole into memory.
#include <string>

#include "platform/files.h"
#include "platform/resources.h"
#include "system_calls.h"

namespace win {

// Resource handles and the pointers locked from them point into the module, so they are valid
// until FreeLibrary unloads it.
HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags) { return ::LoadLibraryExA(path, file, flags); }
BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(static_cast<::HMODULE>(module)); }

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    return ::FindResourceA(static_cast<::HMODULE>(module), name, type);
}
// Type comes before name here, the reverse of FindResourceA.
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    return ::FindResourceExA(static_cast<::HMODULE>(module), type, name, language);
}
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    return ::LoadResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
}
LPVOID LockResource(HGLOBAL data) { return ::LockResource(data); }
DWORD SizeofResource(HMODULE module, HRSRC resource) {
    return ::SizeofResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
}
BOOL FreeResource(HGLOBAL data) { return ::FreeResource(data); }

// Leaves either the complete resource in the file or no file. CREATE_ALWAYS empties an existing
// file at once, so a copy that fails later does not bring the old content back. The share mode of
// 0 keeps others from opening the file meanwhile.
BOOL CopyResourceToFile(HMODULE module, HRSRC resource, LPCSTR windowsPath) {
    HGLOBAL loaded = ::LoadResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
    // The lock yields a pointer into the mapped image; there is nothing to unlock or free
    // afterwards.
    const char* data = loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (data == nullptr) return FALSE;
    const ::DWORD size = ::SizeofResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
    HANDLE out = ::CreateFileA(windowsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return FALSE;
    constexpr ::DWORD kChunk = 1u << 20;
    bool ok = true;
    for (::DWORD done = 0; ok && done < size;) {
        ::DWORD written = 0;
        // The last chunk is whatever remains: 2,621,440 bytes go out as 1,048,576, 1,048,576 and
        // 524,288. An empty resource skips the loop and gives an empty file.
        const ::DWORD chunk = size - done < kChunk ? size - done : kChunk;
        // A write that succeeds but takes fewer bytes than asked also ends the loop as a failure.
        ok = ::WriteFile(out, data + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    ::DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    // Closing can fail too, and then the copy counts as failed. The write's error was read before
    // this call and is kept if there was one.
    if (!::CloseHandle(out) && ok) ok = false, error = ::GetLastError();
    // The file is deleted after the handle is closed, since the open handle shares nothing. The
    // error is set last because the deletion may change it; a short write that left no code is
    // reported as ERROR_WRITE_FAULT.
    if (!ok) {
        ::DeleteFileA(windowsPath);
        ::SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
        return FALSE;
    }
    return TRUE;
}

BOOL ResourceMatchesFile(HMODULE module, HRSRC resource, HANDLE file) {
    HGLOBAL loaded = ::LoadResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
    const char* data = loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (data == nullptr) return FALSE;
    const ::DWORD size = ::SizeofResource(static_cast<::HMODULE>(module), static_cast<::HRSRC>(resource));
    ::LARGE_INTEGER fileSize{};
    ::DWORD error = ERROR_SUCCESS;
    if (!::SetFilePointerEx(file, ::LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::GetFileSizeEx(file, &fileSize))
        error = ::GetLastError();
    else if (fileSize.QuadPart != static_cast<::LONGLONG>(size)) error = ERROR_INVALID_DATA;
    constexpr ::DWORD kChunk = 1u << 20;
    std::string found;
    for (::DWORD done = 0; error == ERROR_SUCCESS && done < size;) {
        const ::DWORD chunk = size - done < kChunk ? size - done : kChunk;
        found.resize(chunk);
        ::DWORD read = 0;
        if (!::ReadFile(file, found.data(), chunk, &read, nullptr)) error = ::GetLastError();
        else if (read != chunk || found.compare(0, chunk, data + done, chunk) != 0) error = ERROR_INVALID_DATA;
        done += chunk;
    }
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

}  // namespace win
