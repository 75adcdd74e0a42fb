// The manifest of the built programs as Windows's own resource functions find it (type 24,
// id 1): the request for administrator rights and the four supported systems. The build's
// static check (scripts/check-windows-programs) parses it fully; this shows the system sees it.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

std::string BesideThisProgram(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

class Manifest : public ::testing::TestWithParam<const char*> {};

TEST_P(Manifest, AsksForAdministratorRightsOnTheSupportedSystems) {
    HMODULE module = LoadLibraryExA(BesideThisProgram(GetParam()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(found, nullptr) << GetLastError();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    const std::string manifest(data, SizeofResource(module, found));
    FreeLibrary(module);

    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
              std::string::npos);
    for (const char* system : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                               "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + system + "\"/>"), std::string::npos) << system;
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, Manifest, ::testing::Values("Brennic.exe", "Clearout.exe", "Pellago.exe", "KanvioSetup.exe"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

}  // namespace
