// The installer program itself under the display, driven by real X input (xdotool): the pages,
// a cancel question answered "否" then "是", with screenshots of the welcome page, the custom
// install page and the dialog kept under the build folder (test-artifacts/).
#include <gtest/gtest.h>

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

#include "support/temp_machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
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

TEST(EndToEnd, ClicksThroughThePagesAndAnswersTheCancelQuestionWithRealInput) {
    if (!std::getenv("DISPLAY") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs a display and xdotool";
    const std::string installer = testing_support::BuildDir() + "/installer/app/Brennic";
    ASSERT_TRUE(fs::exists(installer)) << installer;
    const fs::path artifacts = fs::path(testing_support::BuildDir()) / "test-artifacts";

    testing_support::TempDir machine;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KANVIO_MACHINE_ROOT=", 0) != 0) env.push_back(*e);
    env.push_back("KANVIO_MACHINE_ROOT=" + machine.path());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(installer.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, installer.c_str(), nullptr, nullptr, argv, envp.data()), 0);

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
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100 * 1000);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the installer did not end after \"是\"";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
