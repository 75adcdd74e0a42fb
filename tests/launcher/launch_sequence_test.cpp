// The shippable launcher, as make-launcher builds it from the built Pellago, run as a program
// on a machine: what it writes into the unpack folder and whether it starts the installer. The
// installer it carries is the demo program, which records that it was started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "program_run.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::RunProgram;
using testing_support::WriteHostFile;

const char kUnpackDir[] = "C:\\Users\\Administrator\\AppData\\Local\\Temp\\ComPressFile";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::set<std::string> Entries(const std::string& hostFolder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(hostFolder, ec)) names.insert(e.path().filename().string());
    return names;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        installer_ = work_.path() + "/Brennic";
        fs::copy_file(testing_support::BuildDir() + "/tools/demoproduct/demo-program", installer_);
        // Larger than the copy's chunks, so that streaming shows in the byte comparison.
        package_ = work_.path() + "/inst.dll";
        WriteHostFile(package_, RandomBytes(5 * 1024 * 1024 + 17, 1));
        record_ = work_.path() + "/record.log";
        launcherFolder_ = machine_.Host("C:\\Kanvio Setup");
        fs::create_directories(launcherFolder_);
        launcher_ = launcherFolder_ + "/KanvioSetup.exe";
    }

    // The shippable launcher with the build settings' IsServer line replaced (nothing: as built;
    // an empty text: the line removed) and further carried files (type, name, bytes).
    void MakeLauncher(std::optional<std::string> isServer = std::nullopt,
                      const std::vector<std::vector<std::string>>& extras = {}) {
        std::vector<std::string> argv = {testing_support::BuildDir() + "/tools/makelauncher/make-launcher"};
        if (isServer) {
            std::string description = ReadHostFile(testing_support::BuildDir() + "/launcher/pellago_version.txt");
            const std::size_t at = description.find("IsServer=0\n");
            EXPECT_NE(at, std::string::npos);
            description.replace(at, 11, isServer->empty() ? "" : "IsServer=" + *isServer + "\n");
            WriteHostFile(work_.path() + "/version.txt", description);
            argv.insert(argv.end(), {"--version-info", work_.path() + "/version.txt"});
        }
        for (const auto& extra : extras) {
            const std::string file = work_.path() + "/" + extra[1];
            WriteHostFile(file, extra[2]);
            argv.insert(argv.end(), {"--resource", extra[0], extra[1], file});
        }
        argv.insert(argv.end(), {installer_, package_, launcher_});
        ASSERT_EQ(RunProgram(argv, {}), 0);
    }

    int RunLauncher(std::map<std::string, std::string> env = {}, const std::string& readOnlyFolder = "") {
        env.emplace("KANVIO_MACHINE_ROOT", machine_.root());
        env.emplace("KANVIO_RUN_RECORD", record_);
        env.emplace("TMP", "");
        env.emplace("TEMP", "");
        return RunProgram({launcher_}, env, readOnlyFolder);
    }

    // The lines the started installer recorded; waits a while (milliseconds) for the first
    // one, since the launcher does not wait for the installer.
    std::vector<std::string> InstallerRuns(int waitMs = 10000) {
        for (int waited = 0; !fs::exists(record_) && waited < waitMs; waited += 50) usleep(50 * 1000);
        usleep(100 * 1000);  // a second start would show by now
        return fs::exists(record_) ? Lines(ReadHostFile(record_)) : std::vector<std::string>{};
    }

    std::string Unpacked(const std::string& name) const { return machine_.Host(std::string(kUnpackDir) + "\\" + name); }

    testing_support::TempMachine machine_;
    testing_support::TempDir work_;
    std::string installer_, package_, record_, launcherFolder_, launcher_;
};

