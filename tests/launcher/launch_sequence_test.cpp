// The shippable launcher, as make-launcher builds it from the built Pellago, run as a program
// on a machine: where it unpacks, whether it starts the installer, what it leaves. The installer
// it carries is the demo program, which records that it was started and from where.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/gbk.h"
#include "program_run.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::RunProgram;
using testing_support::WriteHostFile;

const char kTempDir[] = "C:\\Users\\Administrator\\AppData\\Local\\Temp";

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

    int RunLauncher(std::map<std::string, std::string> env = {}, const std::string& readOnlyFolder = "",
                    const std::vector<std::string>& arguments = {}, const std::string& errFile = "") {
        env.emplace("KANVIO_MACHINE_ROOT", machine_.root());
        env.emplace("KANVIO_RUN_RECORD", record_);
        env.emplace("TMP", "");
        env.emplace("TEMP", "");
        std::vector<std::string> argv = {launcher_};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, env, readOnlyFolder, errFile);
    }

    // The lines the started installer recorded (the launcher has waited for it).
    std::vector<std::string> InstallerRuns() const {
        return fs::exists(record_) ? Lines(ReadHostFile(record_)) : std::vector<std::string>{};
    }

    // The unpack folder of the one recorded start, after checking that the installer ran from
    // a new private folder "ComPressFile-" + 16 hex digits in `temp`, without arguments.
    std::string UnpackFolderOfTheRun(const std::string& temp = kTempDir) {
        const std::vector<std::string> runs = InstallerRuns();
        EXPECT_EQ(runs.size(), 1u);
        if (runs.size() != 1) return "";
        std::smatch match;
        EXPECT_TRUE(std::regex_match(runs[0], match, std::regex(R"((.*\\ComPressFile-[0-9A-F]{16})\\Brennic\.exe\|0)")))
            << runs[0];
        EXPECT_EQ(match[1].str().rfind(temp + "\\", 0), 0u) << runs[0];
        return match[1].str();
    }

    // The lines of the machine's security log (one per recorded security call).
    std::vector<std::string> SecurityCalls() const {
        const std::string log = machine_.root() + "/security.log";
        return fs::exists(log) ? Lines(ReadHostFile(log)) : std::vector<std::string>{};
    }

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

