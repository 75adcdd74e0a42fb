#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/archive_error.h"
#include "platform/win_types.h"

namespace archive::detail {

std::string HostFolderPrefix(const std::string& hostFolder) { return hostFolder == "/" ? hostFolder : hostFolder + '/'; }

// Empty parts are dropped, so "a//b/" gives "a" and "b", and an empty path gives nothing.
std::vector<std::string> SplitHostPath(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= relative.size()) {
        std::size_t j = relative.find('/', i);
        if (j == std::string::npos) j = relative.size();
        if (j > i) parts.push_back(relative.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

int OpenSourceFile(const std::string& hostPath, std::uint32_t* error) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    *error = fd < 0 ? win::ErrorFromHostErrno(errno) : win::ERROR_SUCCESS;
    return fd;
}

bool IsHostFolder(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link yields the identity of its target.
std::optional<FileIdentity> IdentityOf(const std::string& hostPath) {
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string ZipLibraryName(const std::string& hostPath) { return hostPath; }

TemporaryArchive::TemporaryArchive(const std::string& finalPath) : final_(finalPath) {
    // The temporary file lies in the final folder so that the rename stays within one file system.
    // mkstemp overwrites the six X in path_ with the name it really created.
    path_ = finalPath + ".part-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) throw ArchiveError("cannot create the archive " + finalPath + ": " + std::strerror(errno));
    ::fchmod(fd_, 0644);
}

TemporaryArchive::~TemporaryArchive() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
}

void TemporaryArchive::Keep(const std::string& what, const win::LockedFileLog& log) {
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) throw ArchiveError("cannot write the archive " + final_ + ": " + std::strerror(errno));
    int renameError = 0;
    const win::DWORD error = win::RetryWhileLocked(
        what,
        [&] {
            renameError = ::rename(path_.c_str(), final_.c_str()) == 0 ? 0 : errno;
            return win::ErrorFromHostErrno(renameError);
        },
        log);
    if (error != win::ERROR_SUCCESS)
        throw ArchiveError("cannot write the archive " + final_ + ": " + std::strerror(renameError));
    kept_ = true;
}

}  // namespace archive::detail
