#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host_errors.h"
#include "move_at_restart.h"
#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/paths.h"

namespace win {

using detail::Fail;
using detail::FailWithErrno;

namespace {

// The bits kept in the user.DOSATTRIB extended attribute; others, such as the directory bit, are
// masked off before writing.
constexpr DWORD kStoredBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Refuses null and empty paths with ERROR_PATH_NOT_FOUND, so a caller only tests the result and
// returns its own failure value.
std::optional<std::string> Host(LPCSTR path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return paths::ToHost(path);
}

// False for a missing file, so callers may ask before creating one, and false for a folder
// whatever its bits.
bool IsReadOnlyFile(const std::string& host) {
    DWORD a = detail::HostAttributes(host);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0 && (a & FILE_ATTRIBUTE_READONLY);
}

// Stores the bits as hexadecimal text: read-only (1) with hidden (2) becomes "0x3". On false,
// errno holds the reason.
bool WriteDosAttributes(const std::string& host, DWORD bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits & kStoredBits));
    return ::setxattr(host.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0) == 0;
}

// Copies the bytes of one open file into another.
bool CopyBytes(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        // A signal interrupted the call before any data arrived, so it is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // write may take fewer bytes than offered; the rest of the block goes out from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return false;
            done += w;
        }
    }
}

// Copies a host file to a temporary file beside the target and renames it into place, so the
// target is never seen half-written.
bool CopyHostFile(const std::string& from, const std::string& to, int* error) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return *error = errno, false;
    struct stat st {};
    ::fstat(in, &st);
    // In the target's own folder, because rename cannot cross file systems. mkstemp replaces the
    // X's and creates the file under a name not yet in use.
    std::string tmp = to + ".copy-XXXXXX";
    int out = ::mkstemp(tmp.data());
    if (out < 0) {
        *error = errno;
        ::close(in);
        return false;
    }
    bool ok = CopyBytes(in, out);
    // Taken at once, since the calls below may overwrite errno.
    if (!ok) *error = errno;
    ::fchmod(out, st.st_mode & 07777);
    // Set after the data, because writing would move the modification time on.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    char attr[64];
    // The attribute text is carried over unchanged; a source without it gives a negative n and the
    // copy gets none.
    ssize_t n = ::fgetxattr(in, "user.DOSATTRIB", attr, sizeof attr);
    if (n > 0) ::fsetxattr(out, "user.DOSATTRIB", attr, static_cast<std::size_t>(n), 0);
    // close can report a delayed write error, which fails the copy; an earlier error is kept in
    // preference.
    if (::close(out) != 0 && ok) ok = false, *error = errno;
    ::close(in);
    if (ok && ::rename(tmp.c_str(), to.c_str()) != 0) ok = false, *error = errno;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// The object behind a file HANDLE. It owns the descriptor, so deleting the object closes the file;
// -1 means there is none.
struct FileHandle : HandleObject {
    int fd = -1;
    ~FileHandle() override {
        if (fd >= 0) ::close(fd);
    }
};

// The cast gives null for a handle of another kind, such as a search handle, which the callers
// turn into ERROR_INVALID_HANDLE or -1.
FileHandle* AsFile(HANDLE h) { return dynamic_cast<FileHandle*>(FromHandle(h)); }

}  // namespace

