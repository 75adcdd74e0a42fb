// scripts/make-demo-package on this build tree: the demo product in the package layout, its
// package and the shippable launcher carrying the installer and the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/resources.h"
#include "program_run.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;

std::string Script() { return testing_support::SourceDir() + "/scripts/make-demo-package"; }

// Opens the launcher as a data file, copies the resource out to a file beside it and compares the
// two files byte for byte. A launcher that does not load, a resource that is not found and a
// failed copy all give false, so a failing caller cannot tell these from differing bytes.
bool CarriesTheFile(const std::string& hostLauncher, const char* type, const char* name, const std::string& hostFile) {
    const std::string path = win::paths::FromHost(hostLauncher);
    win::HMODULE module = win::LoadLibraryExA(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return false;
    const std::string copy = win::paths::FromHost(hostLauncher + ".resource");
    win::HRSRC r = win::FindResourceExA(module, type, name, 0x0804);
    const bool written = r != nullptr && win::CopyResourceToFile(module, r, copy.c_str());
    win::FreeLibrary(module);
    // Testing `written` first keeps a copy that was not made from being read.
    const bool same = written && ReadHostFile(hostLauncher + ".resource") == ReadHostFile(hostFile);
    fs::remove(hostLauncher + ".resource");
    return same;
}

TEST(DemoPackage, ProductPackageAndLauncher) {
    testing_support::TempMachine machine;
    testing_support::TempDir out;
    const std::string build = testing_support::BuildDir();
    ASSERT_EQ(testing_support::RunProgram({Script(), build, out.path()}, {}, "", out.path() + "/stderr.txt"), 0)
        << ReadHostFile(out.path() + "/stderr.txt");

    const std::string product = out.path() + "/product";
    for (const char* file : {"Kanvio.exe", "KvoMySQL.exe", "Backstow.exe", "VelmoraInst.exe", "Clearout.exe",
                             "Tablewright.exe", "Brennic.exe", "inst.ini", "conf/config.ini", "WebScript/AccessUpdate.mdb",
                             "WebScript/VerUpdate.ini", "VelmoraMySQL/my.ini", "VelmoraMySQL/startmysql.bat",
                             "VelmoraMySQL/stopmysql.bat", "VelmoraMySQL/bin/mysqld.exe"}) {
        EXPECT_TRUE(fs::is_regular_file(product + "/" + file)) << file;
    }
    // The database the upgrade runner finds: the product database with its script records.
    EXPECT_TRUE(fs::exists(product + "/VelmoraMySQL/data/mysql"));
    EXPECT_TRUE(fs::exists(product + "/VelmoraMySQL/data/Kanvio/sys_updatescript.frm"));
    EXPECT_FALSE(fs::exists(product + "/VelmoraMySQL/run"));  // the making server's own files
    EXPECT_NE(ReadHostFile(product + "/VelmoraMySQL/my.ini").find("[mysqld]\r\nport=3306\r\n"), std::string::npos);
    EXPECT_TRUE(ReadHostFile(product + "/Brennic.exe") == ReadHostFile(build + "/installer/app/Brennic"));
    EXPECT_TRUE(ReadHostFile(product + "/Clearout.exe") == ReadHostFile(build + "/clearout/Clearout"));

    const std::string launcher = out.path() + "/KanvioSetup.exe";
    EXPECT_TRUE(CarriesTheFile(launcher, "EXE", "BRENNIC", build + "/installer/app/Brennic"));
    EXPECT_TRUE(CarriesTheFile(launcher, "DLL", "INST", out.path() + "/inst.dll"));
    // The package is a password-protected ZIP archive: its local headers say "encrypted".
    const std::string package = ReadHostFile(out.path() + "/inst.dll");
    ASSERT_GT(package.size(), 30u);
    EXPECT_EQ(package.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(package[6] & 1, 1);
}

TEST(DemoPackage, RefusesAFolderThatIsNoBuild) {
    testing_support::TempDir out;
    EXPECT_EQ(testing_support::RunProgram({Script(), out.path() + "/nothing", out.path() + "/out"}, {}, "",
                                          out.path() + "/stderr.txt"),
              1);
    EXPECT_NE(ReadHostFile(out.path() + "/stderr.txt").find("is not a build folder"), std::string::npos);
    // The refusal has to come before the output folder is created.
    EXPECT_FALSE(fs::exists(out.path() + "/out"));
}

}  // namespace
