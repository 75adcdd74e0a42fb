// mysqld.exe of the Windows demo package, for the Windows test bed (Wine): it speaks the server's
// command line that the installer relies on and is a real service program of the system's
// service manager; the database itself is the host's MariaDB server, which it runs through Wine.
//
//   mysqld --install NAME [--defaults-file=FILE]   register the service NAME (auto start)
//   mysqld --remove NAME                           remove it
//   mysqld [--defaults-file=FILE] NAME             what the service manager starts
// Started by the service manager it reads FILE (else my.ini of the server folder, the parent of
// bin\), starts the host's server with the [mysqld] options turned into host paths
// (option_translation.h) and waits until its port answers, then connects to the service
// manager and reports SERVICE_RUNNING; on a stop or shutdown request it shuts the server down
// over its protocol before it reports SERVICE_STOPPED. Its messages go to the server's run
// folder (run\service.log) since a service has no console.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_server.h"
#include "option_translation.h"

namespace {

struct Options {
    std::string command;  // "install", "remove" or "" (run as the service)
    std::string serviceName = "MySQL";
    std::string defaultsFile;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--install" || a == "--install-manual" || a == "--remove") {
            o.command = a == "--remove" ? "remove" : "install";
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o.serviceName = argv[++i];
        } else if (a.rfind("--defaults-file=", 0) == 0) {
            o.defaultsFile = a.substr(16);
        }
    }
    return o;
}

std::string OwnPath() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

std::string ParentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// The server folder: the parent of the folder holding this program (VelmoraMySQL\bin\mysqld.exe).
std::string ServerFolder() { return ParentOf(ParentOf(OwnPath())); }

// A relative option file is taken from the server folder, where the batch file that names it runs.
std::string OptionFileOf(const Options& o) {
    if (o.defaultsFile.empty()) return ServerFolder() + "\\my.ini";
    bool absolute = o.defaultsFile.size() >= 2 && o.defaultsFile[1] == ':';
    return absolute ? o.defaultsFile : ServerFolder() + "\\" + o.defaultsFile;
}

int Install(const Options& o) {
    std::string binaryPath = "\"" + OwnPath() + "\"";
    if (!o.defaultsFile.empty()) binaryPath += " --defaults-file=\"" + OptionFileOf(o) + "\"";
    binaryPath += " " + o.serviceName;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        std::printf("Failed to install the service: the service manager could not be opened (error %lu).\n",
                    GetLastError());
        return 1;
    }
    SC_HANDLE service = CreateServiceA(manager, o.serviceName.c_str(), o.serviceName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    int code = 0;
    if (service != nullptr) {
        std::printf("Service successfully installed.\n");
        CloseServiceHandle(service);
    } else if (GetLastError() == ERROR_SERVICE_EXISTS) {
        std::printf("The service already exists!\n");
        code = 1;
    } else {
        std::printf("Failed to install the service (error %lu).\n", GetLastError());
        code = 1;
    }
    CloseServiceHandle(manager);
    return code;
}

int Remove(const Options& o) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceA(manager, o.serviceName.c_str(), SERVICE_ALL_ACCESS) : nullptr;
    int code = 1;
    if (service == nullptr) {
        std::printf("The service doesn't exist!\n");
    } else if (DeleteService(service)) {
        std::printf("Service successfully removed.\n");
        code = 0;
    } else {
        std::printf("Failed to remove the service (error %lu).\n", GetLastError());
    }
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return code;
}

// --- As the service ---

std::string g_optionFile;
std::string g_runFolder;
SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status{};
CRITICAL_SECTION g_lock;
HANDLE g_stopAsked = nullptr;

void Log(const std::string& text) {
    if (g_runFolder.empty()) return;
    CreateDirectoryA(g_runFolder.c_str(), nullptr);
    if (FILE* f = std::fopen((g_runFolder + "\\service.log").c_str(), "a")) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        std::fprintf(f, "%04u-%02u-%02u %02u:%02u:%02u %s\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     text.c_str());
        std::fclose(f);
    }
}

