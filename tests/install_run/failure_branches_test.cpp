// The install run's branches, one case each, as the user sees them: the exact order of the
// status texts and dialogs from the first question to the end, with the package's real
// database server behind it. After a failure the status line never claims success.
#include <functional>

#include "install_run_fixture.h"

using namespace installer;
using namespace install_run_test;

namespace {

using Lines = std::vector<std::string>;

// Chains the expected pieces below into one transcript; the left side is taken by value, so
// appending never changes a shared constant.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "S " status text, "E " error dialog, "C " confirmation, "Y " yes/no question.
Lines Shown(const ScriptedUi& ui) {
    // Events of other kinds are dropped, so the expected lists need not mention them, while the
    // order among the four kept kinds stays as recorded.
    Lines lines;
    for (const ScriptedUi::Event& e : ui.Transcript()) {
        switch (e.kind) {
            case ScriptedUi::Kind::Status: lines.push_back("S " + e.text); break;
            case ScriptedUi::Kind::ErrMsg: lines.push_back("E " + e.text); break;
            case ScriptedUi::Kind::ConfirmMsg: lines.push_back("C " + e.text); break;
            case ScriptedUi::Kind::ConfirmYesNoMsg: lines.push_back("Y " + e.text); break;
            default: break;
        }
    }
    return lines;
}

// A bare "S " is a status text set to empty; it counts as an event and has to match like the
// others.
const Lines kStopServices = {"S 停止数据库服务", "S ", "S 停止Kanvio自动备份服务", "S 停止FTP服务"};
const Lines kRemoveServices = {"S 卸载数据库服务", "S 卸载Kanvio自动备份服务", "S 卸载FTP服务"};
// These constants are initialised from top to bottom at program start, so a list must stand below
// the lists it is built from.
const Lines kIntoEmptyFolder = kStopServices + kRemoveServices;
// The folder's files are backed up before the folder is emptied.
const Lines kIntoUnrelatedFolder = Lines{"C 当前安装路径可能已安装过本软件，是否继续执行安装？"} + kStopServices +
                                   Lines{"S 正在进行智能备份.."} + kRemoveServices;
const Lines kExtract = {"S 正在进行程序安装..."};
const Lines kStartService = {"S ", "S 正在安装及启动服务 Kanvio，请稍等 ..."};
// The undo as seen when the restored server starts again. Where the restored folder has no server
// to register, the case spells out its own lines instead.
const Lines kUndo = {"Y 安装过程中出现错误，是否进行撤销安装操作！", "S 停止数据库服务", "S 卸载数据库服务", "S ",
                     "S 安装程序出错，正在进行撤销安装...", "S 注册数据库服务成功，正在启动服务...",
                     "S 启动数据库服务成功，安装数据库成功！"};
const Lines kClosing = {"S 正在初始化启动程序.."};

// Texts up to the backup when the folder holds an installation. Choosing a fresh install adds one
// more confirmation, the warning about deleting the old data; unlike the other two openings, this
// one has no lines for removing the services.
Lines IntoInstallation(bool upgrade) {
    Lines lines = {"C 当前安装路径可能已安装过本软件，是否继续执行安装？", "Y 发现旧的Kanvio软件，是否在旧版本上升级？"};
    if (!upgrade)
        lines.push_back("C 警告：您选择了安装全新的Kanvio软件，旧的数据文件将被完全删除！\r\n\r\n"
                        "确定要删除旧的数据库，全新安装Kanvio软件吗？");
    return lines + kStopServices + Lines{"S 正在进行智能备份.."};
}

// One plain line, then one line for each pending script with its position, the total and its
// serial number: {3} gives the plain text and "... (1/1) - 3"; {1, 2} gives "(1/2) - 1" and "(2/2)
// - 2" after it.
Lines Upgrade(const std::vector<int>& serials) {
    const std::string text = "S 正在升级数据库,请不要结束安装..";
    Lines lines = {text};
    for (std::size_t i = 0; i < serials.size(); ++i)
        lines.push_back(text + " (" + std::to_string(i + 1) + "/" + std::to_string(serials.size()) + ") - " +
                        std::to_string(serials[i]));
    return lines;
}

// Adds a script to the two defaults. An existing installation has already recorded 1 and 2, so an
// upgrade runs only this one, while an empty folder runs all three.
PackageSpec WithScript3(const std::string& sql) {
    PackageSpec spec;
    spec.scripts.emplace_back("0003_more.sql", sql);
    return spec;
}

// What the folder holds before the run. Upgrade and Fresh both start from a finished installation
// and differ only in the answers given.
enum class Target { Empty, Unrelated, Upgrade, Fresh };

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    Target target;
    PackageSpec package;
    bool undo;                  // the answer to the undo question, when it comes
    Lines shown;
    InstallOutcome outcome;
    std::vector<std::string> applied;  // the scripts recorded afterwards; empty: not looked at
    const char* patientRow;            // the row written before the run: "kept", "gone" or null
};

