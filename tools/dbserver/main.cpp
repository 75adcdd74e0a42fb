// mysqld.exe of the package: the installation's database server.
//
//   mysqld --install [NAME] [--defaults-file=FILE]   register the service NAME (default MySQL)
//   mysqld --remove [NAME]                           remove it
//   mysqld [--defaults-file=FILE] [--console]        run the server in the foreground
// Started by the service control manager it runs as the service: it reads the option file
// (FILE, else my.ini of the server folder), runs the host's MariaDB server on 127.0.0.1 with
// that port, the installation's data folder and the server options of the file that shape the
// data (character set, collation, SQL mode, ...: server_options.h), also for a data folder it
// makes on its first start, reports RUNNING once the server answers, and on a stop request
// shuts the server down cleanly before it reports STOPPED.
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "dbhost/mariadb_host.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/services.h"
#include "server_config.h"
#include "server_options.h"

namespace {

void Say(const std::string& gbk) {
    std::string utf8 = win::text::GbkToUtf8(gbk);
    std::fprintf(stdout, "%s\n", utf8.c_str());
    std::fflush(stdout);
}

struct Options {
    std::string command;  // "install", "remove" or "" (run)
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

std::string OptionFileOf(const Options& o) {
    return o.defaultsFile.empty() ? dbserver::OwnBaseDir() + "\\my.ini" : o.defaultsFile;
}

int Install(const Options& o) {
    char self[win::MAX_PATH * 4] = {};
    win::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string binaryPath = std::string("\"") + self + "\"";
    if (!o.defaultsFile.empty()) binaryPath += " --defaults-file=\"" + o.defaultsFile + "\"";
    binaryPath += " " + o.serviceName;
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        Say("Failed to install the service: the service manager could not be opened.");
        return 1;
    }
    win::SC_HANDLE service = win::CreateServiceA(
        manager, o.serviceName.c_str(), o.serviceName.c_str(), win::SERVICE_ALL_ACCESS, win::SERVICE_WIN32_OWN_PROCESS,
        win::SERVICE_AUTO_START, win::SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    int code = 0;
    if (service != nullptr) {
        Say("Service successfully installed.");
        win::CloseServiceHandle(service);
    } else if (win::GetLastError() == win::ERROR_SERVICE_EXISTS) {
        Say("The service already exists!");
        code = 1;
    } else {
        Say("Failed to install the service (error " + std::to_string(win::GetLastError()) + ").");
        code = 1;
    }
    win::CloseServiceHandle(manager);
    return code;
}

int Remove(const Options& o) {
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    win::SC_HANDLE service = manager ? win::OpenServiceA(manager, o.serviceName.c_str(), win::SERVICE_ALL_ACCESS) : nullptr;
    int code = 1;
    if (service == nullptr) {
        Say("The service doesn't exist!");
    } else if (win::DeleteService(service)) {
        Say("Service successfully removed.");
        code = 0;
    } else {
        Say("Failed to remove the service (error " + std::to_string(win::GetLastError()) + ").");
    }
    if (service) win::CloseServiceHandle(service);
    if (manager) win::CloseServiceHandle(manager);
    return code;
}

// --- Running the server ---

// What the run reports to, as the service or in the foreground.
struct Runner {
    virtual ~Runner() = default;
    virtual void Progress() {}
    virtual void Running() {}
    virtual bool WaitForStop(int milliseconds) = 0;  // true once a stop was asked for
};

// Runs the server until a stop is asked for or it ends by itself. 0 after a clean stop.
int RunServer(const std::string& optionFile, const std::string& databaseName, Runner& runner) {
    std::string error;
    std::optional<dbserver::ServerConfig> config = dbserver::LoadServerConfig(optionFile, &error);
    if (!config) {
        Say("mysqld: " + error);
        return 2;
    }
    const dbserver::ServerOptions options = dbserver::ReadServerOptions(optionFile);
    for (const std::string& line : options.ignored) Say("mysqld: not used from " + optionFile + ": " + line);
    if (!dbhost::IsDataDirInitialized(config->hostDataDir)) {
        // A server folder without data gets a new data folder with the product's account; its
        // database is made under the options, so it has the character set they ask for.
        std::vector<std::string> databases;
        if (!databaseName.empty()) databases.push_back(databaseName);
        if (!dbhost::InitializeDataDir(config->hostDataDir, config->hostRunDir, settings::kDbPassword, databases,
                                       &error, options.passed)) {
            Say("mysqld: " + error);
            return 3;
        }
    }
    dbhost::ServerSettings settings;
    settings.dataDir = config->hostDataDir;
    settings.runDir = config->hostRunDir;
    settings.port = config->port;
    settings.options = options.passed;
    pid_t pid = dbhost::StartServer(dbhost::WriteOptionFile(settings), &error);
    if (pid < 0) {
        Say("mysqld: " + error);
        return 4;
    }
    auto tick = [](void* context) { static_cast<Runner*>(context)->Progress(); };
    if (!dbhost::WaitUntilAccepting(config->port, pid, 120000, tick, &runner)) {
        Say("mysqld: the server did not start; see " + config->hostRunDir + "/error.log");
        dbhost::StopServer(pid, 10000);
        return 5;
    }
    runner.Running();
    while (!runner.WaitForStop(200)) {
        int status = 0;
        if (dbhost::ServerEnded(pid, &status)) {
            Say("mysqld: the server ended by itself");
            return 6;
        }
    }
    return dbhost::StopServer(pid, 60000) ? 0 : 7;
}

// --- As the service ---

std::mutex g_mutex;
std::condition_variable g_stopAsked;
bool g_stop = false;
win::SERVICE_STATUS_HANDLE g_handle = nullptr;
win::SERVICE_STATUS g_status{};
std::string g_optionFile;

void Report(win::DWORD state, win::DWORD waitHint = 0, win::DWORD specificExit = 0) {
    g_status.dwServiceType = win::SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted =
        state == win::SERVICE_RUNNING ? win::SERVICE_ACCEPT_STOP | win::SERVICE_ACCEPT_SHUTDOWN : 0;
    g_status.dwWin32ExitCode = specificExit ? win::ERROR_SERVICE_SPECIFIC_ERROR : 0;
    g_status.dwServiceSpecificExitCode = specificExit;
    g_status.dwCheckPoint = (state == win::SERVICE_RUNNING || state == win::SERVICE_STOPPED) ? 0 : g_status.dwCheckPoint + 1;
    g_status.dwWaitHint = waitHint;
    win::SetServiceStatus(g_handle, &g_status);
}

void Handler(win::DWORD control) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (control == win::SERVICE_CONTROL_STOP || control == win::SERVICE_CONTROL_SHUTDOWN) {
        g_stop = true;
        Report(win::SERVICE_STOP_PENDING, 60000);
        g_stopAsked.notify_all();
    } else {
        win::SetServiceStatus(g_handle, &g_status);
    }
}

struct ServiceRunner : Runner {
    void Progress() override {
        std::lock_guard<std::mutex> guard(g_mutex);
        Report(win::SERVICE_START_PENDING, 60000);
    }
    void Running() override {
        std::lock_guard<std::mutex> guard(g_mutex);
        Report(win::SERVICE_RUNNING);
    }
    bool WaitForStop(int milliseconds) override {
        std::unique_lock<std::mutex> lock(g_mutex);
        return g_stopAsked.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return g_stop; });
    }
};