void Report(DWORD state, DWORD waitHint = 0, DWORD specificExit = 0) {
    EnterCriticalSection(&g_lock);
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    g_status.dwWin32ExitCode = specificExit ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    g_status.dwServiceSpecificExitCode = specificExit;
    g_status.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : g_status.dwCheckPoint + 1;
    g_status.dwWaitHint = waitHint;
    SetServiceStatus(g_handle, &g_status);
    LeaveCriticalSection(&g_lock);
}

void StopPendingTick() { Report(SERVICE_STOP_PENDING, 10000); }

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        Report(SERVICE_STOP_PENDING, 60000);
        SetEvent(g_stopAsked);
        return NO_ERROR;
    }
    if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
    return ERROR_CALL_NOT_IMPLEMENTED;
}

std::vector<std::string> SectionLines(const std::string& file, const char* section) {
    std::vector<char> buffer(32768);
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::vector<std::string> lines;
    for (DWORD i = 0; i < n;) {
        std::string line(&buffer[i]);
        i += static_cast<DWORD>(line.size()) + 1;
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// What the start did before the service manager was answered: the server's port, or the exit
// code of a failed start (dwServiceSpecificExitCode).
struct Started {
    int port = 0;
    int failure = 0;
};
Started g_started;

// Starts the host's server and waits until it answers. Wine's "net start" returns as soon as
// the service process has connected to the service manager, without waiting for
// SERVICE_RUNNING as Windows' does, and the installer connects right after it; so the server is
// brought up before the process connects (the service manager's start waits for that, up to
// its ServicesPipeTimeout).
Started StartServer() {
    if (GetFileAttributesA(g_optionFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Log("the option file " + g_optionFile + " does not exist");
        return {0, 2};
    }
    std::string error;
    // Wine gives a program the host account's name as the user name.
    char user[256] = {};
    DWORD userSize = sizeof user;
    if (!GetUserNameA(user, &userSize)) user[0] = '\0';
    auto command = winedbserver::TranslateOptions(SectionLines(g_optionFile, "mysqld"), ServerFolder(), g_runFolder,
                                                  user, winedbserver::HostPathOf, &error);
    if (!command) {
        Log(error);
        return {0, 2};
    }
    std::string line;
    for (const std::string& a : command->arguments) line += " " + a;
    Log("starting the host's server:" + line);
    if (!winedbserver::StartHostServer(*command, g_runFolder, &error)) {
        Log(error);
        return {0, 4};
    }
    if (!winedbserver::WaitUntilAccepting(command->port, 60000, nullptr)) {
        Log("the server did not answer on port " + std::to_string(command->port) + "; see " + command->hostRunFolder +
            "/error.log");
        return {0, 5};
    }
    Log("the server answers on port " + std::to_string(command->port));
    return {command->port, 0};
}

// Exit codes of the service (dwServiceSpecificExitCode): 0 after a clean stop.
int RunService() {
    if (g_started.failure != 0) return g_started.failure;
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stopAsked, INFINITE);
    Log("stop asked for; shutting the server down");
    std::string error;
    if (!winedbserver::ShutDownHostServer(g_started.port, g_runFolder, 60000, StopPendingTick, &error)) {
        Log(error);
        return 7;
    }
    Log("the server ended");
    return 0;
}

void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
    std::string name = argc > 0 ? argv[0] : "MySQL";
    g_handle = RegisterServiceCtrlHandlerExA(name.c_str(), Handler, nullptr);
    if (g_handle == nullptr) return;
    Report(SERVICE_START_PENDING, 10000);
    int code = RunService();
    Report(SERVICE_STOPPED, 0, static_cast<DWORD>(code));
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    if (options.command == "install") return Install(options);
    if (options.command == "remove") return Remove(options);
    g_optionFile = OptionFileOf(options);
    g_runFolder = ServerFolder() + "\\run";
    InitializeCriticalSection(&g_lock);
    g_stopAsked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    g_started = StartServer();
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), ServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherA(table)) return 0;
    // Not started by the service manager: the server started for it is shut down again.
    std::string error;
    if (g_started.failure == 0) winedbserver::ShutDownHostServer(g_started.port, g_runFolder, 60000, nullptr, &error);
    std::printf("mysqld: this program runs as the service that --install registers (error %lu)\n", GetLastError());
    return 1;
}
