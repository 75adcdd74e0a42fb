// The class library's file routines, written over the file calls; the same on both backends.
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace win {

// The lookup fails for a missing path, so that counts as false here and in DirectoryExists; a
// caller cannot tell absent from wrong kind.
bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Grows the path one component at a time from the drive, so C:\a\b makes C:\a before C:\a\b.
bool ForceDirectories(const std::string& path) {
    std::optional<paths::WindowsPath> parsed = paths::Parse(path);
    if (!parsed) return SetLastError(ERROR_INVALID_NAME), false;
    paths::WindowsPath walk{parsed->drive, {}};
    for (const std::string& part : parsed->components) {
        walk.components.push_back(part);
        std::string p = paths::Format(walk);
        // ERROR_ALREADY_EXISTS is let through because the folder may appear between the test and
        // the call; the last line settles whether the full path is a folder.
        if (!DirectoryExists(p) && !CreateDirectoryA(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return DirectoryExists(paths::Format(walk));
}

// A successful read of zero bytes marks the end, so an empty file gives an empty string and
// nullopt means failure.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &n, nullptr)) && n > 0) bytes.append(buffer, n);
    // Saved before CloseHandle, which may set an error of its own.
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return SetLastError(error), std::nullopt;
    return bytes;
}

}  // namespace win
