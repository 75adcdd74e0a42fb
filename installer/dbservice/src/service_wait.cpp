#include "dbservice/service_wait.h"

namespace installer {

namespace {

bool IsPending(win::DWORD state) {
    return state == win::SERVICE_START_PENDING || state == win::SERVICE_STOP_PENDING ||
           state == win::SERVICE_PAUSE_PENDING || state == win::SERVICE_CONTINUE_PENDING;
}

}  // namespace

bool PendingWatch::KeepWaiting(const win::SERVICE_STATUS* status, win::ULONGLONG elapsed) {
    if (elapsed >= limits_.bound) return false;
    if (status != nullptr) {
        if (status->dwCurrentState == win::SERVICE_STOPPED && target_ != win::SERVICE_STOPPED) return false;
        if (!seen_ || status->dwCurrentState != state_ || status->dwCheckPoint != checkpoint_) {
            seen_ = true;
            state_ = status->dwCurrentState;
            checkpoint_ = status->dwCheckPoint;
            progressAt_ = elapsed;
        }
    }
    if (elapsed < limits_.grace) return true;
    if (status == nullptr || !IsPending(status->dwCurrentState)) return false;
    return elapsed - progressAt_ <= status->dwWaitHint;
}

}  // namespace installer
