// The version blocks that the built Brennic and Pellago carry, value by value, and the
// launcher's start-up reading on a machine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "common/version_info.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/version.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

// One built program and the expected values that differ from program to program; what they share
// is written out in the test body. buildPath is appended to the build folder, so it starts with a
// slash.
struct Program {
    const char* buildPath;
    const char* productName;
    const char* fileDescription;
    std::string originalFilename;
};

const Program kPrograms[] = {
    {"/installer/app/Brennic", "Brennic", "离线安装程序", settings::kMakerName},
    {"/launcher/Pellago", "Pellago", "Velmora软件离线安装程序", ""},
    {"/clearout/Clearout", "Clearout", "卸载程序", settings::kMakerName},
};

// GoogleTest finds this overload through the argument's namespace and shows the product name in
// its messages; without it a Program would be printed as raw bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.productName; }

// Splits at CR LF and drops the separators. A last line without its CR LF is marked, so "a\r\nb"
// gives "a" and "b<no CR LF>" and a comparison with the plain text fails, while "a\r\n" gives just
// "a". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// GoogleTest builds a new fixture for each Program, so every run gets its own machine before
// Path() is called.
class BuiltProgramsTest : public ::testing::TestWithParam<Program> {
protected:
    testing_support::TempMachine machine;
    std::string Path() const { return win::paths::FromHost(testing_support::BuildDir() + GetParam().buildPath); }
};

TEST_P(BuiltProgramsTest, VersionBlockHoldsTheShippedValues) {
    const Program& p = GetParam();
    const std::string path = Path();
    ASSERT_TRUE(win::FileExists(path)) << path;

    // The resource itself: RT_VERSION, name 1, language 0x0804.
    win::HMODULE module = win::LoadLibraryExA(path.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // Only an expectation, so a missing resource is reported and the module is still freed below.
    EXPECT_NE(win::FindResourceExA(module, win::RT_VERSION, win::MAKEINTRESOURCEA(1), 0x0804), nullptr);
    win::FreeLibrary(module);

    const win::DWORD size = win::GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(win::GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    void* value = nullptr;
    win::UINT length = 0;
    ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\", &value, &length));
    win::VS_FIXEDFILEINFO fixed;
    // value points into block, which must therefore stay alive and unchanged while value is read;
    // the copy also avoids relying on the alignment of a char buffer.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwStrucVersion, 0x00010000u);
    // Each half packs two 16-bit parts, the earlier one high: 6.4 is 0x00060004 and 9.42907 is
    // 0x0009A79B.
    EXPECT_EQ(fixed.dwFileVersionMS, (6u << 16) | 4u);
    EXPECT_EQ(fixed.dwFileVersionLS, (9u << 16) | 42907u);
    EXPECT_EQ(fixed.dwProductVersionMS, (6u << 16) | 4u);
    EXPECT_EQ(fixed.dwProductVersionLS, (9u << 16) | 42907u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, 4u);
    EXPECT_EQ(fixed.dwFileType, 1u);
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
    ASSERT_TRUE(win::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);  // exactly one entry
    win::DWORD translation = 0;
    std::memcpy(&translation, value, 4);
    // The language is the low word and the code page the high one (0x03A8 is 936), while the
    // string path below names the language first: 080403A8.
    EXPECT_EQ(translation, (0x03A8u << 16) | 0x0804u);
    EXPECT_EQ(common::GetStringFileInfoPrefix(path), "\\StringFileInfo\\080403A8\\");

    common::VersionStrings s;
    ASSERT_TRUE(common::ReadVersionInfo(path, s));
    EXPECT_EQ(s.CompanyName, settings::kMakerName);
    EXPECT_EQ(s.FileDescription, p.fileDescription);
    EXPECT_EQ(s.FileVersion, "6.4.9.42907");
    EXPECT_EQ(s.InternalName, "");
    EXPECT_EQ(s.LegalCopyright, settings::kMakerName);
    EXPECT_EQ(s.LegalTradeMarks, "");
    EXPECT_EQ(s.OriginalFileName, p.originalFilename);
    EXPECT_EQ(s.ProductName, p.productName);
    // The ProductVersion string is independent of the fixed part, which holds 6.4.9.42907 as
    // product version too.
    EXPECT_EQ(s.ProductVersion, "2");

    const std::vector<std::string> lines = Lines(s.Comments);
    const std::vector<std::string> expected = {
        "[FTPSERVER]", "FTP=", "[WWW]", std::string("Host=") + settings::kWebAddress, "IsServer=0", "isFtp=0",
        "packName=VelmoraKanvio", "MySql=Kanvio", "BuildVersion=42907", "FileVersion=6.4.9.42907",
        "ProductVersion=2", "[Setup]", "Type=0", "[SYSTEM]", "CorpType=0",
    };
    // Stops here on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(lines.size(), expected.size()) << s.Comments;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Index 1 is the FTP= line, checked by shape only: 88 digits, upper-case hexadecimal.
        // Adding an expected line before it means changing this index.
        if (i == 1) {
            ASSERT_EQ(lines[i].substr(0, 4), "FTP=");
            const std::string digits = lines[i].substr(4);
            EXPECT_EQ(digits.size(), 88u);
            for (char c : digits) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << digits;
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
}

// The product name becomes the test name's suffix, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Programs, BuiltProgramsTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.productName); });

// The launcher reads its settings at start-up through an inst.ini in its private unpack folder:
// nothing is written beside it, and an inst.ini lying there is neither read nor touched. The
// program as built carries no package, so its start-up then fails with exit code 1, taking its
// unpack folder with it; /SUPPRESSMSGBOXES keeps the failure's message box from waiting for a
// click. (The installer's start-up belongs to its window, which is tested under a display.)
TEST(BuiltLauncherTest, StartUpWritesNothingBesideTheLauncher) {
    testing_support::TempMachine machine;
    const std::string folder = machine.Host("C:\\Program Files\\Kanvio Setup");
    const std::string exe = folder + "/Pellago";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testing_support::BuildDir() + "/launcher/Pellago", exe);
    testing_support::WriteHostFile(folder + "/inst.ini", "[WWW]\r\nIsServer=1\r\n");
    const std::string command = "TMP= TEMP= KANVIO_MACHINE_ROOT='" + machine.root() + "' '" + exe + "' /SUPPRESSMSGBOXES 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testing_support::ReadHostFile(folder + "/inst.ini"), "[WWW]\r\nIsServer=1\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    const std::string temp = machine.Host("C:\\Users\\Administrator\\AppData\\Local\\Temp");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp), std::filesystem::directory_iterator()), 0);
}

}  // namespace