struct ModeCase {
    const char* name;
    std::optional<std::string> isServer;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LauncherModeTest : public LauncherTest, public ::testing::WithParamInterface<ModeCase> {};

// Modes 0 and 2, and a missing key (taken as mode 0): exactly the package and the installer,
// byte for byte, and the installer started from there without arguments.
TEST_P(LauncherModeTest, WritesPackageAndInstallerAndStartsTheInstaller) {
    MakeLauncher(GetParam().isServer);
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(InstallerRuns(), std::vector<std::string>{std::string(kUnpackDir) + "\\Brennic.exe|0"});
    EXPECT_EQ(Entries(machine_.Host(kUnpackDir)), (std::set<std::string>{"Brennic.exe", "inst.dll"}));
    EXPECT_TRUE(ReadHostFile(Unpacked("Brennic.exe")) == ReadHostFile(installer_));
    EXPECT_TRUE(ReadHostFile(Unpacked("inst.dll")) == ReadHostFile(package_));
    // inst.ini lived only while the settings were read.
    EXPECT_EQ(Entries(launcherFolder_), std::set<std::string>{"KanvioSetup.exe"});
}

INSTANTIATE_TEST_SUITE_P(Modes, LauncherModeTest,
                         ::testing::Values(ModeCase{"AsBuilt", std::nullopt}, ModeCase{"Mode2", "2"},
                                           ModeCase{"Unknown", "yes"}, ModeCase{"KeyMissing", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Server mode 1 with the resources a launcher normally carries: the package and the installer
// are written, then "login" is missing, so the installer is not started and nothing is said.
TEST_F(LauncherTest, ServerModeWithoutItsFilesEndsSilentlyWithoutStartingTheInstaller) {
    MakeLauncher("1");
    EXPECT_EQ(RunLauncher(), 1);  // silent, but the exit code tells the failure
    EXPECT_TRUE(InstallerRuns(1000).empty());
    EXPECT_EQ(Entries(machine_.Host(kUnpackDir)), (std::set<std::string>{"Brennic.exe", "inst.dll"}));
}

TEST_F(LauncherTest, ServerModeWritesItsThreeFilesToo) {
    MakeLauncher("1", {{"DLL", "LOGIN", "login bytes"}, {"dll", "about", "about bytes"},
                       {"Dll", "VelMySQL", RandomBytes(70000, 2)}});
    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(InstallerRuns().size(), 1u);
    EXPECT_EQ(Entries(machine_.Host(kUnpackDir)),
              (std::set<std::string>{"Brennic.exe", "inst.dll", "login.dll", "about.dll", "velmysql.dll"}));
    EXPECT_EQ(ReadHostFile(Unpacked("login.dll")), "login bytes");
    EXPECT_EQ(ReadHostFile(Unpacked("velmysql.dll")), RandomBytes(70000, 2));
}

// What an earlier run left is removed, folders included, before the new files are written; a
// file that cannot be deleted stays in the re-created folder.
TEST_F(LauncherTest, StaleUnpackFolderIsEmptiedAndRecreated) {
    MakeLauncher();
    const std::string unpack = kUnpackDir;
    machine_.WriteFile(unpack + "\\inst.dll", "old package");
    machine_.WriteFile(unpack + "\\Brennic.exe", "old installer");
    machine_.WriteFile(unpack + "\\old.txt", "stale");
    machine_.WriteFile(unpack + "\\sub\\deeper\\file.bin", "stale");
    machine_.WriteFile(unpack + "\\kept\\locked.txt", "read-only");
    ASSERT_TRUE(win::SetFileAttributesA((unpack + "\\kept\\locked.txt").c_str(), win::FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_EQ(InstallerRuns().size(), 1u);
    EXPECT_EQ(Entries(machine_.Host(unpack)), (std::set<std::string>{"Brennic.exe", "inst.dll", "kept"}));
    EXPECT_EQ(Entries(machine_.Host(unpack + "\\kept")), std::set<std::string>{"locked.txt"});
    EXPECT_TRUE(ReadHostFile(Unpacked("inst.dll")) == ReadHostFile(package_));
}

// A read-only installer left by an earlier run cannot be replaced: the launcher ends silently,
// the installer is not started, and the package already written stays.
TEST_F(LauncherTest, InstallerThatCannotBeReplacedEndsSilently) {
    MakeLauncher();
    const std::string unpack = kUnpackDir;
    machine_.WriteFile(unpack + "\\Brennic.exe", "old installer");
    ASSERT_TRUE(win::SetFileAttributesA((unpack + "\\Brennic.exe").c_str(), win::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(RunLauncher(), 1);
    EXPECT_TRUE(InstallerRuns(1000).empty());
    EXPECT_EQ(ReadHostFile(Unpacked("Brennic.exe")), "old installer");
    EXPECT_TRUE(ReadHostFile(Unpacked("inst.dll")) == ReadHostFile(package_));
}

// The temporary folder comes from TEMP here: a TMP that holds a host path is not a Windows one.
TEST_F(LauncherTest, TemporaryFolderWithSpacesStartsTheInstallerAtItsPath) {
    MakeLauncher();
    const std::string temp = "C:\\Documents and Settings\\Setup Files";
    EXPECT_EQ(RunLauncher({{"TMP", "/tmp"}, {"TEMP", temp}}), 0);
    EXPECT_EQ(InstallerRuns(), std::vector<std::string>{temp + "\\ComPressFile\\Brennic.exe|0"});
    EXPECT_TRUE(ReadHostFile(machine_.Host(temp + "\\ComPressFile\\Brennic.exe")) == ReadHostFile(installer_));
    EXPECT_FALSE(fs::exists(machine_.Host(kUnpackDir)));
}

TEST_F(LauncherTest, LaunchedFromAReadOnlyFolderEndsSilentlyAndWritesNothing) {
    MakeLauncher();
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(launcherFolder_.c_str(), 0555), 0);
    }
    const int code = RunLauncher({}, launcherFolder_);
    if (geteuid() != 0) chmod(launcherFolder_.c_str(), 0755);
    if (code == 77) GTEST_SKIP() << "no read-only mount possible here";
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(InstallerRuns(1000).empty());
    EXPECT_FALSE(fs::exists(machine_.Host(kUnpackDir)));
    EXPECT_EQ(Entries(launcherFolder_), std::set<std::string>{"KanvioSetup.exe"});
}

// Without a display the launcher does its work all the same.
TEST_F(LauncherTest, WorksWithoutADisplay) {
    MakeLauncher();
    EXPECT_EQ(RunLauncher({{"DISPLAY", ""}}), 0);
    EXPECT_EQ(InstallerRuns().size(), 1u);
}

}  // namespace
