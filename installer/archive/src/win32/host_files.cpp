// Host files on Windows: the paths are the system's (ANSI); open files become C runtime
// descriptors so that the archive code reads and writes them as it does on Linux.
#include "../host_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "archive/archive_error.h"
#include "platform/gbk.h"

namespace archive::detail {

// "C:\\" is a drive's root.
std::string HostFolderPrefix(const std::string& hostFolder) {
    // "C:\out" becomes "C:\out\", while "C:\" already ends in its separator and is returned as it
    // is.
    return hostFolder.size() == 3 && hostFolder[1] == ':' ? hostFolder : hostFolder + '\\';
}

// Empty parts are dropped, so "a\\b/" gives "a" and "b", and an empty string gives no parts at
// all.
std::vector<std::string> SplitHostPath(const std::string& relative) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < relative.size();) {
        const std::size_t n = win::text::CharLength(relative, i);
        // The second byte of a GBK character can have the value of a backslash, so only a
        // character of one byte counts as a separator.
        if (n == 1 && (relative[i] == '\\' || relative[i] == '/')) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.append(relative, i, n);
        }
        i += n;
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

namespace {

// The volume's serial number and the file index together tell whether two paths or descriptors
// mean the same file, however the paths are spelled.
std::optional<FileIdentity> IdentityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Takes over the handle: the descriptor owns it on success, and it is closed here on failure, so
// callers never close it themselves.
int Descriptor(HANDLE h, int flags) {
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) ::CloseHandle(h);
    return fd;
}

}  // namespace

// The file is shared for reading and writing, so that only a program that holds it without
// sharing it for reading (a scanner's exclusive open) or writes it keeps it from being read:
// CreateFileA then fails with ERROR_SHARING_VIOLATION, as it does under Wine, whose server
// checks the share modes of all Windows processes.
int OpenSourceFile(const std::string& hostPath, std::uint32_t* error) {
    HANDLE h = ::CreateFileA(hostPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = ::GetLastError();
        errno = *error == ERROR_ACCESS_DENIED ? EACCES : *error == ERROR_SHARING_VIOLATION ? EBUSY : ENOENT;
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(h);
        *error = ERROR_CANT_RESOLVE_FILENAME;
        errno = ELOOP;
        return -1;
    }
    *error = ERROR_SUCCESS;
    return Descriptor(h, _O_RDONLY);
}

bool IsHostFolder(const std::string& hostPath) {
    const DWORD a = ::GetFileAttributesA(hostPath.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileIdentity> IdentityOf(const std::string& hostPath) {
    // Backup semantics are what allow a folder to be opened here. Links are followed, so a link
    // has the identity of its target.
    HANDLE h = ::CreateFileA(hostPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> id = IdentityOfHandle(h);
    ::CloseHandle(h);
    return id;
}

std::optional<FileIdentity> IdentityOf(int fd) {
    // The handle still belongs to the descriptor and must not be closed here.
    return IdentityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

// libzip takes UTF-8 file names on Windows.
std::string ZipLibraryName(const std::string& hostPath) { return win::text::GbkToUtf8(hostPath); }

TemporaryArchive::TemporaryArchive(const std::string& finalPath) : final_(finalPath) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        path_ = finalPath + ".part-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()) +
                "-" + std::to_string(attempt);
        // CREATE_NEW checks and creates in one step, so an existing file is never overwritten; a
        // taken name leads to the next attempt number.
        HANDLE h = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        fd_ = Descriptor(h, _O_WRONLY);
    }
    if (fd_ < 0) throw ArchiveError("cannot create the archive " + finalPath + ": error " + std::to_string(::GetLastError()));
}

std::uint32_t MoveReplacingWhileLocked(const std::string& from, const std::string& to, const std::string& what,
                                       const win::LockedFileLog& log) {
    return win::RetryWhileLocked(
        what,
        [&] { return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS : ::GetLastError(); },
        log);
}

TemporaryArchive::~TemporaryArchive() {
    if (fd_ >= 0) ::_close(fd_);
    // Until Keep has succeeded, any way out of the owner's scope removes the partial file.
    if (!kept_) ::DeleteFileA(path_.c_str());
}

void TemporaryArchive::Keep(const std::string& what, const win::LockedFileLog& log) {
    int r = ::_close(fd_);
    fd_ = -1;
    if (r != 0) throw ArchiveError("cannot write the archive " + final_ + ": " + std::strerror(errno));
    // The new archive was written just before: a scanner may hold it (or the archive it
    // replaces) open without delete sharing, which fails the move until it lets go.
    const DWORD error = MoveReplacingWhileLocked(path_, final_, what, log);
    if (error != ERROR_SUCCESS)
        throw ArchiveError("cannot write the archive " + final_ + ": error " + std::to_string(error));
    kept_ = true;
}

}  // namespace archive::detail
