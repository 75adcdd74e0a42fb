// The start-up sequence in this process, where the test can step in between the writing of the
// carried files and the start of the installer: what is written, what is refused, what a
// failure leaves, and the exit code an ended installer gives the launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launch_sequence.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "program_run.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

struct SilentView : launcher::WaitView {
    void ShowBusyCursor() override {}
    void ShowDefaultCursor() override {}
    void Close() override { ++closed; }
    int closed = 0;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::set<std::string> Entries(const std::string& hostFolder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(hostFolder, ec)) names.insert(e.path().filename().string());
    return names;
}

const char kLauncher[] = "C:\\Setup\\KanvioSetup.exe";

class LaunchSteps : public ::testing::Test {
protected:
    LaunchSteps() : tmp_("TMP", "C:\\Temp"), temp_("TEMP", "C:\\Temp"), record_("KANVIO_RUN_RECORD", work_.path() + "/record.log") {
        win::ForceDirectories("C:\\Temp");
        installer_ = work_.path() + "/Brennic";
        fs::copy_file(testing_support::BuildDir() + "/tools/demoproduct/demo-program", installer_);
        package_ = work_.path() + "/inst.dll";
        WriteHostFile(package_, std::string(3 * 1024 * 1024 + 5, 'p'));
    }
    ~LaunchSteps() override {
        if (carried_ != nullptr) win::FreeLibrary(carried_);
    }

