#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "common/build_settings.h"
#include "installer/install_error.h"
#include "pipeline/system_registration.h"
#include "platform/files.h"
#include "platform/firewall.h"
#include "platform/gbk.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

using namespace installer;
using testing_support::CaptureCommand;
using testing_support::TempMachine;

namespace {

// Gives a value as text whatever its type, so that one table can hold strings and numbers: a
// REG_DWORD of 1 comes back as "1". A missing key or value yields a marker text, which then shows
// in the failed comparison, and leaves *type untouched. Data over 1024 bytes makes the query fail
// and so also reads as "<no value>".
std::string ReadValue(const std::string& key, const std::string& name, win::DWORD* type = nullptr) {
    win::HKEY handle = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, win::KEY_READ, &handle) != win::ERROR_SUCCESS)
        return "<no key>";
    win::BYTE data[1024];
    win::DWORD size = sizeof data, t = 0;
    win::LSTATUS status = win::RegQueryValueExA(handle, name.c_str(), nullptr, &t, data, &size);
    win::RegCloseKey(handle);
    if (status != win::ERROR_SUCCESS) return "<no value>";
    if (type) *type = t;
    if (t == win::REG_DWORD) return std::to_string(*reinterpret_cast<win::DWORD*>(data));
    return std::string(reinterpret_cast<char*>(data), size ? size - 1 : 0);
}

struct Registration : ::testing::Test {
    TempMachine machine;
    InstallContext context;
    void SetUp() override {
        machine.AddFixedDrive('D');
        context.FAppName = "Kanvio";
        context.FPackName = "VelmoraKanvio";
        context.FFileVersion = "6.4.9.42907";
        context.PathBoxText = [] { return std::string("D:\\Kanvio"); };
        // Lives outside the fixture and so outlasts a test; setting it here gives each test the
        // same start.
        DbServiceName = "Kanvio";
    }
};

}  // namespace

TEST_F(Registration, RegisterProductWritesEveryValueInOrder) {
    RegisterProduct(context);
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家";
    struct Row {
        std::string key, name, data;
        win::DWORD type;
    } rows[] = {
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "KvoMySQL", "\"D:\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe\"", win::REG_SZ},
        {uninstall, "DisplayName", "VelmoraKanvio诊所管家", win::REG_SZ},
        {uninstall, "NoModify", "1", win::REG_DWORD},
        {uninstall, "NoRepair", "1", win::REG_DWORD},
        {uninstall, "UninstallString", "\"D:\\Kanvio\\Clearout.exe\"", win::REG_SZ},
        {uninstall, "Publisher", "广东Velmora医疗科技有限公司", win::REG_SZ},
        {uninstall, "URLInfoAbout", settings::kWebAddress, win::REG_SZ},
        {uninstall, "HelpLink", settings::kWebAddress, win::REG_SZ},
        {uninstall, "Contact", "广东Velmora医疗 Kanvio客服", win::REG_SZ},
        {uninstall, "DisplayVersion", "6.4.9.42907", win::REG_SZ},
        {uninstall, "DisplayIcon", "\"D:\\Kanvio\\Kanvio.exe\"", win::REG_SZ},
        {"SOFTWARE\\Velmora软件\\Kanvio\\InstDir", "rootdir", "D:\\Kanvio\\", win::REG_SZ},
        {uninstall, "QuietUninstallString", "\"D:\\Kanvio\\Clearout.exe\" /VERYSILENT", win::REG_SZ},
    };
    for (const Row& row : rows) {
        win::DWORD type = 0;
        EXPECT_EQ(ReadValue(row.key, row.name, &type), row.data) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
    }

    const std::string names[] = {"VelmoraKanvio",        "VelmoraKanvio服务管理程序", "VelmoraKanvio数据库服务",
                                 "VelmoraKanvio备份服务程序", "VelmoraKanvio在线安装程序", "VelmoraKanvio卸载程序",
                                 "VelmoraKanvioFTP服务程序"};
    auto items = win::FwAuthorizedApplications().Items();
    ASSERT_EQ(items.size(), 7u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Name, names[i]);
        EXPECT_EQ(items[i].Scope, win::NET_FW_SCOPE_ALL);
        EXPECT_TRUE(items[i].Enabled);
    }
    EXPECT_EQ(items[0].ProcessImageFileName, "D:\\Kanvio\\Kanvio.exe");
    EXPECT_EQ(items[6].ProcessImageFileName, "D:\\Kanvio\\Orlix\\Orlix.exe");

    // A second install rewrites the same values; the version follows the new build.
    context.FFileVersion = "6.5.0.50000";
    RegisterProduct(context);
    EXPECT_EQ(ReadValue(uninstall, "DisplayVersion"), "6.5.0.50000");
    EXPECT_EQ(win::FwAuthorizedApplications().Items().size(), 7u);
}

