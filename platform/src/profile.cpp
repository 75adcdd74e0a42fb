#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "host_errors.h"
#include "profile_document.h"

namespace win {

namespace {

using profile::Document;

// The attribute store of the files layer; a rewritten INI file keeps its attributes.
constexpr const char* kAttributeName = "user.DOSATTRIB";

using detail::ErrorFromErrno;

struct HostFile {
    std::string path;  // host path of the file (the target when the name is a link)
    bool exists = false;
    struct stat status {};
    std::string content;
};

// A file name without any folder names a file in the Windows folder, never in the current
// folder: the calls resolve it there whatever the process's current folder is.
// (A second byte of a double-byte character may be 0x5C and is no separator.)
std::string ProfilePath(std::string_view fileName) {
    for (std::size_t i = 0; i < fileName.size(); i += text::CharLength(fileName, i)) {
        if (fileName[i] == '\\' || fileName[i] == '/') return std::string(fileName);
    }
    return "C:\\Windows\\" + std::string(fileName);
}

// Reads the whole file. Nothing with the last error set when the name cannot be resolved or
// the file exists but cannot be read; a missing file is not an error.
std::optional<HostFile> Load(LPCSTR fileName) {
    std::optional<std::string> host = paths::ToHost(ProfilePath(fileName));
    if (!host) return std::nullopt;
    HostFile file;
    file.path = *host;
    // Rewriting through a link must replace the file it points to, not the link.
    if (char* real = ::realpath(host->c_str(), nullptr)) {
        file.path = real;
        std::free(real);
    }
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return file;
        SetLastError(ErrorFromErrno(errno, file.path));
        return std::nullopt;
    }
    bool ok = ::fstat(fd, &file.status) == 0 && !S_ISDIR(file.status.st_mode);
    char chunk[65536];
    while (ok) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        file.content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    file.exists = true;
    return file;
}

std::string ParentOf(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces the file with new content through a temporary file beside it and a rename, so
// that a reader, or a crash, sees either the old file or the new one, never a part. Returns
// ERROR_SUCCESS or the error; on failure the old file is untouched and no temporary remains.
DWORD Replace(const HostFile& file, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    std::string folder = ParentOf(file.path);
    std::string base = file.path.substr(file.path.find_last_of('/') + 1);
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               std::to_string(random()) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return ErrorFromErrno(errno, temp);
    }
    if (fd < 0) return ERROR_ACCESS_DENIED;

    bool ok = true;
    if (file.exists) {
        ok = ::fchmod(fd, file.status.st_mode & 07777) == 0;
        char attributes[64];
        ssize_t n = ::getxattr(file.path.c_str(), kAttributeName, attributes, sizeof attributes);
        if (ok && n > 0) ok = ::fsetxattr(fd, kAttributeName, attributes, static_cast<std::size_t>(n), 0) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), file.path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return ErrorFromErrno(error, file.path);
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ERROR_SUCCESS;
}

// Text up to its first NUL: what a caller of the ANSI call can see of it.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Length of the longest prefix of s that fits in `limit` bytes without splitting a
// double-byte character.
std::size_t FittingPrefix(std::string_view s, std::size_t limit) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = text::CharLength(s, i);
        if (i + len > limit) break;
        i += len;
    }
    return i;
}

DWORD CopyValue(std::string_view value, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    value = UpToNul(value);
    std::size_t n = FittingPrefix(value, size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    SetLastError(n < value.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
    return static_cast<DWORD>(n);
}

// Names, each NUL-terminated, the list ended by a second NUL. A list that does not fit is cut
// to size - 2 bytes followed by two NULs, and size - 2 is returned.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::string list;
    for (const std::string& name : names) {
        std::string_view visible = UpToNul(name);
        if (visible.empty()) continue;
        list.append(visible);
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size >= 2) buffer[1] = '\0';
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    std::size_t limit = size - 2;
    std::memcpy(buffer, list.data(), limit);
    // The cut name must not end in half a double-byte character.
    std::size_t nameStart = std::string_view(list.data(), limit).find_last_of('\0');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    std::size_t keep = FittingPrefix(std::string_view(list).substr(nameStart), limit - nameStart);
    std::memset(buffer + nameStart + keep, 0, size - nameStart - keep);
    SetLastError(ERROR_MORE_DATA);
    return static_cast<DWORD>(limit);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names and values that would not read back as written: a line break would add lines of its
// own (an injected key or section), '=' would end a key early, ']' a section name early.
bool IsWritable(LPCSTR section, LPCSTR key, LPCSTR value) {
    std::string_view s = section;
    if (HasLineBreak(s) || profile::Trim(s).find(']') != std::string_view::npos) return false;
    if (key != nullptr) {
        std::string_view k = profile::Trim(key);
        // A key starting with ';' is written as Windows writes it; it then reads as a comment.
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k[0] == '[') return false;
    }
    return value == nullptr || !HasLineBreak(value);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    std::optional<Document> document;
    bool unreadable = false;
    if (fileName != nullptr) {
        std::optional<HostFile> file = Load(fileName);
        unreadable = !file;
        if (file && file->exists) document.emplace(file->content);
    }
    if (section == nullptr || key == nullptr) {
        if (!document) {
            // No file, no list: Windows gives a single NUL (not the list's two) and error 2.
            if (buffer != nullptr && size > 0) buffer[0] = '\0';
            if (!unreadable) SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        return CopyList(section == nullptr ? document->SectionNames() : document->KeyNames(section), buffer, size);
    }

    std::optional<std::string> value;
    if (document) value = document->Value(section, key);
    if (!value) {
        // Windows drops trailing blanks of the default.
        std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
        while (!fallback.empty() && profile::IsBlank(fallback.back())) fallback.remove_suffix(1);
        DWORD n = CopyValue(fallback, buffer, size);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return n;
    }
    std::string_view v = *value;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return CopyValue(v, buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr && key == nullptr && value == nullptr) {
        // Windows' request to flush its cache (nothing is cached here); documented to return 0.
        return FALSE;
    }
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (section == nullptr) {
        // No section to write into: Windows reports it as the file not found, and writes nothing.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!IsWritable(section, key, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<HostFile> file = Load(fileName);
    if (!file) return FALSE;
    struct stat folder {};
    if (::stat(ParentOf(file->path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    bool deleting = key == nullptr || value == nullptr;
    if (!file->exists && deleting) return TRUE;  // nothing to delete, and no file to create
    // The rename would replace a read-only file without noticing its attribute.
    if (file->exists && (detail::HostAttributes(file->path) & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }

    Document document(file->content);
    bool changed = key == nullptr     ? document.DeleteSection(section)
                   : value == nullptr ? document.DeleteKey(section, key)
                                      : document.Set(section, key, value);
    if (!changed && file->exists) return TRUE;
    DWORD error = Replace(*file, document.Content());
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
