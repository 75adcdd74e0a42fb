// The built-in commands net and taskkill, with the wording of the Windows commands.
#include <unistd.h>

#include <algorithm>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/commands.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "process_internal.h"
#include "service_internal.h"

namespace win::commands {

namespace {

// Takes GBK, the encoding of every string built in this file, and converts it only here, on the
// way out. The flush makes the single dots of WaitWhilePending show up as they are printed, since
// they come without a line end.
void Print(const std::string& gbk) {
    std::string utf8 = text::GbkToUtf8(gbk);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// Works byte by byte, and the second byte of a GBK character can lie between A and Z, so this
// suits only words that are compared with ASCII verbs and switches. Names are compared with
// text::EqualsIgnoreCase instead.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Lists the subkeys of the Services key in registry order. If the key cannot be opened the list is
// empty, which callers see as no services.
std::vector<std::string> RegisteredServiceNames() {
    std::vector<std::string> names;
    HKEY services = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) != ERROR_SUCCESS)
        return names;
    char buffer[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites size with the length of the name it found, so it has to be set back
        // to the full buffer each time round.
        DWORD size = sizeof buffer;
        // Any result but success ends the list, the normal end of the subkeys included.
        if (RegEnumKeyExA(services, i, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(buffer, size);
    }
    RegCloseKey(services);
    return names;
}

// The service a name or display name gives, as net does.
std::optional<detail::ServiceRegistration> FindService(const std::string& name) {
    // The key name wins over display names, and the walk through all registrations is needed only
    // when it finds nothing. If two services share a display name, the first in registry order is
    // taken.
    if (std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(name)) return r;
    for (const std::string& n : RegisteredServiceNames()) {
        std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(n);
        if (r && text::EqualsIgnoreCase(r->displayName, name)) return r;
    }
    return std::nullopt;
}

void PrintHelp(int message) { Print("\r\nMore help is available by typing NET HELPMSG " + std::to_string(message) + ".\r\n\r\n"); }

// Used for errors that have no wording of their own in NetStart and NetStop. A code that
// SystemMessage does not list still shows its number here.
void PrintSystemError(DWORD code) {
    Print("System error " + std::to_string(code) + " has occurred.\r\n\r\n" + SystemMessage(code) + "\r\n\r\n");
}

// Waits while the service stays in `pending`, as long as its program keeps advancing its
// checkpoint within its wait hint; prints a dot each second. The final state.
DWORD WaitWhilePending(SC_HANDLE service, DWORD pending) {
    using Clock = std::chrono::steady_clock;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return SERVICE_STOPPED;
    DWORD checkpoint = status.dwCheckPoint;
    // Keeps the wait between one second and two minutes whatever the service reports: a hint of 0
    // gives 1000 ms, one of 300000 gives 120000 ms.
    auto hint = [](DWORD ms) { return std::chrono::milliseconds(std::clamp<DWORD>(ms, 1000, 120000)); };
    Clock::time_point deadline = Clock::now() + hint(status.dwWaitHint);
    Clock::time_point nextDot = Clock::now() + std::chrono::seconds(1);
    while (status.dwCurrentState == pending) {
        // Leaves with the state still equal to pending, which is how the caller can tell a service
        // that hangs from one that reached another state.
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Clock::now() >= nextDot) {
            Print(".");
            // Counted on from the last due time and not from now, so the 50 ms sleeps do not make
            // the dots drift apart.
            nextDot += std::chrono::seconds(1);
        }
        if (!QueryServiceStatus(service, &status)) return SERVICE_STOPPED;
        // Only a changed checkpoint buys more time, and the new hint counts from now. With a hint
        // of 3000 ms, a change seen after 2 s moves the deadline to 5 s after the start; without
        // one the wait ends at 3 s.
        if (status.dwCheckPoint != checkpoint) {
            checkpoint = status.dwCheckPoint;
            deadline = Clock::now() + hint(status.dwWaitHint);
        }
    }
    return status.dwCurrentState;
}

// Gives 0 only once the service is seen running, and 2 for every other outcome. The display name
// serves the messages alone; the handle decides which service is started.
int NetStart(SC_HANDLE service, const std::string& display) {
    if (!StartServiceA(service, 0, nullptr)) {
        // Read before anything is printed, because later calls may replace the thread's last
        // error.
        DWORD error = GetLastError();
        if (error == ERROR_SERVICE_ALREADY_RUNNING) {
            Print("The requested service has already been started.\r\n");
            PrintHelp(2182);
        } else {
            PrintSystemError(error);
        }
        return 2;
    }
    // Left without a line end so that the dots of the wait follow on the same line; each message
    // after the wait begins by closing that line.
    Print("The " + display + " service is starting");
    DWORD state = WaitWhilePending(service, SERVICE_START_PENDING);
    if (state == SERVICE_RUNNING) {
        Print(".\r\nThe " + display + " service was started successfully.\r\n\r\n");
        return 0;
    }
    // Still pending means the deadline passed without a new checkpoint. Any other state, such as
    // stopped again, gets the shorter message at the end.
    if (state == SERVICE_START_PENDING) {
        Print(".\r\nThe " + display + " service could not be started.\r\n\r\nThe service is not responding to the control function.\r\n");
        PrintHelp(2186);
        return 2;
    }
    Print(".\r\nThe " + display + " service could not be started.\r\n\r\n");
    return 2;
}

// Mirrors NetStart: the stop request is sent, then the wait follows the service out of its pending
// state. The status that ControlService fills in is not used, as WaitWhilePending queries afresh.
int NetStop(SC_HANDLE service, const std::string& display) {
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        DWORD error = GetLastError();
        if (error == ERROR_SERVICE_NOT_ACTIVE) {
            Print("The " + display + " service is not started.\r\n");
            PrintHelp(3521);
        } else if (error == ERROR_INVALID_SERVICE_CONTROL) {
            Print("The requested pause, continue, or stop is not valid for this service.\r\n");
            PrintHelp(2191);
        } else {
            PrintSystemError(error);
        }
        return 2;
    }
    Print("The " + display + " service is stopping");
    DWORD state = WaitWhilePending(service, SERVICE_STOP_PENDING);
    // Any other state fails, a stop still pending at the deadline included.
    if (state == SERVICE_STOPPED) {
        Print(".\r\nThe " + display + " service was stopped successfully.\r\n\r\n");
        return 0;
    }
    Print(".\r\nThe " + display + " service could not be stopped.\r\n");
    PrintHelp(2189);
    return 2;
}

}  // namespace