PackageSpec Damaged(const char* entry) {
    PackageSpec spec;
    spec.damagedEntry = entry;
    return spec;
}
// The member pointer lets one helper switch off any of the package's bool parts, such as
// &PackageSpec::serverStarts.
PackageSpec Without(bool PackageSpec::*part) {
    PackageSpec spec;
    spec.*part = false;
    return spec;
}

// Cases with an empty folder expect no undo question after a failure, as there is nothing to go
// back to. A failed extraction ends the run without the closing text; later failures still reach
// it. In ErrorRaisedInTheDatabaseStretch the script "CREATE TABLE" has words 0 and 1 only, so the
// guard's reading of word 2 raises "List index out of bounds (2)": the status already shows (3/3)
// - 3, but only scripts 1 and 2 are recorded.
const Case kCases[] = {
    {"ExtractionFailsWithoutUndo", Target::Empty, Damaged("Kanvio.exe"), true,
     kIntoEmptyFolder + kExtract + Lines{"S 解压安装程序失败", "E 解压安装程序失败"}, InstallOutcome::ExtractionFailed,
     {}, nullptr},
    {"ExtractionFailsAndIsUndone", Target::Upgrade, Damaged("Kanvio.exe"), true,
     IntoInstallation(true) + kExtract + kUndo + Lines{"S 解压安装程序失败", "E 解压安装程序失败"},
     InstallOutcome::ExtractionFailed, {"1", "2"}, "kept"},
    {"DatabaseConfigurationFailsWithoutBackup", Target::Empty, Without(&PackageSpec::withServer), true,
     kIntoEmptyFolder + kExtract +
         Lines{"S ", "S 数据库服务文件配置失败!", "S 正在安装及启动服务 Kanvio，请稍等 ...", "S 启动数据库服务失败，请稍后再试。",
               "E 连接数据库失败！更新数据库失败！"} +
         kClosing,
     InstallOutcome::FinishedAfterFailure, {}, nullptr},
    {"DatabaseConfigurationFailsAndIsUndone", Target::Unrelated, Without(&PackageSpec::withServer), true,
     kIntoUnrelatedFolder + kExtract + Lines{"S ", "S 数据库服务文件配置失败!"} +
         Lines{"Y 安装过程中出现错误，是否进行撤销安装操作！", "S 停止数据库服务", "S 卸载数据库服务", "S ",
               "S 安装程序出错，正在进行撤销安装...", "S 注册数据库服务失败，请检查安装文件..."} +
         kClosing,
     InstallOutcome::FinishedAfterFailure, {}, nullptr},
    {"ServiceStartFailsAndIsUndone", Target::Fresh, Without(&PackageSpec::serverStarts), true,
     IntoInstallation(false) + kExtract + kStartService + Lines{"S 启动数据库服务失败，请稍后再试。"} + kUndo + kClosing,
     InstallOutcome::FinishedAfterFailure, {"1", "2"}, "kept"},
    {"ConnectionFails", Target::Empty, Without(&PackageSpec::withScriptStore), true,
     kIntoEmptyFolder + kExtract + kStartService + Lines{"E 连接数据库失败！更新数据库失败！"} + kClosing,
     InstallOutcome::FinishedAfterFailure, {}, nullptr},
    {"SchemaUpgradeFailsAndIsUndone", Target::Upgrade, WithScript3("insert into no_such_table values (1)"), true,
     IntoInstallation(true) + kExtract + kStartService + Upgrade({3}) + Lines{"E 更新数据库脚本失败！"} + kUndo + kClosing,
     InstallOutcome::FinishedAfterFailure, {"1", "2"}, "kept"},
    {"SchemaUpgradeFailsUndoDeclined", Target::Upgrade, WithScript3("insert into no_such_table values (1)"), false,
     IntoInstallation(true) + kExtract + kStartService + Upgrade({3}) +
         Lines{"E 更新数据库脚本失败！", "Y 安装过程中出现错误，是否进行撤销安装操作！"} + kClosing,
     InstallOutcome::FinishedAfterFailure, {"1", "2"}, "kept"},
    {"ErrorRaisedInTheDatabaseStretch", Target::Empty, WithScript3("CREATE TABLE"), true,
     kIntoEmptyFolder + kExtract + kStartService + Upgrade({1, 2, 3}) + kClosing +
         Lines{"E List index out of bounds (2)"},
     InstallOutcome::FinishedAfterFailure, {"1", "2"}, nullptr},
    {"UpgradeOfAnInstallation", Target::Upgrade, WithScript3("insert into patient (id, name) values (2, 'new')"), true,
     IntoInstallation(true) + kExtract + kStartService + Upgrade({3}) + kClosing, InstallOutcome::Finished,
     {"1", "2", "3"}, "kept"},
    {"FreshInstallOverAnInstallation", Target::Fresh, PackageSpec{}, true,
     IntoInstallation(false) + kExtract + kStartService + Upgrade({1, 2}) + kClosing, InstallOutcome::Finished,
     {"1", "2"}, "gone"},
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FailureBranchesTest : public InstallRunTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // The base installs a sleep that returns at once, so it must run before the reset below;
        // its TearDown puts back the sleep it saved.
        InstallRunTest::SetUp();
        // The undo starts the restored server through the service polls: they wait for real.
        installer::SetPollSleep({});
    }
};