// Deletes the object through its virtual destructor, so whatever the handle owns is released with
// it. The handle must not be used afterwards.
BOOL CloseHandle(HANDLE handle) {
    HandleObject* object = FromHandle(handle);
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
    delete object;
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    auto host = Host(path);
    if (!host) return FALSE;
    // ENOENT from mkdir means that a parent folder is missing; it is passed on as ENOTDIR, an
    // error about the path and not about a file.
    if (::mkdir(host->c_str(), 0777) != 0) return FailWithErrno(errno == ENOENT ? ENOTDIR : errno, *host);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    auto host = Host(path);
    if (!host) return FALSE;
    struct stat lst {};
    // lstat looks at the entry itself, so a link is seen as a link.
    if (::lstat(host->c_str(), &lst) != 0) return FailWithErrno(errno, *host);
    if (S_ISLNK(lst.st_mode)) {
        // stat follows the link: only one that leads to a folder may go here, and a dangling link
        // gives ERROR_DIRECTORY.
        struct stat st {};
        if (::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
        // A folder link goes as a link; what it points to is not touched.
        return ::unlink(host->c_str()) == 0 ? TRUE : FailWithErrno(errno, *host);
    }
    if (!S_ISDIR(lst.st_mode)) return Fail(ERROR_DIRECTORY);
    // POSIX allows either EEXIST or ENOTEMPTY for a folder that still has entries; both are
    // reported as one.
    if (::rmdir(host->c_str()) != 0) return FailWithErrno(errno == EEXIST ? ENOTEMPTY : errno, *host);
    return TRUE;
}

namespace {

// True when a handle opened with share mode 0 holds the file (CreateFileA), in this process or
// another one of the machine.
bool HeldWithoutSharing(const std::string& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

BOOL DeleteFileA(LPCSTR path) {
    auto host = Host(path);
    if (!host) return FALSE;
    struct stat lst {};
    if (::lstat(host->c_str(), &lst) != 0) return FailWithErrno(errno, *host);
    if (S_ISDIR(lst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Root may unlink anything; Windows refuses read-only files to every account.
    if (!S_ISLNK(lst.st_mode) && IsReadOnlyFile(*host)) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(lst.st_mode) && HeldWithoutSharing(*host)) return Fail(ERROR_SHARING_VIOLATION);
    if (::unlink(host->c_str()) != 0) return FailWithErrno(errno, *host);
    return TRUE;
}

BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists) {
    auto from = Host(existingPath);
    if (!from) return FALSE;
    auto to = Host(newPath);
    if (!to) return FALSE;
    struct stat st {};
    if (::stat(from->c_str(), &st) != 0) return FailWithErrno(errno, *from);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    struct stat target {};
    // An existing target is judged before anything is written. A failed stat means there is
    // nothing to replace, and the copy goes ahead.
    if (::stat(to->c_str(), &target) == 0) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (S_ISDIR(target.st_mode) || IsReadOnlyFile(*to)) return Fail(ERROR_ACCESS_DENIED);
        // Equal device and inode numbers mean both paths reach one file, perhaps through a link,
        // and a file is not copied onto itself.
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    }
    int error = 0;
    if (!CopyHostFile(*from, *to, &error)) return FailWithErrno(error, *to);
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return detail::RecordMoveAtRestart(existingPath, newPath, flags);
    auto from = Host(existingPath);
    if (!from) return FALSE;
    auto to = Host(newPath);
    if (!to) return FALSE;
    struct stat src {};
    if (::lstat(from->c_str(), &src) != 0) return FailWithErrno(errno, *from);
    struct stat dst {};
    if (::lstat(to->c_str(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            // Same entry under another spelling: a change of letter case only.
            auto parent = paths::ToHost(paths::ParentOf(newPath));
            if (!parent) return FALSE;
            std::string renamed = *parent + "/" + text::GbkToUtf8(paths::NameOf(newPath));
            return ::rename(from->c_str(), renamed.c_str()) == 0 ? TRUE : FailWithErrno(errno, renamed);
        }
        if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode))
            return Fail(ERROR_ALREADY_EXISTS);
        if (IsReadOnlyFile(*to)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (::rename(from->c_str(), to->c_str()) == 0) return TRUE;
    if (errno != EXDEV) return FailWithErrno(errno, *to);
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
    int error = 0;
    if (!CopyHostFile(*from, *to, &error)) return FailWithErrno(error, *to);
    if (::unlink(from->c_str()) != 0) return FailWithErrno(errno, *from);
    return TRUE;
}

// Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, unless it is the same
// entry under another spelling.
BOOL MoveFileA(LPCSTR existingPath, LPCSTR newPath) { return MoveFileExA(existingPath, newPath, MOVEFILE_COPY_ALLOWED); }

DWORD GetFileAttributesA(LPCSTR path) {
    auto host = Host(path);
    if (!host) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = detail::HostAttributes(*host);
    if (attributes == INVALID_FILE_ATTRIBUTES) detail::FailWithErrno(ENOENT, *host);
    return attributes;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    auto host = Host(path);
    if (!host) return FALSE;
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0) return FailWithErrno(errno, *host);
    if (S_ISLNK(st.st_mode)) return TRUE;  // links carry no attributes of their own
    // FILE_ATTRIBUTE_NORMAL alone clears the stored bits; combined with others it is masked off.
    DWORD bits = (attributes == FILE_ATTRIBUTE_NORMAL) ? 0 : (attributes & kStoredBits);
    if (!WriteDosAttributes(*host, bits)) {
        // Without extended attributes only the read-only bit can be kept (in the mode bits).
        if (bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return FailWithErrno(errno, *host);
    }
    // Folders keep their mode, since taking away write permission there would stop entries from
    // being created or removed.
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        // The read-only bit is mirrored in the mode. Setting it removes every write permission, so
        // 0664 becomes 0444; clearing it returns only the owner's, so 0444 becomes 0644.
        mode = (bits & FILE_ATTRIBUTE_READONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
        if (mode != (st.st_mode & 07777) && ::chmod(host->c_str(), mode) != 0) return FailWithErrno(errno, *host);
    }
    return TRUE;
}

namespace {
DWORD CopyOut(const std::string& value, DWORD bufferLength, LPSTR buffer) {
    if (buffer == nullptr || bufferLength <= value.size()) return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}

// A TMP or TEMP value counts only when it is a Windows path with a drive ("C:\\..."): the host's
// own variables of those names hold host paths, which are not the machine's temporary folder.
std::optional<std::string> TempFolderFromEnvironment() {
    for (const char* name : {"TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value == nullptr) continue;
        std::string text = value;
        if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == '\\')
            return text;
    }
    return std::nullopt;
}
}  // namespace

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    // As on Windows: TMP, then TEMP, then the user's own Temp folder (created when missing).
    std::string temp;
    if (std::optional<std::string> fromEnvironment = TempFolderFromEnvironment()) {
        temp = *fromEnvironment;
    } else {
        temp = machine::UserProfilePath() + "\\AppData\\Local\\Temp\\";
        ForceDirectories(temp);
    }
    // Steps from the front to the start of the last character, because the second byte of a GBK
    // character may have the value of a backslash. Looking at the final byte alone could take such
    // a character for a separator.
    std::size_t last = 0;
    for (std::size_t i = 0; i < temp.size(); i += text::CharLength(temp, i)) last = i;
    if (temp[last] != '\\' || text::CharLength(temp, last) != 1) temp += '\\';
    return CopyOut(temp, bufferLength, buffer);
}

// Answers for the running program only, which is what a null module means.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    exe[n] = '\0';
    std::string path = paths::FromHost(exe);
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(paths::FromHost(cwd), bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    auto host = Host(path);
    if (!host) return FALSE;
    if (::chdir(host->c_str()) != 0) return FailWithErrno(errno == ENOENT ? ENOTDIR : errno, *host);
    return TRUE;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void*, DWORD creation, DWORD flagsAndAttributes, HANDLE) {
    auto host = Host(path);
    if (!host) return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    bool write = access & GENERIC_WRITE;
    flags |= (write && (access & GENERIC_READ)) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    struct stat st {};
    bool exists = ::stat(host->c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || write || creation != OPEN_EXISTING) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        const int folder = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            FailWithErrno(errno, *host);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        auto* handle = new FileHandle;
        handle->fd = folder;
        return handle;
    }
    switch (creation) {
        case CREATE_NEW:
            if (exists) return SetLastError(ERROR_FILE_EXISTS), INVALID_HANDLE_VALUE;
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    }
    if (exists && (write || creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && IsReadOnlyFile(*host))
        return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    if ((flags & O_CREAT) && !(flags & (O_WRONLY | O_RDWR))) flags = (flags & ~O_RDONLY) | O_RDWR;
    int fd = ::open(host->c_str(), flags, 0666);
    if (fd < 0) {
        FailWithErrno(errno, *host);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        DWORD bits = flagsAndAttributes & kStoredBits;
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits ? bits : FILE_ATTRIBUTE_ARCHIVE));
        ::fsetxattr(fd, "user.DOSATTRIB", text, std::strlen(text), 0);
    }
    // Windows reports ERROR_ALREADY_EXISTS after opening an existing file with these modes.
    SetLastError((exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                    : ERROR_SUCCESS);
    // The hold of a file shared with nobody: a shared lock of the open file, which DeleteFileA
    // of any process tests (HeldWithoutSharing). It goes with the handle's descriptor.
    if (shareMode == 0) ::flock(fd, LOCK_SH | LOCK_NB);
    auto* handle = new FileHandle;
    handle->fd = fd;
    return handle;
}

// Makes one successful read, so fewer bytes than asked for may come back. Success with zero bytes
// marks the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void*) {
    FileHandle* f = AsFile(file);
    if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
    ssize_t n;
    do n = ::read(f->fd, buffer, toRead);
    while (n < 0 && errno == EINTR);
    if (n < 0) return FailWithErrno(errno);
    if (read) *read = static_cast<DWORD>(n);
    return TRUE;
}

