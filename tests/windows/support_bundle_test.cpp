// The support bundle's gathering on the system's own calls (registry in the 32-bit view, the
// service manager, the drives, the program data folder): an installation recorded by its
// "rootdir" value whose server does not answer, on a machine without the product's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/install_context.h"
#include "installer/registry_view.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "support/temp_machine.h"
#include "support_bundle/bundle_gathering.h"

namespace {

constexpr char kInstDirKey[] = "SOFTWARE\\Velmora软件\\Kanvio\\InstDir";

void RemoveProductKey() {
    win::HKEY software = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "SOFTWARE", 0, win::KEY_ALL_ACCESS | installer::kProductRegistryView,
                           &software) != win::ERROR_SUCCESS)
        return;
    win::RegDeleteTreeA(software, "Velmora软件");
    win::RegCloseKey(software);
}

std::string Text(const std::string& path) {
    const std::optional<std::string> bytes = win::ReadFileBytes(path);
    if (!bytes) return "<missing>";
    return bytes->rfind("\xEF\xBB\xBF", 0) == 0 ? win::text::Utf8ToGbk(bytes->substr(3)) : *bytes;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SupportBundleOnWindows : public ::testing::Test {
protected:
    void SetUp() override { RemoveProductKey(); }
    void TearDown() override { RemoveProductKey(); }
    testing_support::TempMachine machine;
};

TEST_F(SupportBundleOnWindows, GathersWhatTheSystemTells) {
    const std::string install = "C:\\KanvioBundleCase\\Kanvio\\";
    const std::string bundle = "C:\\KanvioBundleCase\\bundle";
    ASSERT_TRUE(win::ForceDirectories(install + "conf"));
    ASSERT_TRUE(win::ForceDirectories(install + "VelmoraMySQL"));
    ASSERT_TRUE(win::ForceDirectories(bundle));
    ASSERT_TRUE(win::WriteFileBytes(install + "conf\\config.ini", "[Database]\r\nUser=2853F995\r\nPw=6D0EA4D5\r\nPort=1\r\n"));
    // Nothing listens on port 1: the server does not answer.
    ASSERT_TRUE(win::WriteFileBytes(install + "VelmoraMySQL\\my.ini", "[mysqld]\r\nport=1\r\n[client]\r\npassword = secret\r\n"));
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, kInstDirKey, 0, nullptr, 0,
                                   win::KEY_ALL_ACCESS | installer::kProductRegistryView, nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegSetValueExA(key, "rootdir", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(install.c_str()),
                                  static_cast<win::DWORD>(install.size() + 1)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    installer::DbServiceName = "Kanvio";

    char own[win::MAX_PATH + 1] = {};
    win::GetModuleFileNameA(nullptr, own, sizeof own);
    const std::vector<std::string> missing = installer::GatherSupportBundle(bundle, own);

    EXPECT_EQ(Text(bundle + "\\config.ini"), "[Database]\r\nUser=2853F995\r\nPw=***\r\nPort=1\r\n");
    EXPECT_EQ(Text(bundle + "\\my.ini"), "[mysqld]\r\nport=1\r\n[client]\r\npassword = ***\r\n");
    EXPECT_TRUE(Has(Text(bundle + "\\registry.txt"),
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora软件\\Kanvio\\InstDir] (32-bit view)\r\nrootdir (REG_SZ) = " +
                        install + "\r\n"))
        << Text(bundle + "\\registry.txt");
    EXPECT_TRUE(Has(Text(bundle + "\\services.txt"), "Service Kanvio\r\n  state: not registered\r\n")) << Text(bundle + "\\services.txt");
    EXPECT_TRUE(Has(Text(bundle + "\\drives.txt"), "C:\\  fixed  free ")) << Text(bundle + "\\drives.txt");
    const std::string missingText = Text(bundle + "\\missing.txt");
    for (const char* piece : {"updatelog.log: C:\\KanvioBundleCase\\Kanvio\\custom\\updatelog.log does not exist",
                              "script level: the database server at 127.0.0.1:1 does not answer",
                              "service Kanvio: not registered", "logs: "})
        EXPECT_TRUE(Has(missingText, piece)) << piece << "\n" << missingText;
    EXPECT_EQ(missing.size(), static_cast<std::size_t>(std::count(missingText.begin(), missingText.end(), '\n')));
}

}  // namespace
