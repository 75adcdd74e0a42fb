#include "dbservice/service_functions.h"

#include <memory>
#include <vector>

#include "dbservice/service.h"
#include "installer/install_context.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/security.h"
#include "platform/services.h"

namespace installer {

bool StartServiceByName(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting) {
    try {
        auto service = std::make_unique<TService>();
        return service->ServiceAction(ServiceName, 1, whileWaiting);
    } catch (...) {
        return false;
    }
}

bool StartDbService(const ServiceWaitObserver& whileWaiting) { return StartServiceByName(DbServiceName, whileWaiting); }

bool StopServiceByName(const std::string& ServiceName) {
    try {
        auto service = std::make_unique<TService>();
        // True means the service was seen stopped; a service that does not exist gives false.
        return service->ServiceAction(ServiceName, 4);
    } catch (...) {
        return false;
    }
}

StopOutcome StopService(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting) {
    try {
        auto service = std::make_unique<TService>();
        if (service->SCManager == nullptr) return StopOutcome::NotStopped;
        win::SC_HANDLE handle = win::OpenServiceA(service->SCManager, ServiceName.c_str(), win::SERVICE_QUERY_STATUS);
        if (handle == nullptr) {
            const win::DWORD error = win::GetLastError();
            return error == win::ERROR_SERVICE_DOES_NOT_EXIST || error == win::ERROR_INVALID_NAME
                       ? StopOutcome::NotInstalled
                       : StopOutcome::NotStopped;
        }
        win::SERVICE_STATUS status{};
        const bool stopped = win::QueryServiceStatus(handle, &status) && status.dwCurrentState == win::SERVICE_STOPPED;
        win::CloseServiceHandle(handle);
        if (stopped) return StopOutcome::WasStopped;
        return service->ServiceAction(ServiceName, 4, whileWaiting) ? StopOutcome::Stopped : StopOutcome::NotStopped;
    } catch (...) {
        return StopOutcome::NotStopped;
    }
}

bool WaitForServiceStart(const std::string& ServiceName, const ServiceWaitObserver& whileWaiting) {
    try {
        auto service = std::make_unique<TService>();
        return service->AwaitServiceStart(ServiceName, whileWaiting);
    } catch (...) {
        return false;
    }
}

ServiceWaitObserver StatusWhileWaiting(UserInterface& ui, std::string text) {
    // A usual start or stop is over within a few seconds; the text is for the long ones, which
    // would otherwise look like a hung installer.
    constexpr win::ULONGLONG kLongWait = 5000;
    return [&ui, text = std::move(text), shown = false](win::ULONGLONG waited) mutable {
        if (!shown && waited >= kLongWait) {
            ui.ShowStatus(text);
            shown = true;
        }
        ui.ProcessMessages();
    };
}

bool RemoveServiceByName(const std::string& ServiceName) {
    try {
        auto service = std::make_unique<TService>();
        return service->RemoveService(ServiceName);
    } catch (...) {
        return false;
    }
}

// The setup code compares the result with "运行" to recognise a running service, so that text must
// stay identical in both places.
std::string GetServiceStatusText(const std::string& ServiceName) {
    // Reading a state needs only connect and query rights, less than the full access TService asks
    // for.
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, "ServicesActive", win::SC_MANAGER_CONNECT);
    if (manager == nullptr) return "管理服务不能正常运行";
    win::SC_HANDLE service = win::OpenServiceA(manager, ServiceName.c_str(), win::SERVICE_QUERY_STATUS);
    if (service == nullptr) {
        win::CloseServiceHandle(manager);
        return "无法找到(" + ServiceName + ")服务";
    }
    win::SERVICE_STATUS status{};
    std::string text;
    if (!win::QueryServiceStatus(service, &status)) {
        text = "无法查询服务状态";
    } else {
        switch (status.dwCurrentState) {
            case win::SERVICE_STOPPED: text = "停止"; break;
            case win::SERVICE_START_PENDING: text = "即将启动"; break;
            case win::SERVICE_STOP_PENDING: text = "即将停止"; break;
            case win::SERVICE_RUNNING: text = "运行"; break;
            case win::SERVICE_CONTINUE_PENDING: text = "重启动"; break;
            case win::SERVICE_PAUSE_PENDING: text = "即将停顿"; break;
            case win::SERVICE_PAUSED: text = "停顿"; break;
            default: text = "Unknown Status"; break;
        }
    }
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    return text;
}

// The result says whether the process was created; its exit code is not read.
bool RunAndWait(const std::string& CommandLine, UserInterface& ui) {
    win::STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag the system ignores wShowWindow and the window would not be hidden.
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_HIDE;
    win::PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable, null-terminated buffer, hence the copy.
    std::vector<char> line(CommandLine.begin(), CommandLine.end());
    line.push_back('\0');
    bool created = win::CreateProcessA(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr,
                                       &startup, &process) != win::FALSE;
    if (created) {
        win::CloseHandle(process.hThread);
        // There is no time limit, and this thread handles no window messages until the process
        // ends; ProcessMessages below catches up.
        win::WaitForSingleObject(process.hProcess, win::INFINITE);
        win::CloseHandle(process.hProcess);
    }
    ui.ProcessMessages();
    return created;
}

// For C:\A B\x.bat the part after /c is ""C:\A B\x.bat"", and with the outer pair removed the path
// is still quoted, so its blank does not split it. The variable stays set in the installer's
// process, and the child inherits it because RunAndWait passes no environment block.
bool RunBatchAndWait(const std::string& BatchFile, UserInterface& ui) {
    // The command processor looks in its current folder before the path unless its environment
    // names this variable; the installer's current folder is not one it chose.
    win::SetEnvironmentVariableA("NoDefaultCurrentDirectoryInExePath", "1");
    // The system's command processor by its full path; /d keeps the AutoRun commands of the
    // registry out, /s takes the outer quotation marks off whatever the path holds.
    return RunAndWait("\"" + win::SystemProgram("cmd.exe") + "\" /d /s /c \"\"" + BatchFile + "\"\"", ui);
}

}  // namespace installer