// Unlike ReadFile, goes on until everything is written or an error comes; after an error *written
// holds the bytes that went out before it.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void*) {
    FileHandle* f = AsFile(file);
    if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(f->fd, p + done, toWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (written) *written = done;
            return FailWithErrno(errno);
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) {
    FileHandle* f = AsFile(file);
    if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
    off_t pos = ::lseek(f->fd, distance, whence);
    if (pos < 0) return Fail(ERROR_NEGATIVE_SEEK);
    if (newPosition) *newPosition = pos;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, std::int64_t* size) {
    FileHandle* f = AsFile(file);
    if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return FailWithErrno(errno);
    *size = st.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    FileHandle* f = AsFile(file);
    if (f == nullptr) return Fail(ERROR_INVALID_HANDLE);
    return ::fsync(f->fd) == 0 ? TRUE : FailWithErrno(errno);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    const std::optional<std::string> hostA = Host(a.c_str());
    const std::optional<std::string> hostB = Host(b.c_str());
    struct stat first {}, second {};
    if (!hostA || !hostB || ::stat(hostA->c_str(), &first) != 0 || ::stat(hostB->c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Lends the descriptor without giving it up: the handle still closes it, so the caller must not,
// and it is valid only while the handle is open.
int HostDescriptor(HANDLE file) {
    FileHandle* f = AsFile(file);
    return f ? f->fd : -1;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    auto host = Host(path.c_str());
    if (!host) return false;
    // rename needs permission on the folder, not on the file it replaces, so the read-only bit has
    // to be tested here.
    if (IsReadOnlyFile(*host)) return SetLastError(ERROR_ACCESS_DENIED), false;
    std::string tmp = *host + ".write-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return FailWithErrno(errno == ENOENT ? ENOTDIR : errno, *host), false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // Taken before the calls below can change errno.
    int error = ok ? 0 : errno;
    // mkstemp creates the file for its owner alone, so the mode of the file being replaced is
    // carried over; a new file gets 0644.
    struct stat old {};
    ::fchmod(fd, ::stat(host->c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(tmp.c_str(), host->c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        FailWithErrno(error, *host);
    }
    return ok;
}

}  // namespace win