    // Makes the launcher with make-launcher (IsServer=1 when `serverFiles`, which are carried
    // too) and opens it for its resources.
    void MakeLauncher(const std::map<std::string, std::string>& serverFiles = {}) {
        std::vector<std::string> argv = {testing_support::BuildDir() + "/tools/makelauncher/make-launcher"};
        if (!serverFiles.empty()) {
            std::string description = ReadHostFile(testing_support::BuildDir() + "/launcher/pellago_version.txt");
            description.replace(description.find("IsServer=0"), 10, "IsServer=1");
            WriteHostFile(work_.path() + "/version.txt", description);
            argv.insert(argv.end(), {"--version-info", work_.path() + "/version.txt"});
        }
        for (const auto& [name, bytes] : serverFiles) {
            WriteHostFile(work_.path() + "/" + name, bytes);
            argv.insert(argv.end(), {"--resource", "dll", name, work_.path() + "/" + name});
        }
        argv.insert(argv.end(), {installer_, package_, machine_.Host(kLauncher)});
        fs::create_directories(machine_.Host("C:\\Setup"));
        // The tool runs on the host: the Windows temporary folder of this test is none of its.
        ASSERT_EQ(testing_support::RunProgram(argv, {{"TMP", ""}, {"TEMP", ""}}), 0);
        carried_ = win::LoadLibraryExA(kLauncher, nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(carried_, nullptr);
    }

    bool Run(const std::function<void()>& beforeStart) {
        return launcher::RunLaunchSequence(kLauncher, carried_, view_, nullptr, beforeStart);
    }

    int InstallerStarts() const {
        const std::string record = work_.path() + "/record.log";
        if (!fs::exists(record)) return 0;
        const std::string text = ReadHostFile(record);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    testing_support::TempMachine machine_;
    testing_support::TempDir work_;
    ScopedEnv tmp_, temp_, record_;
    std::string installer_, package_;
    win::HMODULE carried_ = nullptr;
    SilentView view_;
};

// What lies in the unpack folder when the installer is about to start: the carried files, byte
// for byte, nothing else (inst.ini is gone); afterwards the folder is gone too.
TEST_F(LaunchSteps, WritesExactlyTheCarriedFiles) {
    const std::map<std::string, std::string> serverFiles = {
        {"login", "login bytes"}, {"about", "about bytes"}, {"velmysql", std::string(70000, 'v')}};
    for (bool serverMode : {false, true}) {
        SCOPED_TRACE(serverMode ? "server mode 1" : "mode 0");
        MakeLauncher(serverMode ? serverFiles : std::map<std::string, std::string>{});
        std::set<std::string> written;
        ASSERT_TRUE(Run([&] {
            const std::string folder = machine_.Host(launcher::UnpackDir);
            written = Entries(folder);
            EXPECT_TRUE(ReadHostFile(folder + "/Brennic.exe") == ReadHostFile(installer_));
            EXPECT_TRUE(ReadHostFile(folder + "/inst.dll") == ReadHostFile(package_));
            if (serverMode) {
                EXPECT_EQ(ReadHostFile(folder + "/velmysql.dll"), std::string(70000, 'v'));
            }
        }));
        std::set<std::string> expected = {"Brennic.exe", "inst.dll"};
        if (serverMode) expected.insert({"login.dll", "about.dll", "velmysql.dll"});
        EXPECT_EQ(written, expected);
        EXPECT_EQ(launcher::InstIniPath, launcher::UnpackDir + "\\inst.ini");
        EXPECT_FALSE(win::DirectoryExists(launcher::UnpackDir));
        EXPECT_TRUE(Entries(machine_.Host("C:\\Temp")).empty());
        win::FreeLibrary(carried_);
        carried_ = nullptr;
    }
    EXPECT_EQ(InstallerStarts(), 2);
}

// A file changed, cut or swapped between its writing and the start is not what the launcher
// carries: the installer is not started and the folder goes.
TEST_F(LaunchSteps, AFileChangedBeforeTheStartIsRefused) {
    MakeLauncher();
    const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
        {"a byte added to the package", [](const std::string& folder) {
             std::string bytes = ReadHostFile(folder + "/inst.dll");
             WriteHostFile(folder + "/inst.dll", bytes + "x");
         }},
        {"the installer swapped for one of the same size", [](const std::string& folder) {
             std::string bytes = ReadHostFile(folder + "/Brennic.exe");
             bytes[bytes.size() / 2] ^= 1;
             WriteHostFile(folder + "/Brennic.exe", bytes);
         }},
        {"the installer deleted", [](const std::string& folder) { fs::remove(folder + "/Brennic.exe"); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Run([&] { change(machine_.Host(launcher::UnpackDir)); }));
        EXPECT_FALSE(win::DirectoryExists(launcher::UnpackDir));
    }
    EXPECT_EQ(InstallerStarts(), 0);
    EXPECT_TRUE(Entries(machine_.Host("C:\\Temp")).empty());
}

TEST(LaunchFailure, AMissingPackageFailsAndLeavesNoUnpackFolder) {
    testing_support::TempMachine machine;
    ScopedEnv tmp("TMP", "C:\\Temp");
    ScopedEnv temp("TEMP", "C:\\Temp");
    ASSERT_TRUE(win::ForceDirectories("C:\\Temp"));
    machine.WriteFile("C:\\Setup\\KanvioSetup.exe", "a launcher that carries nothing");
    win::HMODULE carried = win::LoadLibraryExA("C:\\Setup\\KanvioSetup.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(carried, nullptr);

    SilentView view;
    EXPECT_FALSE(launcher::RunLaunchSequence("C:\\Setup\\KanvioSetup.exe", carried, view));
    EXPECT_EQ(view.closed, 1);
    EXPECT_TRUE(Entries(machine.Host("C:\\Temp")).empty());
    win::FreeLibrary(carried);
}

// The installer's own codes pass; a code it never gives means that it crashed, and a 1 or a 0
// that it did not record as its own that it was ended from outside.
TEST(LaunchFailure, ExitCodeOfAnEndedInstaller) {
    struct Case {
        win::DWORD installer;
        bool recorded;
        int launcher;
    };
    const Case cases[] = {
        {0, true, 0},  {1, true, 1},  {1, false, 7},          {4, true, 4},          {4, false, 4},
        {5, true, 5},  {6, true, 6},  {7, true, 7},           {255, false, 7},       {0xC0000005, false, 7},
        {0, false, 7}, {6, false, 6}, {0xC000013A, false, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::LauncherExitCode(c.installer, c.recorded), c.launcher) << c.installer << " " << c.recorded;
    // In a window nobody reads the code: 0, but for a crash or an end from outside with 1.
    const Case inWindow[] = {
        {0, true, 0}, {0, false, 0}, {1, true, 0}, {1, false, 7}, {4, false, 0}, {6, true, 0}, {255, false, 7},
    };
    for (const Case& c : inWindow)
        EXPECT_EQ(launcher::LauncherExitCode(c.installer, c.recorded, false), c.launcher) << c.installer << " " << c.recorded;
}

}  // namespace
