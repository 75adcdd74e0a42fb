// The smart backup: what the archive holds, where it lies, that standard tools open it with the
// package password, and what a failed backup leaves (nothing that could be taken for a backup).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <filesystem>

#include "common/build_settings.h"
#include "dbservice/service_functions.h"
#include "install_fixture.h"
#include "archive/zip_folder.h"
#include "pipeline/package_extraction.h"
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

TEST_F(SmartBackupTest, ArchiveHoldsAllButHiddenAndSystemFilesAndOpensWithThePackagePassword) {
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

    // Only hidden and system files stay out: the files inside a hidden folder are the user's.
    Tree stored = visible;
    stored.emplace_back("secret/inner.txt", "inside a hidden folder");
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(ArchiveTree(context.FBackupFile), stored);
    const std::string archive = machine.Host(context.FBackupFile);
    const std::string out = machine.root() + "/unzipped";
    EXPECT_EQ(RunShell("unzip -qq -P '" + std::string(settings::kPackagePassword) + "' '" + archive + "' -d '" + out + "'"), 0);
    EXPECT_EQ(HostTree(out), stored);
    EXPECT_NE(RunShell("unzip -qq -o -P wrong '" + archive + "' -d '" + machine.root() + "/wrong' 2>/dev/null"), 0);
    EXPECT_NE(RunShell("zipinfo '" + archive + "' | grep -q '^-.* stor '"), 0) << "entries are deflated";

    EXPECT_EQ(ui.StatusTexts(), std::vector<std::string>{"正在进行智能备份.."});
    EXPECT_GE(ui.Count(ScriptedUi::Kind::ProgressBarShown), 1);
    ASSERT_FALSE(ui.ProgressValues().empty());
    EXPECT_EQ(ui.ProgressValues().back(), 100);
    EXPECT_EQ(TreeOf("D:\\Kanvio").size(), visible.size() + 3) << "the folder itself is left as it was";
}

// A link in the old folder (to a file or a folder elsewhere) is neither followed nor stored,
// and the log says so for each, so that whoever restores knows what the archive lacks.
TEST_F(SmartBackupTest, LinksAreLeftOutAndEachIsLogged) {
    WriteTree("D:\\Kanvio", {{"Kanvio.exe", "program"}});
    machine.WriteFile("C:\\images\\x-ray.dcm", "the clinic's pictures, elsewhere");
    fs::create_directory_symlink(machine.Host("C:\\images"), machine.Host("D:\\Kanvio\\影像"));
    fs::create_directories(machine.Host("D:\\Kanvio\\conf"));
    fs::create_symlink(machine.Host("C:\\images\\x-ray.dcm"), machine.Host("D:\\Kanvio\\conf\\latest.dcm"));

    ASSERT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    EXPECT_EQ(ArchiveTree(context.FBackupFile), (Tree{{"Kanvio.exe", "program"}}));
    std::vector<std::string> lines = ui.LogLines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"智能备份不包含链接（未跟随）：D:\\Kanvio\\conf\\latest.dcm",
                                               "智能备份不包含链接（未跟随）：D:\\Kanvio\\影像"}));
    EXPECT_TRUE(win::FileExists("C:\\images\\x-ray.dcm"));
}

TEST_F(SmartBackupTest, AnEmptyFolderIsNotBackedUp) {
    fs::create_directories(machine.Host("D:\\Kanvio"));
    context.FBackupFile.clear();
    EXPECT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    EXPECT_TRUE(context.FBackupFile.empty());
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_FALSE(win::DirectoryExists("D:\\VelmoraBack"));
}

