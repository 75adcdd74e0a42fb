// The handling of what an earlier installation left, row by row as the install run meets it:
// the target-folder check, the upgrade choice, the product services, the smart backup and the
// removal of the old database. The product services are real services of the machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbservice/service_functions.h"
#include "install_fixture.h"
#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace installer;
using namespace testing_support;

namespace {

enum class Folder { Missing, Empty, UnrelatedNested, UnrelatedFlat, UnrelatedReadOnly, Installation, ConfigurationOnly };
enum class Services { Running, Stopped, Removed };

const Tree kNested = {{"notes.txt", "notes"}, {"photos/2023/p2.jpg", "p2"}, {"photos/p1.jpg", "p1"}};
const Tree kFlat = {{"notes.txt", "notes"}, {"todo.txt", "todo"}};
const Tree kInstallation = {
    {"Kanvio.exe", "old program"},       {"VelmoraMySQL/data/Kanvio/t.ibd", "old table"},
    {"VelmoraMySQL/data/ibdata1", "old space"}, {"VelmoraMySQL/my.ini", "[mysqld]\r\nport=3306\r\n"},
    {"conf/config.ini", "[Database]\r\n"}, {"lib/a.dll", "old library"},
};
const Tree kInstallationWithoutData = {
    {"Kanvio.exe", "old program"}, {"VelmoraMySQL/my.ini", "[mysqld]\r\nport=3306\r\n"},
    {"conf/config.ini", "[Database]\r\n"}, {"lib/a.dll", "old library"},
};

struct Row {
    const char* id;
    Folder folder;
    bool dbService;               // the product's database service is registered (and running)
    std::vector<bool> confirms;   // answers to ShowConfirmMsg: the continue question, the warning
    std::vector<bool> yesNos;     // answers to the upgrade question
    bool proceeds;
    bool cleanTarget;
    bool upgrade;
    Services services;
    Tree folderAfter;
    bool archive;
    Tree archived;
};

const Row kRows[] = {
    {"MissingFolderWithoutService", Folder::Missing, false, {}, {}, true, true, false, Services::Removed, {}, false, {}},
    {"EmptyFolderUpgradeChosen", Folder::Empty, true, {}, {true}, true, true, true, Services::Removed, {}, false, {}},
    {"EmptyFolderFreshChosen", Folder::Empty, true, {true}, {false}, true, true, false, Services::Removed, {}, false, {}},
    // A folder of the user's files is backed up before it is emptied: every file deleted is in
    // the archive, and what the archive leaves out (hidden files) or what resists stays.
    {"UnrelatedFilesInSubfolders", Folder::UnrelatedNested, false, {true}, {}, true, true, false, Services::Removed, {},
     true, kNested},
    {"UnrelatedFilesWithoutSubfolder", Folder::UnrelatedFlat, false, {true}, {}, true, true, false, Services::Removed, {},
     true, kFlat},
    {"UnrelatedFileThatResistsDeletion", Folder::UnrelatedReadOnly, true, {true}, {true}, true, true, true,
     Services::Removed, {{"hidden.txt", "hidden"}, {"locked.txt", "locked"}}, true,
     {{"locked.txt", "locked"}, {"notes.txt", "notes"}, {"todo.txt", "todo"}}},
    // Without its service (lost to a rollback cut short) the installation still holds the
    // user's data: it is asked about like one whose service exists.
    {"InstallationWithoutServiceUpgradeChosen", Folder::Installation, false, {true}, {true}, true, false, true,
     Services::Stopped, kInstallation, true, kInstallation},
    {"InstallationWithoutServiceFreshChosen", Folder::Installation, false, {true, true}, {false}, true, false, false,
     Services::Stopped, kInstallationWithoutData, true, kInstallation},
    {"ConfigurationWithoutDatabase", Folder::ConfigurationOnly, false, {true}, {}, true, false, false, Services::Stopped,
     kInstallationWithoutData, true, kInstallationWithoutData},
    {"InstallationUpgradeChosen", Folder::Installation, true, {true}, {true}, true, false, true, Services::Stopped,
     kInstallation, true, kInstallation},
    {"InstallationFreshChosen", Folder::Installation, true, {true, true}, {false}, true, false, false, Services::Stopped,
     kInstallationWithoutData, true, kInstallation},
    {"UserDoesNotContinue", Folder::Installation, true, {false}, {}, false, false, false, Services::Running, kInstallation,
     false, {}},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.id; }

class PreviousInstallationTest : public InstallFixture, public ::testing::WithParamInterface<Row> {
protected:
    void Prepare(const Row& row) {
        switch (row.folder) {
            case Folder::Missing: break;
            case Folder::Empty: fs::create_directories(machine.Host("D:\\Kanvio")); break;
            case Folder::UnrelatedNested: WriteTree("D:\\Kanvio", kNested); break;
            case Folder::UnrelatedFlat: WriteTree("D:\\Kanvio", kFlat); break;
            case Folder::UnrelatedReadOnly:
                WriteTree("D:\\Kanvio", kFlat);
                machine.WriteFile("D:\\Kanvio\\locked.txt", "locked");
                ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\locked.txt", win::FILE_ATTRIBUTE_READONLY));
                machine.WriteFile("D:\\Kanvio\\hidden.txt", "hidden");
                ASSERT_TRUE(win::SetFileAttributesA("D:\\Kanvio\\hidden.txt", win::FILE_ATTRIBUTE_HIDDEN));
                break;
            case Folder::Installation: WriteTree("D:\\Kanvio", kInstallation); break;
            case Folder::ConfigurationOnly: WriteTree("D:\\Kanvio", kInstallationWithoutData); break;
        }
        // The database service's program sits elsewhere, so the folder's files do not depend on it.
        if (row.dbService) RegisterService("Kanvio", "C:\\svc\\bin\\mysqld.exe");
        RegisterService(kBackupServiceName, "C:\\svc\\backstow.exe");
        RegisterService(kFtpServiceName, "C:\\svc\\orlix.exe");
        for (const char* name : {"Kanvio", kBackupServiceName, kFtpServiceName})
            if (row.dbService || name != std::string("Kanvio")) StartService(name);
        for (bool a : row.confirms) ui.QueueConfirm(a);
        for (bool a : row.yesNos) ui.QueueYesNo(a);
    }

