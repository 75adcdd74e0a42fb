#include "dbservice/service.h"

#include "dbservice/poll_clock.h"
#include "dbservice/service_wait.h"
#include "platform/process.h"
#include "platform/sockets.h"

namespace installer {

namespace {

// The manager takes a null machine name as the local computer.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The process of a service, taken while the service still names it (once the service is stopped
// the manager names none): a stopped service's program may still be writing its files, and only
// the end of its process says that it is done.
class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess() {
        if (handle_ != nullptr) win::CloseHandle(handle_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Takes the process the status names, unless one is held already. The id is documented as
    // valid while the service runs, pauses or continues, and as possibly not valid while it is
    // start or stop pending; either way the process that reports these states is the service's
    // own until it ends. A process that several services share outlives each of them: not taken.
    // Windows checks SYNCHRONIZE against the process's security descriptor (Wine checks no
    // rights); where the process cannot be opened (it has ended, or the right is not granted)
    // there is nothing to wait on, and the STOPPED state alone counts.
    void Track(const win::SERVICE_STATUS_PROCESS& status) {
        if (handle_ != nullptr || status.dwProcessId == 0) return;
        if ((status.dwServiceType & win::SERVICE_WIN32_SHARE_PROCESS) != 0) return;
        handle_ = win::OpenProcess(win::SYNCHRONIZE, win::FALSE, status.dwProcessId);
    }
    // True once the process taken has ended, and when none was taken.
    bool Ended() const { return handle_ == nullptr || win::WaitForSingleObject(handle_, 0) == win::WAIT_OBJECT_0; }

private:
    win::HANDLE handle_ = nullptr;
};

bool Query(win::SC_HANDLE service, win::SERVICE_STATUS_PROCESS* status) {
    win::DWORD needed = 0;
    return win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(status),
                                     sizeof *status, &needed) != win::FALSE;
}

// Looks at the service once a second until it is in the target state (for a stop: and its
// process, when one was taken, has ended), for as long as service_wait.h allows. A stop request
// that the service could not take (it was still starting) is sent again once it runs.
bool WaitForState(win::SC_HANDLE service, win::DWORD target, ServiceWaitLimits limits,
                  const ServiceWaitObserver& whileWaiting, ServiceProcess* process, bool stopDelivered = true) {
    PendingWatch watch(target, limits);
    const win::ULONGLONG start = PollTime();
    for (;;) {
        const win::ULONGLONG elapsed = PollTime() - start;
        win::SERVICE_STATUS_PROCESS current{};
        const bool known = Query(service, &current);
        const win::SERVICE_STATUS status{current.dwServiceType,     current.dwCurrentState,
                                         current.dwControlsAccepted, current.dwWin32ExitCode,
                                         current.dwServiceSpecificExitCode, current.dwCheckPoint,
                                         current.dwWaitHint};
        if (known && process != nullptr) process->Track(current);
        if (known && status.dwCurrentState == target) {
            if (process == nullptr || process->Ended()) return true;
            if (elapsed >= limits.bound) return false;
        } else {
            // Windows refuses a stop while the service is start pending with
            // ERROR_SERVICE_CANNOT_ACCEPT_CTRL, Wine with ERROR_INVALID_SERVICE_CONTROL (the service
            // accepts no controls yet): whatever the refusal said, the request goes again once the
            // service runs, where a service that never takes a stop refuses it again harmlessly.
            if (known && !stopDelivered &&
                (status.dwCurrentState == win::SERVICE_RUNNING || status.dwCurrentState == win::SERVICE_PAUSED)) {
                win::SERVICE_STATUS ignored{};
                stopDelivered = win::ControlService(service, win::SERVICE_CONTROL_STOP, &ignored) != win::FALSE;
                if (stopDelivered) continue;  // the stop has begun: the next look tells how it goes
            }
            if (!watch.KeepWaiting(known ? &status : nullptr, elapsed)) return false;
        }
        if (whileWaiting) whileWaiting(elapsed);
        PollSleep(1000);
    }
}

}  // namespace

TService::TService() {
    try {
        SCManager = nullptr;
        QueryMachineName();
        SCManager = win::OpenSCManagerA(OrNull(ScmInfo.MachineName), nullptr, ScmInfo.DesiredAccess);
    } catch (...) {
    }
}

TService::~TService() {
    try {
        if (SCManager != nullptr) win::CloseServiceHandle(SCManager);
    } catch (...) {
    }
}

void TService::QueryMachineName() {
    try {
        win::WSADATA data;
        // gethostname works only between WSAStartup and WSACleanup; if the startup or the name
        // query fails, the machine name and access rights keep their earlier values.
        if (win::WSAStartup(win::MAKEWORD(1, 1), &data) != 0) return;
        char name[256] = {};
        if (win::gethostname(name, sizeof name) == 0 && name[0] != '\0') {
            ScmInfo.MachineName = name;
            ScmInfo.DesiredAccess = win::SC_MANAGER_ALL_ACCESS;
        }
        win::WSACleanup();
    } catch (...) {
    }
}

void TService::Reconnect() {
    try {
        QueryMachineName();
        if (SCManager != nullptr) {
            win::CloseServiceHandle(SCManager);
            SCManager = nullptr;
        }
        SCManager = win::OpenSCManagerA(OrNull(ScmInfo.MachineName), nullptr, ScmInfo.DesiredAccess);
        // One immediate retry; if that fails too, SCManager stays null and RemoveService returns
        // false.
        if (SCManager == nullptr)
            SCManager = win::OpenSCManagerA(OrNull(ScmInfo.MachineName), nullptr, ScmInfo.DesiredAccess);
    } catch (...) {
    }
}

bool TService::SetServiceInfo(const TSvcInfo& info) {
    try {
        if (SCManager == nullptr) return false;
        SvcInfo = info;
        SvcInfo.SCManager = SCManager;
        return true;
    } catch (...) {
        return false;
    }
}

bool TService::InstallService() {
    try {
        Reconnect();
        // Reconnect closes the handle that SetServiceInfo copied into SvcInfo, so the field gets a
        // connection of its own before it is used.
        SvcInfo.SCManager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_CREATE_SERVICE);
        // A null manager handle or a name that is already registered gives a null service handle,
        // and so false.
        ServiceHandle = win::CreateServiceA(
            SvcInfo.SCManager, SvcInfo.ServiceName.c_str(), SvcInfo.DisplayName.c_str(), win::SERVICE_ALL_ACCESS,
            win::SERVICE_WIN32_OWN_PROCESS | win::SERVICE_INTERACTIVE_PROCESS, win::SERVICE_AUTO_START,
            win::SERVICE_ERROR_NORMAL, SvcInfo.BinaryPathName.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        bool created = ServiceHandle != nullptr;
        if (created) win::CloseServiceHandle(ServiceHandle);
        ServiceHandle = nullptr;
        // The creation's own connection is not needed afterwards.
        if (SvcInfo.SCManager != nullptr) win::CloseServiceHandle(SvcInfo.SCManager);
        SvcInfo.SCManager = nullptr;
        return created;
    } catch (...) {
        return false;
    }
}

bool TService::RemoveService(const std::string& ServiceName) {
    try {
        Reconnect();
        if (SCManager == nullptr) return false;
        win::SC_HANDLE service = win::OpenServiceA(SCManager, ServiceName.c_str(), win::SERVICE_ALL_ACCESS);
        if (service == nullptr) return true;  // nothing to delete
        // DeleteService only marks the service; the system removes it once it has stopped and its
        // last handle is closed, so the close below is part of the deletion.
        bool deleted = win::DeleteService(service) != win::FALSE;
        win::CloseServiceHandle(service);
        return deleted;
    } catch (...) {
        return false;
    }
}

bool TService::ServiceAction(const std::string& ServiceName, int Action, const ServiceWaitObserver& whileWaiting) {
    try {
        if (SCManager == nullptr) return false;
        win::SC_HANDLE service = win::OpenServiceA(SCManager, ServiceName.c_str(), win::SERVICE_ALL_ACCESS);
        if (service == nullptr) return false;
        win::SERVICE_STATUS status{};
        ServiceProcess process;
        bool seen = false;
        switch (Action) {
            case 1:
                win::StartServiceA(service, 0, nullptr);
                seen = WaitForState(service, win::SERVICE_RUNNING, kServiceStartWait, whileWaiting, nullptr);
                break;
            case 2:
                win::ControlService(service, win::SERVICE_CONTROL_PAUSE, &status);
                seen = WaitForState(service, win::SERVICE_PAUSED, kServicePauseWait, whileWaiting, nullptr);
                break;
            case 3:
                win::ControlService(service, win::SERVICE_CONTROL_CONTINUE, &status);
                seen = WaitForState(service, win::SERVICE_RUNNING, kServicePauseWait, whileWaiting, nullptr);
                break;
            case 4:
            case 5: {
                // The process is taken before the request: a stopped service names none.
                win::SERVICE_STATUS_PROCESS before{};
                if (Query(service, &before)) process.Track(before);
                bool delivered = win::ControlService(service, win::SERVICE_CONTROL_STOP, &status) != win::FALSE;
                seen = WaitForState(service, win::SERVICE_STOPPED, kServiceStopWait, whileWaiting, &process, delivered);
                break;
            }
            default:
                break;
        }
        win::CloseServiceHandle(service);
        return seen;
    } catch (...) {
        return false;
    }
}

bool TService::AwaitServiceStart(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting) {
    try {
        if (SCManager == nullptr) return false;
        win::SC_HANDLE service = win::OpenServiceA(SCManager, ServiceName.c_str(), win::SERVICE_QUERY_STATUS);
        if (service == nullptr) return false;
        bool running = WaitForState(service, win::SERVICE_RUNNING, kServiceStartWait, whileWaiting, nullptr);
        win::CloseServiceHandle(service);
        return running;
    } catch (...) {
        return false;
    }
}

}  // namespace installer
