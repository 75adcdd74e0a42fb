// The always-on log of the installer: the real program on a machine root, refused quickly by
// its switches (no package needed), and the error dialog's last line in the installer's own
// process. The runs that install are checked in unattended_install_test.cpp (each case's log is
// also in the always-on folder) and the wizard's in the shell's end-to-end test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "common/run_logs.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/security.h"
#include "support/host_files.h"
#include "support/scripted_ui.h"
#include "support/temp_machine.h"
#include "unattended/logged_interface.h"
#include "unattended/setup_log.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const char kFolder[] = "C:\\ProgramData\\Velmora\\Kanvio\\Logs";

class AlwaysOnLog : public ::testing::Test {
protected:
    void SetUp() override {
        win::ForceDirectories("C:\\Setup");
        fs::copy_file(BuildDir() + "/installer/app/Brennic", machine.Host("C:\\Setup\\Brennic.exe"));
    }

    // Runs the installer without a display; its exit status.
    int Run(const std::vector<std::string>& args) {
        std::string command = "env KANVIO_MACHINE_ROOT='" + machine.root() + "' DISPLAY= '" +
                              machine.Host("C:\\Setup\\Brennic.exe") + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        const int status = std::system((command + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The folder's files with their text (GBK, without the byte order mark).
    std::map<std::string, std::string> Logs() {
        std::map<std::string, std::string> logs;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(machine.Host(kFolder), ec)) {
            const std::string raw = ReadHostText(e.path().string());
            logs[e.path().filename()] = win::text::Utf8ToGbk(raw.rfind("\xEF\xBB\xBF", 0) == 0 ? raw.substr(3) : raw);
        }
        return logs;
    }

    TempMachine machine;
};

}  // namespace

// A command line that carries both passwords: the log tells the refusal, without them.
TEST_F(AlwaysOnLog, ARefusedRunLogsItsCommandLineWithoutThePasswords) {
    const std::string db = settings::kDbPassword, package = settings::kPackagePassword;
    ASSERT_EQ(Run({"/VERYSILENT", "/PASSWORD=" + db, "/DIR=D:\\" + package + "\\Kanvio"}), 1);
    const std::map<std::string, std::string> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    const auto& [name, text] = *logs.begin();
    EXPECT_TRUE(common::IsRunLogName(name)) << name;
    EXPECT_NE(name.find(" install.log"), std::string::npos) << name;
    EXPECT_NE(text.find("Command line: Brennic /VERYSILENT /PASSWORD=**** /DIR=D:\\****\\Kanvio"), std::string::npos) << text;
    EXPECT_NE(text.find("Refused: /PASSWORD"), std::string::npos) << text;
    EXPECT_NE(text.find("Exit code: 1"), std::string::npos) << text;
    EXPECT_EQ(text.find(db), std::string::npos) << text;
    EXPECT_EQ(text.find(package), std::string::npos) << text;
}

// Twenty logs there: the next run's log takes the oldest one's place; a file of another name
// stays, however old.
TEST_F(AlwaysOnLog, TheTwentyFirstRunRemovesTheOldest) {
    std::vector<std::string> earlier;
    for (int day = 1; day <= common::kRunLogsKept; ++day) {
        earlier.push_back("2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + " 09.15.00 install.log");
        machine.WriteFile(std::string(kFolder) + "\\" + earlier.back(), "earlier run");
    }
    machine.WriteFile(std::string(kFolder) + "\\notes.txt", "mine");
    ASSERT_EQ(Run({"/VERYSILENT", "/QUIET"}), 1);
    std::map<std::string, std::string> logs = Logs();
    EXPECT_EQ(logs.size(), static_cast<std::size_t>(common::kRunLogsKept) + 1);
    EXPECT_EQ(logs.count(earlier.front()), 0u);
    for (std::size_t i = 1; i < earlier.size(); ++i) EXPECT_EQ(logs.count(earlier[i]), 1u) << earlier[i];
    EXPECT_EQ(logs["notes.txt"], "mine");
    logs.erase("notes.txt");
    for (const std::string& name : earlier) logs.erase(name);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs.begin()->second.find("Refused: /QUIET is not a switch"), std::string::npos) << logs.begin()->second;
}

// An error dialog of the run ends with the line that names the log; the log itself holds the
// message as it was. The folder is the private one.
TEST(AlwaysOnLogDialog, AnErrorDialogNamesTheLog) {
    TempMachine machine;
    ScriptedUi window;
    installer::SetupLog log;
    log.OpenRunLog();
    ASSERT_FALSE(log.RunLogPath().empty());
    EXPECT_EQ(log.RunLogPath().rfind(std::string(kFolder) + "\\", 0), 0u) << log.RunLogPath();
    installer::LoggedInterface ui(log, window);
    ui.ShowErrMsg("数据库升级失败！");
    EXPECT_EQ(window.Dialogs(ScriptedUi::Kind::ErrMsg),
              std::vector<std::string>{"数据库升级失败！\r\n日志：" + log.RunLogPath()});
    const std::string text = win::text::Utf8ToGbk(ReadHostText(machine.Host(log.RunLogPath())));
    EXPECT_NE(text.find("Error dialog: 数据库升级失败！\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("日志："), std::string::npos) << text;

    EXPECT_EQ(win::GetFolderAccessText(kFolder), win::PrivateFolderAccessText());
    EXPECT_EQ(win::GetOwnerText(kFolder), win::AdministratorsOwnerText());
    // What the host can show of it: nobody but the owner gets in.
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(machine.Host(kFolder)).permissions() & others, fs::perms::none);
}