    // Steps 1 to 10 of the install run, as far as they concern the previous installation.
    bool RunPreparation() {
        context.FCleanTarget = true;
        PreviousInstallation previous(context, ui);
        if (!previous.CheckTargetFolder()) return false;
        context.FBackupFile.clear();
        context.FUpgrade = false;
        previous.DecideUpgrade();
        previous.StopOldServices();
        if (!previous.SmartBackup()) return false;
        previous.ClearCleanTarget();
        previous.RemoveOldDatabase();
        return true;
    }
};

TEST_P(PreviousInstallationTest, DecisionTable) {
    const Row& row = GetParam();
    Prepare(row);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(RunPreparation(), row.proceeds);
    EXPECT_EQ(context.FCleanTarget, row.cleanTarget);
    EXPECT_EQ(context.FUpgrade, row.upgrade);
    EXPECT_EQ(ui.UnscriptedQuestions(), 0);
    EXPECT_EQ(ui.Count(ScriptedUi::Kind::ConfirmMsg) + ui.Count(ScriptedUi::Kind::ConfirmYesNoMsg),
              static_cast<int>(row.confirms.size() + row.yesNos.size()));
    EXPECT_TRUE(win::DirectoryExists("D:\\Kanvio")) << "the folder is created and never removed";

    std::vector<std::string> status;
    if (row.proceeds) status = {"停止数据库服务", "", "停止Kanvio自动备份服务", "停止FTP服务"};
    if (row.archive) status.push_back("正在进行智能备份..");
    if (row.proceeds && row.cleanTarget)
        status.insert(status.end(), {"卸载数据库服务", "卸载Kanvio自动备份服务", "卸载FTP服务"});
    EXPECT_EQ(ui.StatusTexts(), status);

    const char* expected = row.services == Services::Running   ? "运行"
                           : row.services == Services::Stopped ? "停止"
                                                               : nullptr;
    for (const char* name : {"Kanvio", kBackupServiceName, kFtpServiceName}) {
        if (!row.dbService && name == std::string("Kanvio")) continue;
        std::string missing = std::string("无法找到(") + name + ")服务";
        EXPECT_EQ(GetServiceStatusText(name), expected ? expected : missing) << name;
    }

    EXPECT_EQ(TreeOf("D:\\Kanvio"), row.folderAfter);
    if (row.folder == Folder::UnrelatedNested) {
        EXPECT_EQ(HostFolders(machine.Host("D:\\Kanvio")), (std::vector<std::string>{"photos", "photos/2023"}));
    }
    if (row.folderAfter == kInstallationWithoutData && row.folder == Folder::Installation) {
        EXPECT_TRUE(win::DirectoryExists("D:\\Kanvio\\VelmoraMySQL\\data\\Kanvio")) << "database folders stay, empty";
    }

    EXPECT_EQ(!context.FBackupFile.empty(), row.archive);
    if (row.archive) {
        EXPECT_EQ(context.FBackupFile.rfind("d:\\VelmoraBack\\Kanvio-42907-", 0), 0u) << context.FBackupFile;
        EXPECT_EQ(ArchiveTree(context.FBackupFile), row.archived);
    } else {
        EXPECT_FALSE(win::DirectoryExists("D:\\VelmoraBack"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PreviousInstallationTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

class PreparationTest : public InstallFixture {};

// The questions end only with the upgrade chosen or the warning confirmed; closing the warning
// goes back to the upgrade question. Without the product's database service nothing is asked.
TEST_F(PreparationTest, UpgradeQuestionsUntilUpgradeOrConfirmedWarning) {
    struct Case {
        const char* name;
        std::string serviceName;
        bool registered;
        std::vector<bool> yesNos;
        std::vector<bool> confirms;
        std::vector<std::string> dialogs;  // U: upgrade question, W: warning
        bool before;
        bool after;
    } cases[] = {
        {"upgrade at once", "Kanvio", true, {true}, {}, {"U"}, false, true},
        {"fresh install confirmed", "Kanvio", true, {false}, {true}, {"U", "W"}, true, false},
        {"warning closed, then upgrade", "Kanvio", true, {false, true}, {false}, {"U", "W", "U"}, false, true},
        {"warning closed twice, then confirmed", "Kanvio", true, {false, false, false}, {false, false, true},
         {"U", "W", "U", "W", "U", "W"}, true, false},
        {"no service of that name", "Kanvio", false, {}, {}, {}, true, true},
        {"no service name", "", true, {}, {}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered) RegisterService("Kanvio", "C:\\svc\\bin\\mysqld.exe");
        DbServiceName = c.serviceName;
        RecordingUi answers;
        for (bool a : c.yesNos) answers.QueueYesNo(a);
        for (bool a : c.confirms) answers.QueueConfirm(a);
        context.FUpgrade = c.before;
        PreviousInstallation(context, answers).DecideUpgrade();

        std::vector<std::string> shown;
        for (const ScriptedUi::Event& e : answers.Transcript()) {
            if (e.kind == ScriptedUi::Kind::ConfirmYesNoMsg) shown.push_back(e.text == kUpgradeQuestion ? "U" : "?");
            if (e.kind == ScriptedUi::Kind::ConfirmMsg) shown.push_back(e.text == kFreshInstallWarning ? "W" : "?");
        }
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_EQ(context.FUpgrade, c.after);
        RemoveServiceByName("Kanvio");
    }
}

TEST(IsFolderEmptyTest, EveryEntryCountsAndTheTrailingBackslashDoesNot) {
    TempMachine machine;
    machine.WriteFile("C:\\hidden\\h.txt", "h");
    ASSERT_TRUE(win::SetFileAttributesA("C:\\hidden\\h.txt", win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM));
    fs::create_directories(machine.Host("C:\\nested\\sub"));
    fs::create_directories(machine.Host("C:\\empty"));
    struct Case {
        const char* folder;
        bool empty;
    } cases[] = {{"C:\\empty", true}, {"C:\\missing", true}, {"C:\\hidden", false}, {"C:\\nested", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsFolderEmpty(c.folder), c.empty) << c.folder;
        EXPECT_EQ(IsFolderEmpty(std::string(c.folder) + "\\"), c.empty) << c.folder;
    }
}

// A clean target on a drive root (a path box holding "D:\", or the bare "\" of an empty one)
// would have every file of the drive deleted: such a folder is never emptied.
TEST_F(PreparationTest, ADriveRootIsNeverEmptied) {
    machine.WriteFile("D:\\photos\\p1.jpg", "p1");
    // The bare "\" is taken from the current drive: make that D: for this test.
    char previous[win::MAX_PATH] = {};
    win::GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(win::SetCurrentDirectoryA("D:\\photos"));
    machine.WriteFile("C:\\Back\\this-run.db", "archive");
    context.FBackupFile = "C:\\Back\\this-run.db";
    for (const char* box : {"D:\\", "D:", "d:/", "", "\\"}) {
        SCOPED_TRACE(box);
        pathBox = box;
        context.FCleanTarget = true;
        PreviousInstallation(context, ui).ClearCleanTarget();
        EXPECT_EQ(TreeOf("D:\\"), (Tree{{"photos/p1.jpg", "p1"}}));
    }
    win::SetCurrentDirectoryA(previous);
}

// The old database, and the files of a clean target, go only when this run's backup archive
// holds them.
TEST_F(PreparationTest, NothingIsDeletedWithoutABackupOfThisRun) {
    for (const Tree& tree : {kInstallation, kNested}) {
        WriteTree("D:\\Kanvio", tree);
        context.FCleanTarget = tree == kNested;
        context.FUpgrade = false;
        for (const std::string& backup : {std::string(), std::string("d:\\VelmoraBack\\gone.db")}) {
            context.FBackupFile = backup;
            PreviousInstallation previous(context, ui);
            previous.ClearCleanTarget();
            previous.RemoveOldDatabase();
            EXPECT_EQ(TreeOf("D:\\Kanvio"), tree) << backup;
        }
        fs::remove_all(machine.Host("D:\\Kanvio"));
    }
}

}  // namespace
