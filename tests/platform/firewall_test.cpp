#include <gtest/gtest.h>

#include "platform/firewall.h"
#include "platform/registry.h"
#include "support/temp_machine.h"

using namespace win;

TEST(Firewall, EntriesLiveInTheAuthorizedApplicationsList) {
    testing_support::TempMachine m;
    FwAuthorizedApplications list;
    FwAuthorizedApplication a;
    a.ProcessImageFileName = "D:\\Kanvio\\Kanvio.exe";
    a.Name = "VelmoraKanvio";
    ASSERT_EQ(list.Add(a), S_OK);
    // The program path identifies an entry, so only the name changes here and two entries remain
    // after the next Add.
    a.Name = "VelmoraKanvio主程序";  // the same program again replaces its entry
    ASSERT_EQ(list.Add(a), S_OK);
    FwAuthorizedApplication b{"D:\\Kanvio\\Orlix\\Orlix.exe", "FTP", NET_FW_SCOPE_LOCAL_SUBNET, NET_FW_IP_VERSION_ANY, false};
    ASSERT_EQ(list.Add(b), S_OK);

    auto items = list.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, "VelmoraKanvio主程序");
    EXPECT_EQ(items[1].Scope, NET_FW_SCOPE_LOCAL_SUBNET);
    EXPECT_FALSE(items[1].Enabled);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\"
                            "StandardProfile\\AuthorizedApplications\\List",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    char data[256] = {};
    DWORD size = sizeof data;
    // The value is named by the program path, and its data joins path, scope, state and display
    // name with colons. The scope and state left at their defaults appear as "*" and "Enabled".
    ASSERT_EQ(RegQueryValueExA(key, "D:\\Kanvio\\Kanvio.exe", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(data, "D:\\Kanvio\\Kanvio.exe:*:Enabled:VelmoraKanvio主程序");
    RegCloseKey(key);
}

// Entries go by program or by name; removing what is not there is no error.
TEST(Firewall, EntriesAreRemovedByProgramOrByName) {
    testing_support::TempMachine m;
    FwAuthorizedApplications list;
    for (const char* path : {"C:\\Temp\\ComPressFile-1\\Brennic.exe", "C:\\Temp\\ComPressFile-2\\Brennic.exe"})
        ASSERT_EQ(list.Add({path, "setup", NET_FW_SCOPE_ALL, NET_FW_IP_VERSION_ANY, true}), S_OK);
    ASSERT_EQ(list.Add({"D:\\Kanvio\\Kanvio.exe", "VelmoraKanvio", NET_FW_SCOPE_ALL, NET_FW_IP_VERSION_ANY, true}), S_OK);

    EXPECT_EQ(list.Remove("C:\\Temp\\ComPressFile-1\\Brennic.exe"), S_OK);
    EXPECT_EQ(list.Items().size(), 2u);
    EXPECT_EQ(list.RemoveNamed("setup"), S_OK);
    ASSERT_EQ(list.Items().size(), 1u);
    EXPECT_EQ(list.Items()[0].Name, "VelmoraKanvio");
    EXPECT_EQ(list.Remove("C:\\nothing.exe"), S_OK);
    EXPECT_EQ(list.RemoveNamed("nothing"), S_OK);
}
