// The machine tool's sc and net commands, run as a person runs them on the machine root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/services.h"
#include "support/machine_programs.h"
#include "support/temp_machine.h"

using namespace testing_support;

namespace {

// Runs the built winroot tool as a child process and checks the exit code and text of its sc and
// net commands. Winroot collects both into an Output, whose code stays -1 if no normal exit was
// seen. The test registers one service through the API and then works on it through the commands
// alone; start, query, stop and delete build on each other, so their order matters.
struct Output {
    int code = -1;
    std::string text;
};

// The arguments are taken by value because the program and its --root option are put in front:
// {"sc", "query", "Nope"} runs as winroot --root <root> sc query Nope. Standard output and error
// share one pipe, so the text holds both.
Output Winroot(const std::string& root, std::vector<std::string> args) {
    std::string program = BuildDir() + "/tools/winroot/winroot";
    args.insert(args.begin(), {program, "--root", root});
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The pointers refer into the strings of args, which must not change from here on; execv
        // needs the closing null.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached when execv fails. _exit ends the child without running the exit handlers copied
        // from the test program.
        _exit(127);
    }
    ::close(fds[1]);
    Output out;
    char buffer[4096];
    // Reads to the end before waiting for the child, which would otherwise block on a full pipe.
    // The end comes once every copy of the write end is closed, hence the close above; a process
    // that inherits the pipe and keeps it open would hold this loop.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(WinrootServiceCommandsTest, ScAndNetSpeakTheWindowsCommandsLanguage) {
    TempMachine machine;
    // Declared after the machine and so destroyed before it.
    MachineProcessesEnder ender;
    InstallBuiltProgram(machine, "tools/testservice/testservice", "C:\\svc\\testservice.exe");
    win::SC_HANDLE manager = win::OpenSCManagerA(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
    win::SC_HANDLE service = win::CreateServiceA(manager, "Demo", "Demo", win::SERVICE_ALL_ACCESS,
                                                 win::SERVICE_WIN32_OWN_PROCESS, win::SERVICE_DEMAND_START,
                                                 win::SERVICE_ERROR_NORMAL, "\"C:\\svc\\testservice.exe\"", nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    // The registration outlives the handles; from here the commands have to find the service by
    // name.
    win::CloseServiceHandle(service);
    win::CloseServiceHandle(manager);
    const std::string& root = machine.root();

    Output missing = Winroot(root, {"sc", "query", "Nope"});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.text.find("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:"), std::string::npos) << missing.text;

    Output start = Winroot(root, {"net", "start", "Demo"});
    EXPECT_EQ(start.code, 0) << start.text;
    EXPECT_NE(start.text.find("The Demo service was started successfully."), std::string::npos) << start.text;
    // Starting a running service must be told apart from success, by exit code 2.
    EXPECT_EQ(Winroot(root, {"net", "start", "Demo"}).code, 2);

    Output query = Winroot(root, {"sc", "query", "Demo"});
    EXPECT_EQ(query.code, 0);
    EXPECT_NE(query.text.find("SERVICE_NAME: Demo"), std::string::npos) << query.text;
    // 4 is the Windows number for the running state; the match includes the column spacing.
    EXPECT_NE(query.text.find("STATE              : 4  RUNNING"), std::string::npos) << query.text;

    Output stop = Winroot(root, {"net", "stop", "Demo"});
    EXPECT_EQ(stop.code, 0) << stop.text;
    EXPECT_NE(stop.text.find("The Demo service was stopped successfully."), std::string::npos) << stop.text;
    Output notStarted = Winroot(root, {"net", "stop", "Demo"});
    EXPECT_NE(notStarted.text.find("The Demo service is not started."), std::string::npos) << notStarted.text;

    EXPECT_NE(Winroot(root, {"sc", "delete", "Demo"}).text.find("[SC] DeleteService SUCCESS"), std::string::npos);
    // After the deletion the name must fail to resolve, as "Nope" did at the start.
    EXPECT_NE(Winroot(root, {"sc", "query", "Demo"}).code, 0);
}

}  // namespace
