// The installer program itself on a display of its own, driven by real X input (xdotool): the
// pages, a cancel question answered "否" then "是", with screenshots of the welcome page, the
// custom install page and the dialog kept under the build folder (test-artifacts/). The display
// is private so that windows and pointer movements of other tests running at the same time
// cannot get in the way.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "support/temp_machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The display the programs of this test use (":N"), set once the private server runs.
std::string g_display;

// A virtual X server of the test's own, ended with the test.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char number[32] = {};
        if (pid_ && poll(&p, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0) display_ = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
    }
    ~PrivateDisplay() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(("DISPLAY=" + g_display + " " + command).c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool Have(const char* tool) { return !Run(std::string("command -v ") + tool).empty(); }

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// xdotool's shell-style geometry of a window.
Geometry GeometryOf(const std::string& window) {
    Geometry g;
    std::istringstream in(Run("xdotool getwindowgeometry --shell " + window));
    std::string line;
    while (std::getline(in, line)) {
        auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
        if (line.rfind("X=", 0) == 0) g.x = value("X=");
        if (line.rfind("Y=", 0) == 0) g.y = value("Y=");
        if (line.rfind("WIDTH=", 0) == 0) g.w = value("WIDTH=");
        if (line.rfind("HEIGHT=", 0) == 0) g.h = value("HEIGHT=");
    }
    return g;
}

// Visible windows of the process, waiting (polling xdotool) up to a few seconds for `count`.
std::vector<std::string> WindowsOf(pid_t pid, std::size_t count) {
    std::vector<std::string> windows;
    for (int attempt = 0; attempt < 100; ++attempt) {
        windows.clear();
        std::istringstream in(Run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        for (std::string id; in >> id;) windows.push_back(id);
        if (windows.size() == count) break;
        usleep(100 * 1000);
    }
    return windows;
}

// Screenshot of a window as PNG; the colour "r,g,b" of a point of it.
void Screenshot(const std::string& window, const fs::path& file) {
    fs::create_directories(file.parent_path());
    Run("import -window " + window + " " + file.string());
}

std::string PixelOf(const fs::path& file, int x, int y) {
    return Run("convert " + file.string() + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
               std::to_string(y) + "}.r)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
               "}.g)],%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
}

std::string SizeOf(const fs::path& file) { return Run("identify -format '%wx%h' " + file.string()); }

void ClickAt(const std::string& window, int x, int y) {
    Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
        " sleep 0.1 click 1");
}

// Takes screenshots of the window until the point shows the colour (the program has handled
// the input and repainted), for up to ten seconds; the last screenshot stays in `file`.
std::string WaitForPixel(const std::string& window, const fs::path& file, int x, int y, const std::string& rgb) {
    std::string seen;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Screenshot(window, file);
        seen = PixelOf(file, x, y);
        if (seen == rgb) break;
        usleep(100 * 1000);
    }
    return seen;
}

// Starts the installer without switches on the private display and the machine; its pid, 0
// when it cannot be started.
pid_t StartInstaller(const std::string& installer, const std::string& machineRoot) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("KANVIO_MACHINE_ROOT=", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
    }
    env.push_back("KANVIO_MACHINE_ROOT=" + machineRoot);
    env.push_back("DISPLAY=" + g_display);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(installer.c_str()), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, installer.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

// The program's exit code once it ends, waiting up to five seconds; -1 when it has not ended
// by then (it is killed).
int ExitCodeWithin5s(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100 * 1000);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The text of the one log in the always-on log folder (a host folder), GBK; empty when the folder
// holds no log or more than one.
std::string OnlyRunLog(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
    if (files.size() != 1) return "";
    std::string raw;
    if (FILE* f = std::fopen(files[0].c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) raw.append(buf, n);
        std::fclose(f);
    }
    return win::text::Utf8ToGbk(raw.rfind("\xEF\xBB\xBF", 0) == 0 ? raw.substr(3) : raw);
}

TEST(EndToEnd, ClicksThroughThePagesAndAnswersTheCancelQuestionWithRealInput) {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "the private display did not start";
    g_display = display.Name();
    const std::string installer = testing_support::BuildDir() + "/installer/app/Brennic";
    ASSERT_TRUE(fs::exists(installer)) << installer;
    const fs::path artifacts = fs::path(testing_support::BuildDir()) / "test-artifacts";

    testing_support::TempDir machine;
    const pid_t pid = StartInstaller(installer, machine.path());
    ASSERT_NE(pid, 0);

    std::vector<std::string> windows = WindowsOf(pid, 1);
    ASSERT_EQ(windows.size(), 1u);
    const std::string main = windows[0];
    Geometry g = GeometryOf(main);
    EXPECT_EQ(g.w, 549);
    EXPECT_EQ(g.h, 354);

    // The links come up with the line above them once the default folder is chosen, about a
    // second after showing.
    EXPECT_EQ(WaitForPixel(main, artifacts / "installer-welcome.png", 300, 307, "216,216,216"), "216,216,216");
    EXPECT_EQ(SizeOf(artifacts / "installer-welcome.png"), "549x354");
    EXPECT_EQ(PixelOf(artifacts / "installer-welcome.png", 300, 10), "93,152,30");    // top bar
    EXPECT_EQ(PixelOf(artifacts / "installer-welcome.png", 300, 150), "255,255,255");  // page

    ClickAt(main, 60, 328);  // "自定义安装>>"
    EXPECT_EQ(WaitForPixel(main, artifacts / "installer-setdir.png", 300, 172, "255,255,225"), "255,255,225");

    ClickAt(main, 505, 328);  // "取消"
    windows = WindowsOf(pid, 2);
    ASSERT_EQ(windows.size(), 2u);
    std::string dialog = windows[0] == main ? windows[1] : windows[0];
    Geometry d = GeometryOf(dialog);
    EXPECT_EQ(d.w, 357);
    EXPECT_EQ(d.h, 219);
    EXPECT_EQ(d.x, g.x + (g.w - d.w) / 2);  // centred over the main window
    EXPECT_EQ(WaitForPixel(dialog, artifacts / "installer-dialog.png", 200, 10, "93,152,30"), "93,152,30");
    EXPECT_EQ(PixelOf(artifacts / "installer-dialog.png", 0, 100), "160,160,160");  // border

    ClickAt(dialog, 182 + 38, 176 + 13);  // "否"
    windows = WindowsOf(pid, 1);
    EXPECT_EQ(windows.size(), 1u);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the installer ended on \"否\"";

    ClickAt(main, 505, 328);
    windows = WindowsOf(pid, 2);
    ASSERT_EQ(windows.size(), 2u);
    dialog = windows[0] == main ? windows[1] : windows[0];
    ClickAt(dialog, 94 + 38, 176 + 13);  // "是"
    EXPECT_EQ(ExitCodeWithin5s(pid), 0) << "after \"是\"";

    // The wizard's run left its always-on log: the lines of a /LOG= file, the wizard's exit code.
    const std::string log = OnlyRunLog(machine.path() + "/drive_c/ProgramData/Velmora/Kanvio/Logs");
    EXPECT_NE(log.find("Command line: Brennic\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Installer version "), std::string::npos) << log;
    EXPECT_NE(log.find("Outcome: cancelled before any change\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code: 0\r\n"), std::string::npos) << log;
}

// While another installer runs (it holds the machine's installation mutex), the installer shows
// only the message that says so (no main window, so no run can start) and ends with 6 once the
// message is closed.
TEST(EndToEnd, ASecondInstallerSaysAnotherIsRunningAndEnds) {
    if (!Have("Xvfb") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "the private display did not start";
    g_display = display.Name();
    const std::string installer = testing_support::BuildDir() + "/installer/app/Brennic";
    const fs::path artifacts = fs::path(testing_support::BuildDir()) / "test-artifacts";

    testing_support::TempMachine machine;
    win::HANDLE first = win::CreateMutexA(nullptr, win::TRUE, "Global\\VelmoraKanvioSetup");
    ASSERT_NE(first, nullptr);
    const pid_t pid = StartInstaller(installer, machine.root());
    ASSERT_NE(pid, 0);
    const std::vector<std::string> windows = WindowsOf(pid, 1);
    ASSERT_EQ(windows.size(), 1u);
    const Geometry d = GeometryOf(windows[0]);
    EXPECT_EQ(d.w, 368);  // the error dialog, no main window
    EXPECT_EQ(WaitForPixel(windows[0], artifacts / "installer-another-running.png", 200, 10, "93,152,30"), "93,152,30");
    ClickAt(windows[0], 145 + 38, 176 + 13);  // "确定"
    EXPECT_EQ(ExitCodeWithin5s(pid), 6) << "after its message";
    win::CloseHandle(first);
    const std::string log = OnlyRunLog(machine.Host("C:\\ProgramData\\Velmora\\Kanvio\\Logs"));
    EXPECT_NE(log.find("Outcome: another installation is running on this machine; nothing was changed"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Exit code: 6\r\n"), std::string::npos) << log;
}

}  // namespace