void ServiceMain(win::DWORD argc, win::LPSTR* argv) {
    std::string name = argc > 0 ? argv[0] : "";
    g_handle = win::RegisterServiceCtrlHandlerA(name.c_str(), Handler);
    if (g_handle == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Report(win::SERVICE_START_PENDING, 60000);
    }
    ServiceRunner runner;
    int code = RunServer(g_optionFile, name, runner);
    std::lock_guard<std::mutex> guard(g_mutex);
    Report(win::SERVICE_STOPPED, 0, static_cast<win::DWORD>(code));
}

// --- In the foreground ---

struct ConsoleRunner : Runner {
    sigset_t signals;
    ConsoleRunner() {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    void Running() override { Say("mysqld: ready for connections"); }
    bool WaitForStop(int milliseconds) override {
        timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        return sigtimedwait(&signals, nullptr, &timeout) > 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);
    if (options.command == "install") return Install(options);
    if (options.command == "remove") return Remove(options);
    g_optionFile = OptionFileOf(options);
    win::SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>("MySQL"), ServiceMain}, {nullptr, nullptr}};
    if (win::StartServiceCtrlDispatcherA(table)) return 0;
    if (win::GetLastError() != win::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return 1;
    ConsoleRunner runner;
    return RunServer(g_optionFile, "", runner);
}
