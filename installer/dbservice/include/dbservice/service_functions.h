// The service functions of the main window's unit, each built on one TService for one
// operation, the state text of a service, and running a command line to its end.
#pragma once

#include <string>

#include "dbservice/service_wait.h"
#include "installer/user_interface.h"

namespace installer {

// Starts a service; true when it was seen running within the wait (service_wait.h).
// whileWaiting is called before each pause of the wait.
bool StartServiceByName(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting = {});
// StartServiceByName for the database service (DbServiceName).
bool StartDbService(const ServiceWaitObserver& whileWaiting = {});
// Stops a service; true when it was seen stopped, and its process ended, within the wait (false
// for a missing one).
bool StopServiceByName(const std::string& ServiceName);
// Removes a service; true when it was deleted or does not exist.
bool RemoveServiceByName(const std::string& ServiceName);

// What the stop of a service came to.
enum class StopOutcome {
    Stopped,       // it was running or pending; it has stopped and its process has ended
    WasStopped,    // it was stopped before
    NotInstalled,  // there is no service of that name
    NotStopped,    // it did not stop within the wait, or it could not be asked to (no connection
                   // to the manager, no access to the service): nobody knows that it stopped
};
// Stops a service and waits for it and its process (service_wait.h); whileWaiting is called
// before each pause of the wait.
StopOutcome StopService(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting = {});

// Waits while a service is starting (service_wait.h), without asking it to start; true once it
// runs. For a start that another program asked for (net start in a batch file), which may
// give up on a slow start before the service does.
bool WaitForServiceStart(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting = {});

// An observer for the waits above that keeps the window answering (one pump per look) and,
// once a wait has lasted longer than a usual start or stop, shows `text` on the status line.
ServiceWaitObserver StatusWhileWaiting(UserInterface& ui, std::string text);

// The state of a service as text: "停止", "即将启动", "即将停止", "运行", "重启动", "即将停顿",
// "停顿", "Unknown Status"; or "管理服务不能正常运行", "无法找到(<name>)服务", "无法查询服务状态".
std::string GetServiceStatusText(const std::string& ServiceName);

// Runs a command line (exactly as given) with a hidden window and waits for its end without a
// time limit, then lets the window process its pending events once. True when the process was
// created (its exit code is not read); false at once when it could not be started.
bool RunAndWait(const std::string& CommandLine, UserInterface& ui);

// RunAndWait for a batch file, run by the system folder's cmd.exe. The commands in it find the
// system's programs, never one of the same name in the current folder: the installer's
// environment gets NoDefaultCurrentDirectoryInExePath, which the command processor inherits.
bool RunBatchAndWait(const std::string& BatchFile, UserInterface& ui);

}  // namespace installer