// The texts carry no line end, so callers add their own. The batch interpreter also prints them
// when a program cannot be spawned.
std::string SystemMessage(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS: return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_INVALID_HANDLE: return "The handle is invalid.";
        case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
        case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_REGISTRY_CORRUPT:
            return "The registry is corrupted. The structure of one of the files containing registry data is corrupted, or the system's memory "
                   "image of the file is corrupted, or the file could not be recovered because the alternate copy "
                   "or log was absent or corrupted.";
        case ERROR_CANTREAD: return "The configuration registry key could not be read.";
        // The %1 is printed as it stands; nothing here fills in a name.
        case ERROR_BAD_EXE_FORMAT: return "%1 is not a valid Win32 application.";
        case ERROR_INVALID_SERVICE_CONTROL: return "The requested control is not valid for this service.";
        case ERROR_SERVICE_REQUEST_TIMEOUT:
            return "The service did not respond to the start or control request in a timely fashion.";
        case ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
        case ERROR_SERVICE_DISABLED:
            return "The service cannot be started, either because it is disabled or because it has no enabled "
                   "devices associated with it.";
        case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
        case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "The service cannot accept control messages at this time.";
        case ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
        case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT: return "The service process could not connect to the service controller.";
        case ERROR_DATABASE_DOES_NOT_EXIST: return "The database specified does not exist.";
        case ERROR_PROCESS_ABORTED: return "The process terminated unexpectedly.";
        case ERROR_SERVICE_MARKED_FOR_DELETE: return "The specified service has been marked for deletion.";
        case ERROR_SERVICE_EXISTS: return "The specified service already exists.";
        case RPC_S_SERVER_UNAVAILABLE: return "The RPC server is unavailable.";
        default: return "Unknown error.";
    }
}

