// Unit Service: TService, one connection to the service control manager together with the
// parameter record for creating a service. Every operation reports through its result only;
// nothing raises to the caller.
#pragma once

#include <string>

#include "dbservice/service_wait.h"
#include "platform/services.h"
#include "platform/win_types.h"

namespace installer {

// The parameters of the connection to the service control manager.
struct TScmInfo {
    std::string MachineName;   // this computer's host name once QueryMachineName has run
    std::string DatabaseName;  // never used: connections open the active services database
    win::DWORD DesiredAccess = 0;
};

// The thirteen parameters of CreateServiceA, in the order of that call.
struct TSvcInfo {
    win::SC_HANDLE SCManager = nullptr;
    std::string ServiceName;
    std::string DisplayName;
    win::DWORD DesiredAccess = 0;
    win::DWORD ServiceType = 0;
    win::DWORD StartType = 0;
    win::DWORD ErrorControl = 0;
    std::string BinaryPathName;
    std::string LoadOrderGroup;
    win::DWORD TagId = 0;
    std::string Dependencies;
    std::string ServiceStartName;
    std::string Password;
};

class TService {
public:
    // Asks for the host name and connects to the manager (SCManager stays null on failure).
    TService();
    ~TService();  // closes the connection
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    // Host name into ScmInfo.MachineName and SC_MANAGER_ALL_ACCESS into ScmInfo.DesiredAccess,
    // when a name is obtained; otherwise both stay.
    void QueryMachineName();
    // Replaces the connection by a fresh one (one retry, no pause).
    void Reconnect();
    // Copies info into SvcInfo with this object's connection; false without a connection.
    bool SetServiceInfo(const TSvcInfo& info);
    // Creates the service of SvcInfo (name, display name, binary path) as an own, interactive,
    // automatically started process with normal error control under LocalSystem. False when it
    // was refused, for instance because the name is taken.
    bool InstallService();
    // Deletes a service; true also when there is no such service. False without a connection.
    bool RemoveService(const std::string& ServiceName);
    // Sends the request of an action code (1 start, 2 pause, 3 continue, 4 and 5 stop) and
    // waits for the target state, polling once a second for as long as service_wait.h allows;
    // true once the target state was seen, and for a stop once the service's process has ended
    // too. Other codes give false at once. whileWaiting is called before each pause.
    bool ServiceAction(const std::string& ServiceName, int Action, const ServiceWaitObserver& whileWaiting = {});
    // Sends nothing: waits while the service is starting, as the start of ServiceAction does;
    // true once it runs.
    bool AwaitServiceStart(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting = {});

    TScmInfo ScmInfo;
    TSvcInfo SvcInfo;
    win::SC_HANDLE SCManager = nullptr;
    win::SC_HANDLE ServiceHandle = nullptr;
};

}  // namespace installer