// Modes 0 and 2, and a missing key (taken as mode 0): the installer is started without
// arguments from a new private folder, which is gone when the launcher ends; nothing is left
// in the temporary folder or beside the launcher (inst.ini lives in the private folder).
TEST_P(LauncherModeTest, StartsTheInstallerFromANewPrivateFolderAndRemovesIt) {
    MakeLauncher(GetParam().isServer);
    EXPECT_EQ(RunLauncher(), 0);
    const std::string unpack = UnpackFolderOfTheRun();
    EXPECT_FALSE(fs::exists(machine_.Host(unpack)));
    EXPECT_TRUE(Entries(machine_.Host(kTempDir)).empty());
    EXPECT_EQ(Entries(launcherFolder_), std::set<std::string>{"KanvioSetup.exe"});
    // The folder was made private, and the DLL search restricted before anything else.
    const std::vector<std::string> calls = SecurityCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SetDefaultDllDirectories|C:\\Kanvio Setup\\KanvioSetup.exe|LOAD_LIBRARY_SEARCH_SYSTEM32");
    // Only SYSTEM and the Administrators, the group that owns it: the same user's programs that
    // run without elevation cannot swap what the launcher starts.
    EXPECT_EQ(calls[1], "CreatePrivateDirectory|" + unpack + "|O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

INSTANTIATE_TEST_SUITE_P(Modes, LauncherModeTest,
                         ::testing::Values(ModeCase{"AsBuilt", std::nullopt}, ModeCase{"Mode2", "2"},
                                           ModeCase{"Unknown", "yes"}, ModeCase{"KeyMissing", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a system without SetDefaultDllDirectories, before anything else, the DLLs that the
// libraries load by a bare name come from System32 by full path and the current folder leaves
// the search; the launcher then works as ever.
TEST_F(LauncherTest, WithoutTheSearchUpdateLoadsTheLibrariesDllsFromSystem32First) {
    MakeLauncher();
    EXPECT_EQ(RunLauncher({{"KANVIO_DLL_SEARCH_FALLBACK", "1"}}), 0);
    UnpackFolderOfTheRun();
    const std::vector<std::string> calls = SecurityCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "LoadLibraryEx|C:\\Windows\\System32\\msimg32.dll|LOAD_WITH_ALTERED_SEARCH_PATH");
    EXPECT_EQ(calls[1], "LoadLibraryEx|C:\\Windows\\System32\\dwmapi.dll|LOAD_WITH_ALTERED_SEARCH_PATH");
    EXPECT_EQ(calls[2], "SetDllDirectory|C:\\Kanvio Setup\\KanvioSetup.exe|");
    EXPECT_EQ(calls[3].rfind("CreatePrivateDirectory|", 0), 0u) << calls[3];
}

// Server mode 1 with the resources a launcher normally carries: "login" is missing, so the
// installer is not started, the launcher says it is damaged, and what was written goes with the
// folder. (Message boxes are suppressed here: the reason goes to standard error.)
TEST_F(LauncherTest, ServerModeWithoutItsFilesEndsWithoutStartingTheInstaller) {
    MakeLauncher("1");
    EXPECT_EQ(RunLauncher({}, "", {"/SUPPRESSMSGBOXES"}, work_.path() + "/stderr.txt"), 1);
    EXPECT_NE(win::text::Utf8ToGbk(ReadHostFile(work_.path() + "/stderr.txt")).find("安装程序已损坏"), std::string::npos);
    EXPECT_TRUE(InstallerRuns().empty());
    EXPECT_TRUE(Entries(machine_.Host(kTempDir)).empty());
}

// A temporary folder on a drive without room for what the launcher carries: nothing is written,
// the installer is not started, and a silent run's log and standard error say why and what to do.
TEST_F(LauncherTest, ATemporaryDriveWithoutRoomIsToldBeforeAnythingIsWritten) {
    MakeLauncher();
    machine_.AddFixedDrive('C', 1 << 20);
    fs::create_directories(machine_.Host("C:\\Logs"));
    machine_.WriteFile("C:\\Logs\\setup.log", "\xEF\xBB\xBF" "earlier run\r\n");
    EXPECT_EQ(RunLauncher({}, "", {"/VERYSILENT", "/LOG=C:\\Logs\\setup.log"}, work_.path() + "/stderr.txt"), 1);
    EXPECT_TRUE(InstallerRuns().empty());
    EXPECT_TRUE(Entries(machine_.Host(kTempDir)).empty());
    const std::string raw = ReadHostFile(machine_.Host("C:\\Logs\\setup.log"));
    EXPECT_EQ(raw.rfind("\xEF\xBB\xBF" "earlier run\r\n", 0), 0u) << raw;  // appended after what was there
    const std::string log = win::text::Utf8ToGbk(raw.substr(3));
    EXPECT_NE(log.find("Pellago: 临时文件夹所在的磁盘空间不足"), std::string::npos) << log;
    EXPECT_NE(log.find("请清理该磁盘后重新运行安装程序"), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code: 1\r\n"), std::string::npos) << log;
    EXPECT_NE(win::text::Utf8ToGbk(ReadHostFile(work_.path() + "/stderr.txt")).find("磁盘空间不足"), std::string::npos);
    // The launcher's own log in the always-on folder holds the same.
    const std::set<std::string> logs = Entries(machine_.Host("C:\\ProgramData\\Velmora\\Kanvio\\Logs"));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs.begin()->find(" launcher.log"), std::string::npos) << *logs.begin();
    const std::string own =
        win::text::Utf8ToGbk(ReadHostFile(machine_.Host("C:\\ProgramData\\Velmora\\Kanvio\\Logs\\" + *logs.begin())).substr(3));
    EXPECT_NE(own.find("Pellago: 临时文件夹所在的磁盘空间不足"), std::string::npos) << own;
    EXPECT_NE(own.find("Exit code: 1\r\n"), std::string::npos) << own;
}

// Someone made "ComPressFile" beforehand and planted a read-only installer in it: the launcher
// neither uses nor needs that folder, and leaves it as it found it.
TEST_F(LauncherTest, APlantedUnpackFolderIsNeverUsed) {
    MakeLauncher();
    const std::string planted = std::string(kTempDir) + "\\ComPressFile";
    machine_.WriteFile(planted + "\\Brennic.exe", "#!/bin/sh\necho planted >> \"$KANVIO_RUN_RECORD\"\n");
    machine_.WriteFile(planted + "\\inst.dll", "planted package");
    ASSERT_TRUE(win::SetFileAttributesA((planted + "\\Brennic.exe").c_str(), win::FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(RunLauncher(), 0);
    EXPECT_NE(UnpackFolderOfTheRun(), planted);
    EXPECT_EQ(Entries(machine_.Host(kTempDir)), std::set<std::string>{"ComPressFile"});
    EXPECT_EQ(Entries(machine_.Host(planted)), (std::set<std::string>{"Brennic.exe", "inst.dll"}));
    EXPECT_EQ(ReadHostFile(machine_.Host(planted + "\\inst.dll")), "planted package");
}

// The temporary folder comes from TEMP here: a TMP that holds a host path is not a Windows one.
TEST_F(LauncherTest, TemporaryFolderWithSpacesStartsTheInstallerAtItsPath) {
    MakeLauncher();
    const std::string temp = "C:\\Documents and Settings\\Setup Files";
    ASSERT_TRUE(fs::create_directories(machine_.Host(temp)));
    EXPECT_EQ(RunLauncher({{"TMP", "/tmp"}, {"TEMP", temp}}), 0);
    UnpackFolderOfTheRun(temp);
    EXPECT_TRUE(Entries(machine_.Host(temp)).empty());
    EXPECT_TRUE(Entries(machine_.Host(kTempDir)).empty());
}

// A write-protected stick, a CD or a read-only share: the launcher writes nothing beside itself,
// so it works from there as from anywhere.
TEST_F(LauncherTest, LaunchedFromAReadOnlyFolderStartsTheInstaller) {
    MakeLauncher();
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(launcherFolder_.c_str(), 0555), 0);
    }
    const int code = RunLauncher({}, launcherFolder_);
    if (geteuid() != 0) chmod(launcherFolder_.c_str(), 0755);
    if (code == 77) GTEST_SKIP() << "no read-only mount possible here";
    EXPECT_EQ(code, 0);
    UnpackFolderOfTheRun();
    EXPECT_EQ(Entries(launcherFolder_), std::set<std::string>{"KanvioSetup.exe"});
}

// A deployment tool reads the silent launcher's exit code. The carried installer here is a
// script that never records its code the way the installer does: a 1 without that record is
// what the system gives a process ended from outside (taskkill /f), so it is no "start-up
// failed, nothing changed" but the launcher's own 7; so is a 0 without it (what Wine's
// taskkill /f gives), never "installed". The installer's recorded codes pass (the unattended
// suite runs the real one through the launcher).
TEST_F(LauncherTest, AnInstallerEndedFromOutsideIsNotTakenForAStartUpFailure) {
    const std::pair<const char*, int> cases[] = {
        {"kill -KILL $$", 7},  // ended from outside: exit code 1 on this machine as on Windows
        {"exit 1", 7},
        {"exit 0", 7},
        {"exit 4", 4},
        {"exit 9", 7},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        WriteHostFile(installer_, std::string("#!/bin/sh\ntest -n \"$BRENNIC_EXIT_RECORD\" || exit 3\n") + body + "\n");
        MakeLauncher();
        EXPECT_EQ(RunLauncher({}, "", {"/VERYSILENT"}), expected);
        EXPECT_TRUE(Entries(machine_.Host(kTempDir)).empty());
        fs::remove(launcher_);
    }
}

// Without a display the launcher does its work all the same.
TEST_F(LauncherTest, WorksWithoutADisplay) {
    MakeLauncher();
    EXPECT_EQ(RunLauncher({{"DISPLAY", ""}}), 0);
    EXPECT_EQ(InstallerRuns().size(), 1u);
}

}  // namespace
