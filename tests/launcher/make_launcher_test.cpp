// make-launcher, the vendor tool that makes the shippable launcher: what the launcher carries
// afterwards, and inputs it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version_info.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "program_run.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

// Runs the built tool as a child process on small files in a temporary folder and judges it by its
// exit code, its error output and the file it leaves. The accepted run is read back through the
// resource and version calls, which take Windows paths, so each host path first goes through
// FromHost. The refused runs share one set of inputs and one output name, so a launcher left by
// one case would also fail the cases after it.
std::string Tool() { return testing_support::BuildDir() + "/tools/makelauncher/make-launcher"; }

// The bytes of a resource of a host file, or nothing-found as "<missing>".
std::string ResourceBytes(const std::string& hostFile, const char* type, const char* name) {
    const std::string path = win::paths::FromHost(hostFile);
    win::HMODULE module = win::LoadLibraryExA(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    // A file that does not load and a resource that is not found give different texts, so a failed
    // comparison shows which of the two happened.
    if (module == nullptr) return "<no module>";
    std::string bytes = "<missing>";
    if (win::HRSRC r = win::FindResourceExA(module, type, name, 0x0804)) {
        const auto* data = static_cast<const char*>(win::LockResource(win::LoadResource(module, r)));
        // The length comes from SizeofResource, so zero bytes inside the resource are kept. The
        // copy has to be made before FreeLibrary, as data points into the loaded module.
        bytes.assign(data, win::SizeofResource(module, r));
    }
    win::FreeLibrary(module);
    return bytes;
}

class MakeLauncherTest : public ::testing::Test {
protected:
    testing_support::TempMachine machine_;
    testing_support::TempDir work_;
    std::string Path(const std::string& name) const { return work_.path() + "/" + name; }
};

// The launcher keeps its own version block (its build settings) and carries the installer and
// the package; making it again over an earlier one replaces that one.
TEST_F(MakeLauncherTest, KeepsTheVersionBlockAndCarriesInstallerAndPackage) {
    WriteHostFile(Path("installer"), "installer bytes");
    WriteHostFile(Path("package"), std::string(3 << 20, 'p'));
    ASSERT_EQ(testing_support::RunProgram({Tool(), Path("installer"), Path("package"), Path("setup.exe")}, {}), 0);
    // 14 bytes after 3 << 20 = 3145728: anything kept from the first package would show in the
    // comparison below.
    WriteHostFile(Path("package"), "second package");
    ASSERT_EQ(testing_support::RunProgram({Tool(), Path("installer"), Path("package"), Path("setup.exe")}, {}), 0);

    EXPECT_EQ(ResourceBytes(Path("setup.exe"), "exe", "Brennic"), "installer bytes");
    EXPECT_EQ(ResourceBytes(Path("setup.exe"), "DLL", "INST"), "second package");
    common::VersionStrings strings;
    ASSERT_TRUE(common::ReadVersionInfo(win::paths::FromHost(Path("setup.exe")), strings));
    EXPECT_EQ(strings.ProductName, "Pellago");
    // The line end is part of the search, so a longer value such as IsServer=01 would not match.
    EXPECT_NE(strings.Comments.find("IsServer=0\r\n"), std::string::npos);
    EXPECT_TRUE(fs::status(Path("setup.exe")).permissions() == fs::status(testing_support::BuildDir() + "/launcher/Pellago").permissions());
    EXPECT_FALSE(fs::exists(Path("setup.exe.part")));
}

// Refused inputs: a clear message, exit code 1, and no launcher (an earlier one stays as it was).
TEST_F(MakeLauncherTest, RefusesMissingOrUnsuitableInputs) {
    WriteHostFile(Path("installer"), "installer bytes");
    WriteHostFile(Path("package"), "package bytes");
    WriteHostFile(Path("plain-program"), "no resources here");
    WriteHostFile(Path("description.txt"), "FileVersion = banana\n");
    // The headers of a 32-bit Windows program (machine 0x14c) and a package just above what such a
    // launcher may carry (a sparse file: no disk space is used).
    std::string pe32(0x48, '\0');
    pe32[0] = 'M', pe32[1] = 'Z', pe32[60] = 0x40;
    pe32.replace(0x40, 6, std::string("PE\0\0\x4c\x01", 6));
    WriteHostFile(Path("pe32-launcher"), pe32);
    WriteHostFile(Path("large-package"), "");
    fs::resize_file(Path("large-package"), (std::uintmax_t{768} << 20) + 1);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"missing installer", {Path("nothing"), Path("package")}, "no such file"},
        {"missing package", {Path("installer"), Path("nothing")}, "no such file"},
        {"launcher without resources", {"--launcher", Path("plain-program"), Path("installer"), Path("package")},
         "not a built launcher"},
        {"bad version description", {"--version-info", Path("description.txt"), Path("installer"), Path("package")},
         "description.txt"},
        {"missing extra file", {"--resource", "DLL", "LOGIN", Path("nothing"), Path("installer"), Path("package")},
         "no such file"},
        {"package too large for a 32-bit launcher",
         {"--launcher", Path("pe32-launcher"), Path("installer"), Path("large-package")}, "too large for a 32-bit launcher"},
        {"32-bit launcher with a package it may carry",
         {"--launcher", Path("pe32-launcher"), Path("installer"), Path("package")}, "not a built launcher"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {Tool()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(Path("setup.exe"));
        EXPECT_EQ(testing_support::RunProgram(argv, {}, "", Path("stderr.txt")), 1) << c.what;
        EXPECT_NE(ReadHostFile(Path("stderr.txt")).find(c.message), std::string::npos)
            << c.what << ": " << ReadHostFile(Path("stderr.txt"));
        EXPECT_FALSE(fs::exists(Path("setup.exe"))) << c.what;
        EXPECT_FALSE(fs::exists(Path("setup.exe.part"))) << c.what;
    }
    // The output may not be one of the inputs.
    EXPECT_EQ(testing_support::RunProgram({Tool(), Path("installer"), Path("package"), Path("package")}, {}, "",
                                          Path("stderr.txt")),
              1);
    EXPECT_EQ(ReadHostFile(Path("package")), "package bytes");
    EXPECT_EQ(testing_support::RunProgram({Tool(), Path("installer"), Path("package")}, {}, "", Path("stderr.txt")), 2);
}

}  // namespace
