// The retry of a file call that another program holds for a moment; the same on both backends.
#include "platform/file_retry.h"

#include <algorithm>
#include <type_traits>

#include "platform/process.h"
#include "platform/win_types.h"

namespace win {

static_assert(std::is_same_v<DWORD, std::uint32_t> && std::is_same_v<BOOL, int>, "file_retry.h spells them so");

namespace {

const char* ErrorName(DWORD error) {
    return error == ERROR_SHARING_VIOLATION ? "sharing violation" : "access denied";
}

}  // namespace

bool IsLockedFileError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

DWORD RetryWhileLocked(const std::string& what, const std::function<DWORD()>& attempt, const LockedFileLog& log,
                       const LockedFilePauses& pauses) {
    DWORD waited = 0;
    DWORD pause = std::max<DWORD>(pauses.first, 1);
    for (int tries = 1;; ++tries) {
        const DWORD error = attempt();
        if (error == ERROR_SUCCESS || !IsLockedFileError(error) || waited >= pauses.total) return error;
        const DWORD now = std::min(pause, pauses.total - waited);
        if (log)
            log("Retry: " + what + " failed with error " + std::to_string(error) + " (" + ErrorName(error) +
                "), attempt " + std::to_string(tries) + "; trying again in " + std::to_string(now) + " ms");
        if (pauses.sleep) pauses.sleep(now);
        else Sleep(now);
        waited += now;
        pause = std::min(pause * 2, std::max(pauses.longest, pauses.first));
    }
}

BOOL RetryCallWhileLocked(const std::string& what, const std::function<BOOL()>& call, const LockedFileLog& log,
                          const LockedFilePauses& pauses) {
    BOOL result = FALSE;
    DWORD lastError = ERROR_SUCCESS;
    RetryWhileLocked(
        what,
        [&] {
            result = call();
            lastError = GetLastError();
            // A failure without a code is no locked file: it ends the attempts.
            return result ? ERROR_SUCCESS : lastError == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : lastError;
        },
        log, pauses);
    // The log and the pause may have changed the thread's last error since the call.
    SetLastError(lastError);
    return result;
}

}  // namespace win
