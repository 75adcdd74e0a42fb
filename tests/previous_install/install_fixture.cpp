#include "install_fixture.h"

#include <algorithm>
#include <thread>  // brings the clocks; <chrono> itself does not build with the GBK execution charset
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "archive/zip_extract.h"
#include "common/build_settings.h"
#include "dbservice/service.h"
#include "platform/gbk.h"
#include "support/machine_programs.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// The file system gives UTF-8 names; they are turned into GBK so that they equal the path literals
// in the tests.
std::string Relative(const fs::path& path, const std::string& root) {
    return win::text::Utf8ToGbk(fs::relative(path, root).generic_string());
}

}  // namespace

Tree HostTree(const std::string& hostFolder) {
    Tree tree;
    std::error_code ec;
    if (!fs::is_directory(hostFolder, ec)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        tree.emplace_back(Relative(entry.path(), hostFolder), bytes.str());
    }
    // Directory iteration has no fixed order, so trees are only comparable once sorted.
    std::sort(tree.begin(), tree.end());
    return tree;
}

// Lists empty folders too, which HostTree cannot show because it records files only.
std::vector<std::string> HostFolders(const std::string& hostFolder) {
    std::vector<std::string> folders;
    std::error_code ec;
    if (!fs::is_directory(hostFolder, ec)) return folders;
    for (const auto& entry : fs::recursive_directory_iterator(hostFolder))
        if (entry.is_directory()) folders.push_back(Relative(entry.path(), hostFolder));
    std::sort(folders.begin(), folders.end());
    return folders;
}

void InstallFixture::SetUp() {
    machine.AddFixedDrive('D');
    // These are globals that outlive a test, so each SetUp assigns them again.
    installer::DbServiceName = "Kanvio";
    installer::ShortCompanyName.clear();
    context.FInstallDrive = "d";
    context.FAppName = "Kanvio";
    context.FBuildVersion = "42907";
    context.FCleanTarget = true;
    // Reads pathBox at the time of the call, so a test may change it after SetUp.
    context.PathBoxText = [this] { return pathBox; };
    // Service polls wait a little for real, so a service has time to change; all pauses are recorded.
    previousSleep_ = installer::SetPollSleep([this](win::DWORD ms) {
        pauses.push_back(ms);
        // The real wait is 20 ms whatever was asked: a pause of 1000 is recorded as 1000 but takes
        // 20.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
}

void InstallFixture::TearDown() {
    // The installed function holds a pointer to this fixture and must not outlive it.
    installer::SetPollSleep(previousSleep_);
    EndMachineProcesses();
}

void InstallFixture::WriteTree(const std::string& windowsFolder, const Tree& tree) const {
    for (const auto& [path, content] : tree) {
        std::string windowsPath = windowsFolder + "\\" + path;
        // Safe byte by byte, as '/' is never the second byte of a GBK character.
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        machine.WriteFile(windowsPath, content);
    }
}

Tree InstallFixture::ArchiveTree(const std::string& windowsArchive) {
    // Each call extracts into a new folder, C:\extracted1, then C:\extracted2, so files of two
    // archives do not mix.
    std::string to = "C:\\extracted" + std::to_string(++extracted_);
    archive::ExtractOptions options;
    options.password = settings::kPackagePassword;
    archive::ExtractSummary summary = archive::ExtractArchive(windowsArchive, to, options);
    EXPECT_TRUE(summary.failed.empty()) << windowsArchive;
    return TreeOf(to);
}

void InstallFixture::RegisterService(const std::string& name, const std::string& programPath,
                                     const std::string& arguments) const {
    InstallBuiltProgram(machine, "tools/testservice/testservice", programPath);
    installer::TService service;
    installer::TSvcInfo info;
    info.ServiceName = name;
    info.DisplayName = name;
    info.BinaryPathName = "\"" + programPath + "\"" + (arguments.empty() ? "" : " " + arguments);
    ASSERT_TRUE(service.SetServiceInfo(info));
    ASSERT_TRUE(service.InstallService());
}

void InstallFixture::StartService(const std::string& name) const {
    installer::TService service;
    ASSERT_TRUE(service.ServiceAction(name, 1)) << name;
}

}  // namespace testing_support