// Two runs within one second never share an archive: an archive of the name the clock gives
// already exists, so the new one takes a name of its own and the old one stays as it was.
TEST_F(SmartBackupTest, AnArchiveOfTheSameSecondIsNeverReplaced) {
    WriteTree("D:\\Kanvio", {{"Kanvio.exe", "program"}});
    // The names of the next few seconds, each taken already.
    std::vector<std::string> taken;
    for (std::time_t t = std::time(nullptr), end = t + 5; t <= end; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        taken.push_back("D:\\VelmoraBack\\" + BackupArchiveName("Kanvio", "42907", local));
        machine.WriteFile(taken.back(), "an earlier run's archive");
    }
    ASSERT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    for (const std::string& name : taken) EXPECT_EQ(*win::ReadFileBytes(name), "an earlier run's archive") << name;
    EXPECT_EQ(ArchiveTree(context.FBackupFile), (Tree{{"Kanvio.exe", "program"}}));
    EXPECT_NE(context.FBackupFile.find(" (2).db"), std::string::npos) << context.FBackupFile;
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

// Whatever a fresh install over an installation deletes, this run's archive holds: files in
// hidden folders of the database are stored and then deleted; hidden and system files are
// neither stored nor deleted.
TEST_F(SmartBackupTest, NoFileTheRunDeletesIsMissingFromItsBackup) {
    const Tree installation = {
        {"Kanvio.exe", "program"},
        {"VelmoraMySQL/data/Kanvio/t.ibd", "table"},
        {"VelmoraMySQL/data/Kanvio/history/h.ibd", "history in a hidden folder"},
        {"VelmoraMySQL/data/Kanvio/sys.ibd", "a system file"},
        {"VelmoraMySQL/data/ibdata1", "space"},
        {"conf/config.ini", "[Database]\r\n"},
    };
    WriteTree("D:\\Kanvio", installation);
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio\\history", win::FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio\\sys.ibd", win::FILE_ATTRIBUTE_SYSTEM));
    context.FCleanTarget = false;
    context.FUpgrade = false;
    PreviousInstallation previous(context, ui);
    ASSERT_TRUE(previous.SmartBackup());
    previous.RemoveOldDatabase();

    const Tree after = TreeOf("D:\\Kanvio");
    const Tree archived = ArchiveTree(context.FBackupFile);
    for (const auto& file : installation) {
        const bool deleted = std::find(after.begin(), after.end(), file) == after.end();
        const bool stored = std::find(archived.begin(), archived.end(), file) != archived.end();
        EXPECT_TRUE(stored || !deleted) << file.first << " was deleted without a backup";
    }
    EXPECT_EQ(after, (Tree{{"Kanvio.exe", "program"},
                           {"VelmoraMySQL/data/Kanvio/sys.ibd", "a system file"},
                           {"conf/config.ini", "[Database]\r\n"}}));
}

// Runs body in a child process that kills itself when the progress it reports first reaches
// the percentage: the state a run killed in the middle of writing leaves behind.
class KilledAtProgress : public RecordingUi {
public:
    explicit KilledAtProgress(int percent) : percent_(percent) {}
    void SetProgress(double percent) override {
        if (percent >= percent_ && percent < 100) ::raise(SIGKILL);
    }

private:
    int percent_;
};

void RunKilled(const std::function<void(UserInterface&)>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        KilledAtProgress ui(40);
        body(ui);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed mid-way";
}

std::vector<std::string> PartFiles(const Tree& tree) {
    std::vector<std::string> names;
    for (const auto& [path, content] : tree)
        if (path.find(".part") != std::string::npos) names.push_back(path);
    return names;
}

// A run killed while it extracted the package, and one killed while it wrote the backup, leave
// their half-written files; the next run removes them before its backup, which never holds them.
TEST_F(SmartBackupTest, TheNextRunRemovesWhatKilledRunsLeftHalfWritten) {
    std::string big(6 * 1024 * 1024, '\0');
    unsigned seed = 7;
    for (char& c : big) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    machine.WriteFile("C:\\product\\lib\\big.dll", big);
    machine.WriteFile("C:\\product\\conf\\config.ini", "[Database]\r\n");
    archive::ZipFolderOptions zip;
    zip.password = settings::kPackagePassword;
    archive::ZipFolder("C:\\product", "C:\\inst.dll", zip);

    machine.WriteFile("D:\\Kanvio\\Kanvio.exe", "program");
    machine.WriteFile("D:\\Kanvio\\lib\\old.dll", big);  // enough to read for the backup to be killed
    context.FCleanTarget = false;
    RunKilled([&](UserInterface& killed) { PreviousInstallation(context, killed).SmartBackup(); });
    ASSERT_EQ(PartFiles(TreeOf("D:\\VelmoraBack")).size(), 1u) << "the killed backup left its file";
    RunKilled([&](UserInterface& killed) {
        PackageExtraction(context, killed).UnzipPackage("C:\\inst.dll", context.InstallDir());
    });
    ASSERT_EQ(PartFiles(TreeOf("D:\\Kanvio")).size(), 1u) << "the killed extraction left its file";
    machine.WriteFile("D:\\Kanvio\\notes.part", "a file of the user's that only looks similar");

    ASSERT_TRUE(PreviousInstallation(context, ui).SmartBackup());
    EXPECT_EQ(PartFiles(TreeOf("D:\\Kanvio")), std::vector<std::string>{"notes.part"});
    EXPECT_EQ(PartFiles(ArchiveTree(context.FBackupFile)), std::vector<std::string>{"notes.part"});
    const Tree backups = TreeOf("D:\\VelmoraBack");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(PartFiles(backups).empty());
}

}  // namespace
