#include "platform/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host_errors.h"
#include "host_file_name.h"
#include "platform/machine.h"

namespace win {

namespace {

struct MutexObject final : HandleObject {
    int fd = -1;
    ~MutexObject() override {
        // Closing the descriptor drops the lock, and with it the object.
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name) {
    (void)securityAttributes;
    (void)initialOwner;
    auto* mutex = new MutexObject;
    if (name == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return mutex;
    }
    const std::string folder = machine::StatePath("sync");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = folder + "/" + detail::HostFileName(name, /*foldCase=*/false);
    mutex->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (mutex->fd < 0) {
        const DWORD error = detail::ErrorFromErrno(errno);
        delete mutex;
        SetLastError(error);
        return nullptr;
    }
    int rc;
    while ((rc = ::flock(mutex->fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        SetLastError(ERROR_SUCCESS);
    } else if (errno == EWOULDBLOCK) {
        SetLastError(ERROR_ALREADY_EXISTS);
    } else {
        const DWORD error = detail::ErrorFromErrno(errno);
        delete mutex;
        SetLastError(error);
        return nullptr;
    }
    return mutex;
}

HANDLE OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name) {
    (void)desiredAccess;
    (void)inheritHandle;
    const std::string file = machine::StatePath("sync") + "/" + detail::HostFileName(name, /*foldCase=*/false);
    auto* mutex = new MutexObject;
    mutex->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (mutex->fd < 0) {
        delete mutex;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    int rc;
    while ((rc = ::flock(mutex->fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A lock this handle could take means that no creator's handle is open: no object.
    if (rc == 0) {
        delete mutex;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return mutex;
}

}  // namespace win
