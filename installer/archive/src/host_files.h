// The archive layer's own use of host files, one implementation per operating system
// (host_files.cpp, win32/host_files.cpp): opening the files it stores without following links,
// the archive under a temporary name, the identity of a file, and the file name libzip takes.
// Open files are C runtime descriptors on both, read and written with read/write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_retry.h"

namespace archive::detail {

// Which file a path or descriptor is (same volume and file number: the same file).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A host folder (as win::paths::ToHost writes it) with the separator that its paths below it
// start with: "/tmp/x/" on Linux, "C:\\x\\" on Windows; a root stays as it is.
std::string HostFolderPrefix(const std::string& hostFolder);

// The components of a relative host path. On Windows host names are GBK: a double-byte
// character whose second byte is 0x5C stays whole.
std::vector<std::string> SplitHostPath(const std::string& relative);

// Opens a file for reading; a symbolic link (reparse point) is not followed but refused.
// -1 on failure, with errno set and *error the Windows error (ERROR_SHARING_VIOLATION or
// ERROR_ACCESS_DENIED for a file that another program holds; see file_retry.h).
int OpenSourceFile(const std::string& hostPath, std::uint32_t* error);

// True when the host path names a folder.
bool IsHostFolder(const std::string& hostPath);

std::optional<FileIdentity> IdentityOf(const std::string& hostPath);
std::optional<FileIdentity> IdentityOf(int fd);

// The name libzip's zip_open takes for a host path.
std::string ZipLibraryName(const std::string& hostPath);

#ifdef _WIN32
// Moves `from` over `to` (MOVEFILE_REPLACE_EXISTING), retried while another program holds either
// (platform/file_retry.h); the system's error, ERROR_SUCCESS when it moved. Windows gives a held
// file ERROR_ACCESS_DENIED, on some systems and file systems ERROR_SHARING_VIOLATION; Wine,
// which checks the share modes of Windows processes in its server, gives ERROR_ACCESS_DENIED too.
std::uint32_t MoveReplacingWhileLocked(const std::string& from, const std::string& to, const std::string& what,
                                       const win::LockedFileLog& log);
#endif

// The archive under a temporary name beside its final one until Keep renames it into place;
// destroyed unkept, the temporary file is removed. Raise ArchiveError. Keep retries the rename
// while another program holds the new archive or the one it replaces (file_retry.h), each
// retry told to `log` under `what`.
class TemporaryArchive {
public:
    explicit TemporaryArchive(const std::string& finalPath);
    ~TemporaryArchive();
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;
    int fd() const { return fd_; }
    void Keep(const std::string& what, const win::LockedFileLog& log);

private:
    std::string final_;
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace archive::detail
