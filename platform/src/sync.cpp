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

// The host file whose lock is the named object (names are case-sensitive, as on Windows).
std::string MutexFile(LPCSTR name) {
    return machine::StatePath("sync") + "/" + detail::HostFileName(name, /*foldCase=*/false);
}

// Takes the descriptor's exclusive lock without waiting; flock's result (errno set on failure).
int LockAtOnce(int fd) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc;
}

}  // namespace

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, LPCSTR name) {
    (void)securityAttributes;
    (void)initialOwner;
    auto* mutex = new MutexObject;
    if (name == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return mutex;
    }
    std::error_code ec;
    std::filesystem::create_directories(machine::StatePath("sync"), ec);
    const std::string file = MutexFile(name);
    mutex->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (mutex->fd < 0) {
        const DWORD error = detail::ErrorFromErrno(errno);
        delete mutex;
        SetLastError(error);
        return nullptr;
    }
    const int rc = LockAtOnce(mutex->fd);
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
    const std::string file = MutexFile(name);
    auto* mutex = new MutexObject;
    mutex->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (mutex->fd < 0) {
        delete mutex;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const int rc = LockAtOnce(mutex->fd);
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
