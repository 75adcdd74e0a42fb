// winroot sc: query, start, stop and delete services with the syntax and the output of
// Windows' sc.exe.

#include <cstdio>
#include <string>

#include "command.h"
#include "platform/commands.h"
#include "platform/gbk.h"
#include "platform/services.h"

namespace winroot {
namespace {

// RunSc prints this text for help and for a wrong argument count, and the registration at the end
// passes on the same text, so one edit changes both.
const char* const kScUsage =
    "winroot sc query|start|stop|delete NAME\n"
    "                                show the state of service NAME, start it, send it the stop\n"
    "                                control, or delete its registration (sc.exe's output)";

// Gives upper-case digits with no prefix or padding: 0 becomes "0" and 1077 becomes "435". A DWORD
// needs at most eight digits and the NUL, which fits the buffer. Callers that want "0x" add it
// themselves; the TYPE line goes without.
std::string Hex(win::DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

// A value outside the seven named states still yields a printable string, and PrintStatus puts the
// number in front of it, so the raw state is not lost.
const char* StateName(win::DWORD state) {
    switch (state) {
        case win::SERVICE_STOPPED: return "STOPPED";
        case win::SERVICE_START_PENDING: return "START_PENDING";
        case win::SERVICE_STOP_PENDING: return "STOP_PENDING";
        case win::SERVICE_RUNNING: return "RUNNING";
        case win::SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
        case win::SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
        case win::SERVICE_PAUSED: return "PAUSED";
        default: return "UNKNOWN";
    }
}

// A null pid leaves out the PID and FLAGS lines; of the verbs in RunSc, only start passes one.
void PrintStatus(const std::string& name, const win::SERVICE_STATUS& s, const win::DWORD* pid) {
    // The service type is a bit mask: 0x110 prints as "110  WIN32_OWN_PROCESS  (interactive)",
    // 0x20 as "20  WIN32_SHARE_PROCESS".
    std::string type = Hex(s.dwServiceType) + "  ";
    type += (s.dwServiceType & win::SERVICE_WIN32_SHARE_PROCESS) ? "WIN32_SHARE_PROCESS" : "WIN32_OWN_PROCESS";
    if (s.dwServiceType & win::SERVICE_INTERACTIVE_PROCESS) type += "  (interactive)";
    std::string accepts = std::string("(") + ((s.dwControlsAccepted & win::SERVICE_ACCEPT_STOP) ? "STOPPABLE" : "NOT_STOPPABLE") +
                          ", " + ((s.dwControlsAccepted & win::SERVICE_ACCEPT_PAUSE_CONTINUE) ? "PAUSABLE" : "NOT_PAUSABLE") +
                          ", " + ((s.dwControlsAccepted & win::SERVICE_ACCEPT_SHUTDOWN) ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN") +
                          ")";
    Out("");
    Out("SERVICE_NAME: " + name);
    Out("        TYPE               : " + type);
    Out("        STATE              : " + std::to_string(s.dwCurrentState) + "  " + StateName(s.dwCurrentState));
    Out("                                " + accepts);
    Out("        WIN32_EXIT_CODE    : " + std::to_string(s.dwWin32ExitCode) + "  (0x" + Hex(s.dwWin32ExitCode) + ")");
    Out("        SERVICE_EXIT_CODE  : " + std::to_string(s.dwServiceSpecificExitCode) + "  (0x" +
        Hex(s.dwServiceSpecificExitCode) + ")");
    Out("        CHECKPOINT         : 0x" + Hex(s.dwCheckPoint));
    Out("        WAIT_HINT          : 0x" + Hex(s.dwWaitHint));
    if (pid != nullptr) {
        Out("        PID                : " + std::to_string(*pid));
        Out("        FLAGS              : ");
    }
    Out("");
}

// Returns the error number as well as printing it, so a caller can hand it straight on as the exit
// code: error 5 ends the command with 5.
int Failed(const std::string& call, win::DWORD error) {
    Out("[SC] " + call + " FAILED " + std::to_string(error) + ":");
    Out("");
    Out(win::commands::SystemMessage(error));
    Out("");
    return static_cast<int>(error);
}

int RunSc(const Args& args) {
    if (args.size() != 2 || IsHelp(args[0])) {
        Out(kScUsage);
        return args.size() == 1 && IsHelp(args[0]) ? 0 : 1;
    }
    std::string verb = args[0];
    std::string name = win::text::Utf8ToGbk(args[1]);
    if (verb != "query" && verb != "start" && verb != "stop" && verb != "delete") {
        Err("winroot sc: unknown operation " + verb);
        return 1;
    }
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return Failed("OpenSCManager", win::GetLastError());
    win::SC_HANDLE service = win::OpenServiceA(manager, name.c_str(), win::SERVICE_ALL_ACCESS);
    int code = 0;
    if (service == nullptr) {
        code = Failed(verb == "query" ? "EnumQueryServicesStatus:OpenService" : "OpenService", win::GetLastError());
    } else if (verb == "query") {
        win::SERVICE_STATUS status{};
        if (win::QueryServiceStatus(service, &status)) PrintStatus(name, status, nullptr);
        else code = Failed("QueryServiceStatus", win::GetLastError());
    } else if (verb == "start") {
        win::SERVICE_STATUS_PROCESS process{};
        win::DWORD needed = 0;
        if (win::StartServiceA(service, 0, nullptr) &&
            win::QueryServiceStatusEx(service, win::SC_STATUS_PROCESS_INFO, reinterpret_cast<win::BYTE*>(&process),
                                      sizeof process, &needed)) {
            win::SERVICE_STATUS status{process.dwServiceType,   process.dwCurrentState,
                                       process.dwControlsAccepted, process.dwWin32ExitCode,
                                       process.dwServiceSpecificExitCode, process.dwCheckPoint,
                                       process.dwWaitHint};
            PrintStatus(name, status, &process.dwProcessId);
        } else {
            code = Failed("StartService", win::GetLastError());
        }
    } else if (verb == "stop") {
        win::SERVICE_STATUS status{};
        if (win::ControlService(service, win::SERVICE_CONTROL_STOP, &status)) PrintStatus(name, status, nullptr);
        else code = Failed("ControlService", win::GetLastError());
    } else {
        if (win::DeleteService(service)) Out("[SC] DeleteService SUCCESS");
        else code = Failed("DeleteService", win::GetLastError());
    }
    if (service) win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    return code;
}

// Constructed during static initialization, which hands over the name, usage text and handler
// without a call from elsewhere in this file.
const CommandRegistration registration{"sc", kScUsage, RunSc};

}  // namespace
}  // namespace winroot
