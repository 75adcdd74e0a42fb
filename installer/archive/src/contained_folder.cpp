#include "contained_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "archive/archive_error.h"
#include "platform/win_types.h"

namespace archive::detail {

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

bool IsSymlinkAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

struct FolderHandle {
    int fd;
};

void FolderHandleClose::operator()(FolderHandle* folder) const {
    ::close(folder->fd);
    delete folder;
}

ContainedFolder::ContainedFolder(const std::string& hostRoot) : root_(hostRoot) {
    rootHandle_ = ::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootHandle_ < 0) throw ArchiveError("cannot open the destination folder " + hostRoot + ": " + ErrnoText(errno));
}

ContainedFolder::~ContainedFolder() {
    if (rootHandle_ >= 0) ::close(static_cast<int>(rootHandle_));
}

Reach ContainedFolder::OpenFolder(const std::vector<std::string>& components, OpenedFolder* folder,
                                  std::string* message) const {
    // A duplicate, because the loop closes each folder once its child is open while the root must
    // outlive the call; with no components the duplicate itself is the result.
    int current = ::dup(static_cast<int>(rootHandle_));
    if (current < 0) {
        *message = "cannot open the destination folder: " + ErrnoText(errno);
        return Reach::Failed;
    }
    for (const std::string& name : components) {
        int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is accepted because another process may have created the name in between; the
            // second open decides whether it is a usable folder.
            if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST) {
                *message = "cannot create folder " + name + ": " + ErrnoText(errno);
                ::close(current);
                return Reach::Failed;
            }
            next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // Saved first, because the link test and close can overwrite errno.
            int e = errno;
            bool link = IsSymlinkAt(current, name);
            ::close(current);
            if (link) {
                *message = "folder " + name + " is a symbolic link";
                return Reach::Refused;
            }
            *message = "cannot open folder " + name + ": " + ErrnoText(e);
            return Reach::Failed;
        }
        ::close(current);
        current = next;
    }
    folder->reset(new FolderHandle{current});
    return Reach::Ok;
}

PendingFile::PendingFile(OpenedFolder folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {
    const int folderFd = folder_->fd;
    int fd = -1;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        tempName_.assign(1, '.');
        // At most 64 bytes of the name are used, so the temporary name never exceeds 1 + 64 + 1 +
        // 16 + 5 = 87 bytes, even for a very long target name.
        tempName_.append(name_, 0, 64).append(1, '.').append(suffix).append(".part");
        fd = ::openat(folderFd, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw ArchiveError("cannot create " + name_ + ": " + ErrnoText(errno));
    file_ = fd;
}

PendingFile::~PendingFile() {
    if (!committed_) Discard();
}

void PendingFile::Discard() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
    file_ = -1;
    if (!tempName_.empty()) ::unlinkat(folder_->fd, tempName_.c_str(), 0);
}

void PendingFile::Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // May take only part of the data: 4 of 10 bytes written leave 6 for the next round.
        ssize_t n = ::write(static_cast<int>(file_), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ArchiveError("cannot write " + name_ + ": " + ErrnoText(errno));
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void PendingFile::Commit(std::time_t modified, const std::string& what, const win::LockedFileLog& log) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = modified;
    times[1].tv_nsec = 0;
    ::futimens(static_cast<int>(file_), times);
    int closed = ::close(static_cast<int>(file_));
    file_ = -1;
    if (closed != 0) throw ArchiveError("cannot write " + name_ + ": " + ErrnoText(errno));
    int renameError = 0;
    const win::DWORD error = win::RetryWhileLocked(
        what,
        [&] {
            renameError = ::renameat(folder_->fd, tempName_.c_str(), folder_->fd, name_.c_str()) == 0 ? 0 : errno;
            return win::ErrorFromHostErrno(renameError);
        },
        log);
    if (error != win::ERROR_SUCCESS) throw ArchiveError("cannot replace " + name_ + ": " + ErrnoText(renameError));
    committed_ = true;
}

}  // namespace archive::detail