// Returns 0 on success, 1 for wrong syntax and 2 when the service cannot be found, started or
// stopped.
int Net(const std::vector<std::string>& args) {
    std::string verb = args.empty() ? "" : Lower(args[0]);
    if (verb != "start" && verb != "stop") {
        Print("The syntax of this command is:\r\n\r\nNET\r\n    [ START | STOP ] service\r\n\r\n");
        return 1;
    }
    std::string name;
    // Joins the remaining words with single spaces, so a display name works without quotation
    // marks: start, Print, Spooler looks for "Print Spooler".
    for (std::size_t i = 1; i < args.size(); ++i) name += (i > 1 ? " " : "") + args[i];
    // Without a name, "start" lists the running services, while "stop" has nothing to act on and
    // is a syntax error.
    if (name.empty()) {
        if (verb == "stop") {
            Print("The syntax of this command is:\r\n\r\nNET STOP\r\nservice\r\n\r\n");
            return 1;
        }
        Print("These Windows services are started:\r\n\r\n");
        for (const std::string& n : RegisteredServiceNames()) {
            std::optional<detail::ServiceRegistration> r = detail::ReadRegistration(n);
            if (r && detail::CurrentServiceState(n).status.dwCurrentState == SERVICE_RUNNING)
                Print("   " + r->displayName + "\r\n");
        }
        Print("\r\nThe command completed successfully.\r\n\r\n");
        return 0;
    }
    std::optional<detail::ServiceRegistration> r = FindService(name);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // r is tested before r->name is read. The service is opened by its registered name, since the
    // user may have typed the display name. An unknown name, a missing manager and a failed open
    // all end in the branch below.
    SC_HANDLE service = (r && manager) ? OpenServiceA(manager, r->name.c_str(), SERVICE_ALL_ACCESS) : nullptr;
    if (service == nullptr) {
        if (manager) CloseServiceHandle(manager);
        Print("The service name is invalid.\r\n");
        PrintHelp(2185);
        return 2;
    }
    // r is certain to hold a value here, because a service handle is only opened when it does.
    int code = verb == "start" ? NetStart(service, r->displayName) : NetStop(service, r->displayName);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return code;
}

// Collects all names and process ids first, then works through the names and after them the ids.
// The result is 1 when neither was given and 128 when at least one of them matches no process.
int Taskkill(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    std::vector<DWORD> pids;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Only the switch is lowered; its value is taken from args unchanged. Words that are not
        // known here, such as /f, are passed over, and so is /im or /pid as the last word. A /pid
        // value that does not start with a number becomes 0.
        std::string a = Lower(args[i]);
        if ((a == "/im" || a == "-im") && i + 1 < args.size()) names.push_back(args[++i]);
        else if ((a == "/pid" || a == "-pid") && i + 1 < args.size())
            pids.push_back(static_cast<DWORD>(std::strtoul(args[++i].c_str(), nullptr, 10)));
    }
    if (names.empty() && pids.empty()) {
        Print("ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\nType \"TASKKILL /?\" for usage.\r\n");
        return 1;
    }
    // A star counts only at the end of the pattern: "note*" matches NOTEPAD.EXE, and "*" alone
    // leaves an empty prefix that matches every name. Anywhere else it is compared as a plain
    // character.
    auto matches = [](const std::string& pattern, const std::string& name) {
        if (!pattern.empty() && pattern.back() == '*') {
            std::string prefix = pattern.substr(0, pattern.size() - 1);
            return name.size() >= prefix.size() && text::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix);
        }
        return text::EqualsIgnoreCase(pattern, name);
    };
    int code = 0;
    // Taken once for all names and ids, so processes started later are not seen, and one that
    // ended meanwhile is still tried.
    std::vector<detail::MachineProcess> processes = detail::ListMachineProcesses();
    auto kill = [&](const detail::MachineProcess& p, const std::string& name) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(p.pid));
        // A null handle never reaches TerminateProcess. The ended process gets exit code 1.
        bool ok = h != nullptr && TerminateProcess(h, 1);
        if (h) CloseHandle(h);
        if (ok)
            Print("SUCCESS: The process \"" + name + "\" with PID " + std::to_string(p.pid) + " has been terminated.\r\n");
        else
            Print("ERROR: The process \"" + name + "\" with PID " + std::to_string(p.pid) + " could not be terminated.\r\n");
        return ok;
    };
    for (const std::string& pattern : names) {
        bool found = false;
        for (const detail::MachineProcess& p : processes) {
            std::string name = paths::NameOf(p.windowsImage);
            // Passes over the process that runs this command, so a wide pattern such as "*" cannot
            // end it halfway through the list. A pattern that matches nothing else is reported as
            // not found.
            if (p.pid == ::getpid() || !matches(pattern, name)) continue;
            found = true;
            kill(p, name);
        }
        if (!found) {
            Print("ERROR: The process \"" + pattern + "\" not found.\r\n");
            code = 128;
        }
    }
    for (DWORD pid : pids) {
        bool found = false;
        for (const detail::MachineProcess& p : processes) {
            if (static_cast<DWORD>(p.pid) != pid) continue;
            found = true;
            kill(p, paths::NameOf(p.windowsImage));
        }
        if (!found) {
            Print("ERROR: The process \"" + std::to_string(pid) + "\" not found.\r\n");
            code = 128;
        }
    }
    return code;
}

}  // namespace win::commands