TEST_P(FailureBranchesTest, StatusTextsAndDialogsInOrder) {
    const Case& c = GetParam();
    const bool installation = c.target == Target::Upgrade || c.target == Target::Fresh;
    if (installation) {
        // Runs with its own scripted interface and window, so nothing of this first installation
        // gets into the transcript compared below.
        InstallExisting();
        // A failed ASSERT inside the helper leaves only the helper; without this check the test
        // would go on with no installation.
        ASSERT_FALSE(HasFatalFailure());
        // This row tells the old database from a new one: it survives an upgrade or an undo, and
        // is missing after a completed fresh install.
        Query(InstalledPort(), {"insert into patient (id, name) values (1, 'before')"});
        ui.QueueConfirm(true);                       // continue in the folder
        ui.QueueYesNo(c.target == Target::Upgrade);  // upgrade?
        if (c.target == Target::Fresh) ui.QueueConfirm(true);  // the warning
    } else if (c.target == Target::Unrelated) {
        // One foreign file is enough to bring up the question whether to continue in this folder.
        machine.WriteFile("D:\\Kanvio\\photos\\p1.jpg", "p1");
        ui.QueueConfirm(true);
    }
    // Queued last, since the upgrade question takes its yes/no answer first. Cases that never ask
    // leave this answer unused.
    ui.QueueYesNo(c.undo);

    // The package is built only now because InstallExisting writes its default package to the same
    // path.
    InstallRun run(context, ui, window, MakePackage(c.package));
    EXPECT_EQ(run.Run(), c.outcome);
    EXPECT_EQ(Shown(ui), c.shown);
    EXPECT_EQ(ui.UnscriptedQuestions(), 0);
    const bool ended = c.outcome == InstallOutcome::Finished || c.outcome == InstallOutcome::FinishedAfterFailure;
    const Lines windowCalls = ended ? Lines{"HideInstallLinks", "Terminate"} : Lines{"HideInstallLinks"};
    EXPECT_EQ(window.calls, windowCalls);
    // Reads the port from the my.ini now in the folder, so after an undo this also shows that the
    // restored server answers.
    if (!c.applied.empty()) {
        EXPECT_EQ(Applied(), c.applied);
    }
    if (c.patientRow) {
        const Lines row = std::string(c.patientRow) == "kept" ? Lines{"before"} : Lines{};
        // Query returns an "error: ..." row when it cannot connect or the statement fails, so the
        // empty list expected for "gone" cannot be met by a server that is down.
        EXPECT_EQ(Query(InstalledPort(), {"select name from patient where id = 1"}), row);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureBranchesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
