#include "host_errors.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_retry.h"

namespace win {

DWORD ErrorFromHostErrno(int error) { return detail::ErrorFromErrno(error); }

}  // namespace win

namespace win::detail {

namespace {

// Codes the stand-in needs only here.
constexpr DWORD kTooManyOpenFiles = 4;      // ERROR_TOO_MANY_OPEN_FILES
constexpr DWORD kFileTooLarge = 223;        // ERROR_FILE_TOO_LARGE
constexpr DWORD kIoDevice = 1117;           // ERROR_IO_DEVICE
constexpr DWORD kCannotResolveName = 1921;  // ERROR_CANT_RESOLVE_FILENAME

}  // namespace

DWORD ErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: {
            if (hostPath.empty()) return ERROR_FILE_NOT_FOUND;
            std::size_t slash = hostPath.find_last_of('/');
            std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
            struct stat st {};
            return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                             : ERROR_PATH_NOT_FOUND;
        }
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        // Never taken for a file that another program holds (file_retry.h): a link loop or a
        // link refused by O_NOFOLLOW, no descriptors left, a file too large, a failing disk.
        case ELOOP: return kCannotResolveName;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        case EFBIG: return kFileTooLarge;
        case EIO: return kIoDevice;
        default: return ERROR_ACCESS_DENIED;
    }
}

BOOL FailWithErrno(int error, const std::string& hostPath) {
    SetLastError(ErrorFromErrno(error, hostPath));
    return FALSE;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

long ReadDosAttributes(const std::string& hostPath) {
    char value[64];
    // One byte is held back for the terminator written below. A value longer than 63 bytes makes
    // the call fail and so counts as none stored.
    ssize_t n = ::getxattr(hostPath.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (n <= 0) return -1;
    value[n] = '\0';
    // Text form "0x21"; binary forms written by other programs are not ours to read.
    char* end = nullptr;
    unsigned long bits = std::strtoul(value, &end, 0);
    if (end == value) return -1;
    // Bits outside the mask are dropped: "0x31" carries the folder bit 0x10 and comes back as
    // 0x21, read-only plus archive.
    return static_cast<long>(bits & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE));
}

DWORD HostAttributes(const std::string& hostPath) {
    struct stat lst {};
    // lstat looks at the link itself, so a link whose target is gone still has attributes.
    if (::lstat(hostPath.c_str(), &lst) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISLNK(lst.st_mode)) {
        // A link is reported as a reparse point; a link to a folder also as a folder, so that
        // tree walks see it and remove the link instead of entering it.
        struct stat st {};
        DWORD attributes = FILE_ATTRIBUTE_REPARSE_POINT;
        if (::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        else attributes |= FILE_ATTRIBUTE_ARCHIVE;
        return attributes;
    }
    long stored = ReadDosAttributes(hostPath);
    DWORD attributes = 0;
    if (S_ISDIR(lst.st_mode)) {
        attributes = FILE_ATTRIBUTE_DIRECTORY;
        // The test keeps -1 out: cast to DWORD it would set every bit.
        if (stored > 0) attributes |= static_cast<DWORD>(stored);
        return attributes;
    }
    // A stored 0 is a real answer, "no attributes", and differs from -1, which falls back to
    // ARCHIVE.
    attributes = stored >= 0 ? static_cast<DWORD>(stored) : FILE_ATTRIBUTE_ARCHIVE;
    // A file without any write permission is read-only for Windows programs too.
    if ((lst.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands alone by definition, so it is set only when no other bit is.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

}  // namespace win::detail
