/*
 * Creates and deletes Windows services and changes their state through the service control
 * manager. The constructor opens a manager connection that the object holds until its destructor;
 * InstallService and RemoveService renew it first, while ServiceAction uses it as it stands.
 * SetServiceInfo has to come before InstallService, which creates the service from the stored
 * copy. Exceptions are swallowed, so a failure shows only as false or as a null connection.
 */
#include "dbservice/service.h"

#include "dbservice/poll_clock.h"
#include "platform/sockets.h"

namespace installer {

namespace {

// The manager takes a null machine name as the local computer.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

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

// Sends the request for Action (1 start, 2 pause, 3 continue, 4 or 5 stop), then waits for the
// matching state. A service already in that state gives true at the first query, even though the
// request itself is refused.
bool TService::ServiceAction(const std::string& ServiceName, int Action) {
    try {
        if (SCManager == nullptr) return false;
        win::SC_HANDLE service = win::OpenServiceA(SCManager, ServiceName.c_str(), win::SERVICE_ALL_ACCESS);
        if (service == nullptr) return false;
        win::SERVICE_STATUS status{};
        win::DWORD target = 0;
        switch (Action) {
            case 1:
                win::StartServiceA(service, 0, nullptr);
                target = win::SERVICE_RUNNING;
                break;
            case 2:
                win::ControlService(service, win::SERVICE_CONTROL_PAUSE, &status);
                target = win::SERVICE_PAUSED;
                break;
            case 3:
                win::ControlService(service, win::SERVICE_CONTROL_CONTINUE, &status);
                target = win::SERVICE_RUNNING;
                break;
            case 4:
            case 5:
                win::ControlService(service, win::SERVICE_CONTROL_STOP, &status);
                target = win::SERVICE_STOPPED;
                break;
            default:
                win::CloseServiceHandle(service);
                return false;
        }
        // Only the observed state counts, not whether the request itself was accepted.
        bool seen = false;
        // Up to 15 queries, one second apart: a service that gets there after 2.5 seconds is seen
        // by the fourth query, and one that never does gives false after about 15 seconds.
        for (int poll = 0; poll < 15; ++poll) {
            if (win::QueryServiceStatus(service, &status) && status.dwCurrentState == target) {
                seen = true;
                break;
            }
            PollSleep(1000);
        }
        win::CloseServiceHandle(service);
        return seen;
    } catch (...) {
        return false;
    }
}

}  // namespace installer