// Beside the twelve values: the folder and its size in KiB (rounded up, subfolders included),
// which follows the folder at the next install.
TEST_F(Registration, UninstallEntryGivesFolderAndSize) {
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家";
    // 3000 + 2048 = 5048 bytes, or 4.93 KiB, gives 5. The 4096 bytes added later make 9144, or
    // 8.93 KiB, which gives 9. The files must be there before RegisterProduct, which measures the
    // folder when it runs.
    machine.WriteFile("D:\\Kanvio\\Kanvio.exe", std::string(3000, 'x'));
    machine.WriteFile("D:\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe", std::string(2048, 'y'));
    RegisterProduct(context);
    win::DWORD type = 0;
    EXPECT_EQ(ReadValue(uninstall, "InstallLocation", &type), "D:\\Kanvio\\");
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(ReadValue(uninstall, "EstimatedSize", &type), "5");
    EXPECT_EQ(type, win::REG_DWORD);

    machine.WriteFile("D:\\Kanvio\\data.bin", std::string(4096, 'z'));
    RegisterProduct(context);
    EXPECT_EQ(ReadValue(uninstall, "EstimatedSize"), "9");
}

// The extension alone decides, in either letter case: none of these files is created here, yet
// X.COM is accepted. The other two calls are passed over without an error.
TEST_F(Registration, FirewallTakesProgramsOnly) {
    AddFirewallException("lib", "D:\\Kanvio\\x.dll");
    AddFirewallException("noext", "D:\\Kanvio\\x");
    EXPECT_TRUE(win::FwAuthorizedApplications().Items().empty());
    AddFirewallException("com", "D:\\Kanvio\\X.COM");
    EXPECT_EQ(win::FwAuthorizedApplications().Items().size(), 1u);
}

// Every user's desktop and Start menu get the shortcuts; the account's copies of the same names
// go (and are remembered for the undo), its other files stay.
TEST_F(Registration, ShortcutsAreEveryUsersAndPointAtTheInstalledProgram) {
    const std::string desktop = "C:\\Users\\Public\\Desktop\\";
    const std::string menu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\";
    const std::string accountDesktop = "C:\\Users\\Administrator\\Desktop\\";
    const std::string accountMenu = "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\";
    machine.WriteFile(accountDesktop + "velmorakanvio.LNK", "earlier desktop shortcut");
    machine.WriteFile(accountMenu + "卸载VelmoraKanvio.lnk", "earlier removal shortcut");
    machine.WriteFile(accountMenu + "其他.lnk", "the user's own");
    ShortcutChanges changes;
    CreateDesktopShortcut(context, &changes);
    CreateStartMenuShortcuts(context, &changes);

    for (const std::string& link : {desktop + "VelmoraKanvio.lnk", menu + "VelmoraKanvio.lnk", menu + "卸载VelmoraKanvio.lnk"})
        EXPECT_TRUE(win::FileExists(link)) << link;
    EXPECT_FALSE(win::FileExists(accountDesktop + "VelmoraKanvio.lnk"));
    EXPECT_FALSE(win::FileExists(accountMenu + "卸载VelmoraKanvio.lnk"));
    EXPECT_TRUE(win::FileExists(accountMenu + "其他.lnk"));

    changes.Undo();
    for (const std::string& link : {desktop + "VelmoraKanvio.lnk", menu + "VelmoraKanvio.lnk", menu + "卸载VelmoraKanvio.lnk"})
        EXPECT_FALSE(win::FileExists(link)) << link;
    EXPECT_EQ(win::ReadFileBytes(accountDesktop + "velmorakanvio.LNK"), "earlier desktop shortcut");
    EXPECT_EQ(win::ReadFileBytes(accountMenu + "卸载VelmoraKanvio.lnk"), "earlier removal shortcut");

    CreateStartMenuShortcuts(context);
    if (CaptureCommand("command -v lnkinfo").empty()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    std::string out = CaptureCommand("lnkinfo '" + machine.Host(menu + "卸载VelmoraKanvio.lnk") + "'");
    EXPECT_NE(out.find(": D:\\Kanvio\\Clearout.exe"), std::string::npos) << out;
    EXPECT_NE(out.find("Working directory\t\t: D:\\Kanvio\\"), std::string::npos) << out;
}

// The last extension counts, in any letter case, so a.lnk.txt is refused although it contains
// .lnk. The refusal must come before anything is written, hence the check that no file exists
// afterwards.
TEST_F(Registration, ShortcutNamesMustEndInLnk) {
    for (const char* ok : {"C:\\a.lnk", "C:\\a.LNK", "C:\\a.Lnk"})
        EXPECT_NO_THROW(CreateShortcut("D:\\Kanvio\\Kanvio.exe", "", ok, "")) << ok;
    for (const char* bad : {"C:\\a.url", "C:\\a", "C:\\a.lnk.txt"}) {
        try {
            CreateShortcut("D:\\Kanvio\\Kanvio.exe", "", bad, "");
            ADD_FAILURE() << bad;
        } catch (const InstallError& e) {
            EXPECT_STREQ(e.what(), "快捷方式的扩展名必须是 'LNK'!");
            EXPECT_FALSE(win::FileExists(bad));
        }
    }
}
