#include "move_at_restart.h"

#include <string>

#include "host_errors.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace win::detail {

namespace {

constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPending[] = "PendingFileRenameOperations";

}  // namespace

BOOL RecordMoveAtRestart(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    if (flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
    if (existingPath == nullptr || GetFileAttributesA(existingPath) == INVALID_FILE_ATTRIBUTES)
        return Fail(ERROR_FILE_NOT_FOUND);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return Fail(ERROR_ACCESS_DENIED);
    // The value's strings, each with its NUL, without the list's closing NUL.
    std::string pairs;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kPending, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ &&
        size > 0) {
        pairs.resize(size);
        RegQueryValueExA(key, kPending, nullptr, &type, reinterpret_cast<BYTE*>(pairs.data()), &size);
        pairs.resize(size);
        while (pairs.size() >= 2 && pairs[pairs.size() - 1] == '\0' && pairs[pairs.size() - 2] == '\0') pairs.pop_back();
    }
    pairs += std::string("\\??\\") + existingPath + '\0';
    pairs += newPath != nullptr ? std::string("\\??\\") + newPath + '\0' : std::string(1, '\0');
    pairs += '\0';
    const LSTATUS status = RegSetValueExA(key, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(pairs.data()),
                                          static_cast<DWORD>(pairs.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

}  // namespace win::detail
