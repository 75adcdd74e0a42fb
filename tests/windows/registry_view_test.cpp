// The product's keys below HKLM\SOFTWARE in the 32-bit view, from this 64-bit build under Wine
// (which keeps the views apart as 64-bit Windows does; the platform's registry calls are the
// system's, flags included): an installation that a 32-bit installer
// recorded is found, and the registration writes nothing into the 64-bit view.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/system_registration.h"
#include "platform/registry.h"
#include "shell/install_location.h"


namespace {

constexpr char kVendorKey[] = "SOFTWARE\\Velmora软件";
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraKanvio诊所管家";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value in one view ("<no key>" / "<no value>" when missing).
std::string Read(win::REGSAM view, const char* key, const char* name) {
    win::HKEY handle = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ | view, &handle) != win::ERROR_SUCCESS) return "<no key>";
    char data[512] = {};
    win::DWORD size = sizeof data - 1;
    win::LSTATUS status = win::RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
    win::RegCloseKey(handle);
    return status == win::ERROR_SUCCESS ? std::string(data) : "<no value>";
}

bool KeyExists(win::REGSAM view, const char* key) { return Read(view, key, "") != "<no key>"; }

// The product's keys in both views go away before and after each case.
class RegistryView : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        for (win::REGSAM view : {win::KEY_WOW64_32KEY, win::KEY_WOW64_64KEY}) {
            WithKey(view, "SOFTWARE", [](win::HKEY k) { win::RegDeleteTreeA(k, "Velmora软件"); });
            WithKey(view, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    [](win::HKEY k) { win::RegDeleteTreeA(k, "VelmoraKanvio诊所管家"); });
            WithKey(view, kRunKey, [](win::HKEY k) { win::RegDeleteValueA(k, "KvoMySQL"); });
        }
    }
    template <typename Action>
    static void WithKey(win::REGSAM view, const char* key, Action action) {
        win::HKEY handle = nullptr;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_ALL_ACCESS | view, &handle) != win::ERROR_SUCCESS) return;
        action(handle);
        win::RegCloseKey(handle);
    }
};

TEST_F(RegistryView, InstallationRecordedBy32BitInstallerIsFound) {
    // Where the 32-bit installer's write landed on 64-bit Windows, named by its path.
    const win::LSTATUS kSuccess = win::ERROR_SUCCESS;
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Velmora软件\\Kanvio\\InstDir", 0,
                                   nullptr, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &key, nullptr),
              kSuccess);
    const char folder[] = "E:\\诊所\\Kanvio\\";
    ASSERT_EQ(win::RegSetValueExA(key, "rootdir", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(folder), sizeof folder),
              kSuccess);
    win::RegCloseKey(key);
    ASSERT_FALSE(KeyExists(win::KEY_WOW64_64KEY, kVendorKey)) << "Wine should keep the two views apart";

    EXPECT_EQ(installer::ChooseDefaultFolder().defaultInstallDir, folder);
}

TEST_F(RegistryView, RegistrationWritesThe32BitViewOnly) {
    installer::InstallContext context;
    context.FAppName = "Kanvio";
    context.FPackName = "VelmoraKanvio";
    context.FFileVersion = "6.4.9.42907";
    context.PathBoxText = [] { return std::string("C:\\kanvio-view-test\\Kanvio"); };
    installer::DbServiceName = "Kanvio";
    installer::RegisterProduct(context);

    EXPECT_EQ(Read(win::KEY_WOW64_32KEY, "SOFTWARE\\Velmora软件\\Kanvio\\InstDir", "rootdir"), "C:\\kanvio-view-test\\Kanvio\\");
    EXPECT_EQ(Read(win::KEY_WOW64_64KEY, "SOFTWARE\\WOW6432Node\\Velmora软件\\Kanvio\\InstDir", "rootdir"),
              "C:\\kanvio-view-test\\Kanvio\\");
    EXPECT_EQ(Read(win::KEY_WOW64_32KEY, kUninstallKey, "DisplayName"), "VelmoraKanvio诊所管家");
    EXPECT_EQ(Read(win::KEY_WOW64_32KEY, kUninstallKey, "InstallLocation"), "C:\\kanvio-view-test\\Kanvio\\");
    EXPECT_EQ(Read(win::KEY_WOW64_32KEY, kUninstallKey, "QuietUninstallString"),
              "\"C:\\kanvio-view-test\\Kanvio\\Clearout.exe\" /VERYSILENT");
    EXPECT_EQ(Read(win::KEY_WOW64_32KEY, kRunKey, "KvoMySQL"), "\"C:\\kanvio-view-test\\Kanvio\\VelmoraMySQL\\KvoMySQL.exe\"");

    EXPECT_FALSE(KeyExists(win::KEY_WOW64_64KEY, kVendorKey));
    EXPECT_FALSE(KeyExists(win::KEY_WOW64_64KEY, kUninstallKey));
    EXPECT_EQ(Read(win::KEY_WOW64_64KEY, kRunKey, "KvoMySQL"), "<no value>");
}

}  // namespace
