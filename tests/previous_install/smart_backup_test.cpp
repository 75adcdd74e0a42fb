// The smart backup: what the archive holds, where it lies, that standard tools open it with the
// package password, and what a failed backup leaves (nothing that could be taken for a backup).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/build_settings.h"
#include "dbservice/service_functions.h"
#include "install_fixture.h"
#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"
#include "pipeline/smart_backup.h"
#include "platform/files.h"
#include "support/machine_programs.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SmartBackupTest : public InstallFixture {};

TEST(BackupArchiveNameTest, NameCarriesProductBuildAndLocalTime) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 15;
    t.tm_sec = 2;
    EXPECT_EQ(BackupArchiveName("Kanvio", "42907", t), "Kanvio-42907-2024-03-05 091502.db");
    t.tm_hour = 21;
    EXPECT_EQ(BackupArchiveName("Kanvio", "42907", t), "Kanvio-42907-2024-03-05 211502.db");
}

TEST_F(SmartBackupTest, ArchiveHoldsTheVisibleFilesAndOpensWithThePackagePassword) {
    const Tree visible = {
        {"Kanvio.exe", "program"},
        {"VelmoraMySQL/data/Kanvio/t.ibd", std::string(200000, 'x') + "end"},
        {"conf/config.ini", "[Database]\r\n"},
        {"lib/readonly.dll", "read-only library"},
        {"进货单导入格式模板.xls", "template"},
    };
    WriteTree("D:\\Kanvio", visible);
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\lib\\readonly.dll", win::FILE_ATTRIBUTE_READONLY));
    machine.WriteFile("D:\\Kanvio\\hidden.txt", "hidden");
    machine.WriteFile("D:\\Kanvio\\system.sys", "system");
    machine.WriteFile("D:\\Kanvio\\secret\\inner.txt", "inside a hidden folder");
    fs::create_directories(machine.Host("D:\\Kanvio\\empty"));
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\hidden.txt", win::FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\system.sys", win::FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\secret", win::FILE_ATTRIBUTE_HIDDEN));

    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    std::time_t after = std::time(nullptr);

    // Named after the product, the build and the local time of the run, in the hidden folder.
    bool named = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        named = named || context.FBackupFile == "d:\\VelmoraBack\\" + BackupArchiveName("Kanvio", "42907", local);
    }
    EXPECT_TRUE(named) << context.FBackupFile;
    ASSERT_TRUE(win::FileExists(context.FBackupFile));
    EXPECT_NE(win::GetFileAttributesA("D:\\VelmoraBack") & win::FILE_ATTRIBUTE_HIDDEN, 0u);

    EXPECT_EQ(ArchiveTree(context.FBackupFile), visible);
    const std::string archive = machine.Host(context.FBackupFile);
    const std::string out = machine.root() + "/unzipped";
    EXPECT_EQ(RunShell("unzip -qq -P '" + std::string(settings::kPackagePassword) + "' '" + archive + "' -d '" + out + "'"), 0);
    EXPECT_EQ(HostTree(out), visible);
    EXPECT_NE(RunShell("unzip -qq -o -P wrong '" + archive + "' -d '" + machine.root() + "/wrong' 2>/dev/null"), 0);
    EXPECT_NE(RunShell("zipinfo '" + archive + "' | grep -q '^-.* stor '"), 0) << "entries are deflated";

    EXPECT_EQ(ui.StatusTexts(), std::vector<std::string>{"正在进行智能备份.."});
    EXPECT_GE(ui.Count(ScriptedUi::Kind::ProgressBarShown), 1);
    ASSERT_FALSE(ui.ProgressValues().empty());
    EXPECT_EQ(ui.ProgressValues().back(), 100);
    EXPECT_EQ(TreeOf("D:\\Kanvio").size(), visible.size() + 3) << "the folder itself is left as it was";
}

TEST_F(SmartBackupTest, AnEmptyFolderIsNotBackedUp) {
    fs::create_directories(machine.Host("D:\\Kanvio"));
    context.FBackupFile.clear();
    EXPECT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    EXPECT_TRUE(context.FBackupFile.empty());
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_FALSE(win::DirectoryExists("D:\\VelmoraBack"));
}

// The backup cannot be written: the old installation's database service is brought back, the
// failure is shown, and nothing is left that a rollback could take for this run's backup.
TEST_F(SmartBackupTest, AFailedBackupRestartsTheDatabaseAndLeavesNoBackup) {
    struct Case {
        const char* name;
        std::string drive;
        bool backupFolderIsAFile;
    } cases[] = {{"install drive missing", "q", false}, {"backup folder taken by a file", "d", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallBuiltProgram(machine, "tools/testservice/testservice", "D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe");
        machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\my.ini", "[mysqld]\r\nport=3306\r\n");
        machine.WriteFile("D:\\Kanvio\\conf\\config.ini", "[Database]\r\n");
        machine.WriteFile("D:\\Kanvio\\Kanvio.exe", "program");
        if (c.backupFolderIsAFile) machine.WriteFile("D:\\VelmoraBack", "not a folder");
        context.FInstallDrive = c.drive;
        context.FCleanTarget = false;
        context.FBackupFile = "d:\\VelmoraBack\\an earlier run.db";
        RecordingUi failing;

        EXPECT_FALSE(PreviousInstallation(context, failing).SmartBackup());

        EXPECT_TRUE(context.FBackupFile.empty());
        EXPECT_EQ(failing.CurrentStatus(), "进行智能备份失败！");
        std::vector<std::string> errors = failing.Dialogs(ScriptedUi::Kind::ErrMsg);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("进行智能备份失败！ 错误：\r\n", 0), 0u) << errors[0];
        EXPECT_GT(errors[0].size(), std::string("进行智能备份失败！ 错误：\r\n\r\n").size()) << "the reason is shown";
        EXPECT_EQ(errors[0].substr(errors[0].size() - 2), "\r\n");
        EXPECT_EQ(failing.hidden, 1);
        EXPECT_EQ(GetServiceStatusText("Kanvio"), "运行") << "the old database runs again";
        for (const auto& [path, content] : TreeOf("D:\\"))
            EXPECT_EQ(path.find(".db"), std::string::npos) << path;

        RecordingUi later;
        Rollback(context, later).RollbackInstall();
        EXPECT_TRUE(later.Transcript().empty()) << "no undo is offered from a failed backup";
        StopServiceByName("Kanvio");
        RemoveServiceByName("Kanvio");
        EndMachineProcesses();
    }
}

}  // namespace
