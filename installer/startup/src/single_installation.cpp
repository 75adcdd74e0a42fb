#include "startup/single_installation.h"

#include "platform/handles.h"
#include "platform/sync.h"

namespace installer {

SingleInstallation::~SingleInstallation() {
    if (handle_ != nullptr) win::CloseHandle(handle_);
}

bool SingleInstallation::Acquire() {
    handle_ = win::CreateMutexA(nullptr, win::FALSE, kInstallationMutexName);
    if (handle_ == nullptr || win::GetLastError() != win::ERROR_ALREADY_EXISTS) return true;
    win::CloseHandle(handle_);
    handle_ = nullptr;
    return false;
}

}  // namespace installer
