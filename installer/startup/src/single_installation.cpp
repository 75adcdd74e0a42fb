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

bool SingleInstallation::HeldElsewhere() {
    constexpr win::DWORD kSynchronize = 0x00100000;  // all that a test of existence needs
    const win::HANDLE handle = win::OpenMutexA(kSynchronize, win::FALSE, kInstallationMutexName);
    if (handle == nullptr) return false;
    win::CloseHandle(handle);
    return true;
}

}  // namespace installer
