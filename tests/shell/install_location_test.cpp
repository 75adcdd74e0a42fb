// The choice of the installation folder: free-space rounding, the drive D test, the registry
// value of an earlier installation and the folder-browser rule, all through the stand-in.
#include <gtest/gtest.h>

#include "installer/install_context.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "shell/install_location.h"
#include "support/temp_machine.h"

namespace {

using installer::AddTrailingBackslash;
using installer::ChooseDefaultFolder;
using installer::GetDriveFreeSpace;
using installer::HundredthsOfGigabyte;
using installer::PathForChosenFolder;
using testing_support::TempMachine;

// Checks how the installer picks its default folder and how it completes a folder the user chose.
// The helpers prepare a temporary machine with drives, a stored root folder and a service
// registration, and the installer functions then read that state, so a TempMachine has to exist
// before any helper is called. The table of DriveCase rows covers the combined decision, while the
// smaller tests pin down its parts: rounding, registry reading and the closing backslash.
constexpr unsigned long long kGig = 1ull << 30;
// 2.005 GB rounded down to a whole byte: 2.00 after rounding.
constexpr unsigned long long kBoundary = 2152852357ull;

// Creating a key that exists opens it, so a second call replaces the value, type included. The
// size counts the terminating zero. A failed ASSERT leaves this helper but not the calling test.
void SetRootDir(const std::string& value, win::DWORD type = win::REG_SZ) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, 0, nullptr, 0,
                                   win::KEY_WRITE, nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegSetValueExA(key, "rootdir", 0, type, reinterpret_cast<const win::BYTE*>(value.c_str()),
                                  static_cast<win::DWORD>(value.size() + 1)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
}

// The host folder name comes from the letter in lower case: 'D' gives "drive_d".
void AddDrive(char letter, win::UINT type, unsigned long long freeBytes) {
    win::machine::Drive d;
    d.letter = letter;
    d.type = type;
    d.hostPath = std::string("drive_") + static_cast<char>(std::tolower(letter));
    d.freeBytes = freeBytes;
    ASSERT_TRUE(win::machine::SetDrive(d));
}

TEST(FreeSpaceRounding, HundredthsOfAGigabyteWithTiesToEven) {
    struct Case {
        unsigned long long bytes;
        // Hundredths of 2^30 bytes, so 300 stands for 3.00 GB.
        std::int64_t hundredths;
    } cases[] = {
        {0, 0},
        {3 * kGig, 300},
        {kBoundary, 200},
        {kBoundary + 1, 201},
        {kGig / 8, 12},          // 12.5 exactly: down to the even 12
        {3 * kGig / 8, 38},      // 37.5 exactly: up to the even 38
        {~0ull, 1717986918400},  // the largest count does not overflow
    };
    // 2.005 GB is 2152852357.12 bytes: kBoundary lies just below that and rounds down to 200, one
    // byte more lies just above and rounds to 201. The largest count would overflow 64 bits if it
    // were simply multiplied by 100 first.
    for (const Case& c : cases) EXPECT_EQ(HundredthsOfGigabyte(c.bytes), c.hundredths) << c.bytes;
}

TEST(FreeSpaceRounding, ReadsTheDrivesFreeSpaceAndFailsForAMissingDrive) {
    TempMachine machine;
    AddDrive('D', win::DRIVE_FIXED, 3 * kGig);
    EXPECT_EQ(GetDriveFreeSpace('D'), 300);
    // A missing drive gives no value at all, which keeps it distinct from a full drive with 0
    // free.
    EXPECT_EQ(GetDriveFreeSpace('Q'), std::nullopt);
}

struct DriveCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // 0 is also the Windows value for an unknown drive type, so a row cannot describe a drive D of
    // that type.
    win::UINT dType;            // 0: no drive D
    unsigned long long dFree;
    const char* rootDir;        // nullptr: no value
    // The expected results: the drive as a lower-case letter without a colon, then the full
    // folder.
    const char* drive;
    const char* defaultDir;
    const char* serviceImagePath = nullptr;  // the product's registered database service
};

// Writes the registration straight into the registry, so neither a service manager nor a real
// program is needed. The key's last part must equal the DbServiceName that the test sets, or the
// lookup would miss it.
void RegisterDbService(const std::string& imagePath) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Kanvio", 0, nullptr, 0,
                                   win::KEY_WRITE, nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    // 16 is the Windows type of a service with a process of its own.
    const win::DWORD type = 16;
    win::RegSetValueExA(key, "Type", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&type), sizeof type);
    win::RegSetValueExA(key, "ImagePath", 0, win::REG_EXPAND_SZ, reinterpret_cast<const win::BYTE*>(imagePath.c_str()),
                        static_cast<win::DWORD>(imagePath.size() + 1));
    win::RegCloseKey(key);
}

// googletest finds this by argument lookup and prints the row's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class DefaultFolderChoice : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DefaultFolderChoice, FollowsDriveDAndTheEarlierInstallation) {
    const DriveCase& c = GetParam();
    TempMachine machine;
    // Drive C is present in every row, so there is a drive to fall back on when D is absent or
    // unsuitable.
    AddDrive('C', win::DRIVE_FIXED, 50 * kGig);
    if (c.dType != 0) AddDrive('D', c.dType, c.dFree);
    if (c.rootDir) SetRootDir(c.rootDir);
    // Set before the choice is made, because the search through the service registration needs the
    // name.
    installer::DbServiceName = "Kanvio";
    if (c.serviceImagePath) RegisterDbService(c.serviceImagePath);

    // The installer:: prefix is needed: inside this test the bare name means the fixture class.
    installer::DefaultFolderChoice choice = ChooseDefaultFolder();
    EXPECT_EQ(choice.installDrive, c.drive);
    EXPECT_EQ(choice.defaultInstallDir, c.defaultDir);
}

// The rows fix the order of sources: the stored folder first, then the service's folder, then the
// drive test. D must be a fixed disk with more than 2.00 GB after rounding, so 200 hundredths lose
// and 201 win. The service row drops the last three parts of the program's path to reach E:\Old
// and the product folder in it; a path of another shape is ignored. An earlier folder does not
// change the drive, which is why "d" can stand beside a folder on E:.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultFolderChoice,
    ::testing::Values(
        DriveCase{"FixedDWithThreeGigabytes", win::DRIVE_FIXED, 3 * kGig, nullptr, "d", "d:\\Kanvio\\"},
        DriveCase{"DAtTheRoundingBoundaryLoses", win::DRIVE_FIXED, kBoundary, nullptr, "c", "c:\\Kanvio\\"},
        DriveCase{"OneByteMoreWins", win::DRIVE_FIXED, kBoundary + 1, nullptr, "d", "d:\\Kanvio\\"},
        DriveCase{"CdRomD", win::DRIVE_CDROM, 100 * kGig, nullptr, "c", "c:\\Kanvio\\"},
        DriveCase{"RemovableD", win::DRIVE_REMOVABLE, 100 * kGig, nullptr, "c", "c:\\Kanvio\\"},
        DriveCase{"NoDriveD", 0, 0, nullptr, "c", "c:\\Kanvio\\"},
        // The earlier folder is taken as stored; the drive still follows the drive test.
        DriveCase{"RootDirWithoutBackslash", win::DRIVE_FIXED, 3 * kGig, "E:\\Old\\Kanvio", "d", "E:\\Old\\Kanvio"},
        DriveCase{"RootDirWithChineseName", win::DRIVE_CDROM, 0, "E:\\软件\\Kanvio\\", "c", "E:\\软件\\Kanvio\\"},
        // Without the value, the installation is found through its database service's folder.
        DriveCase{"ServiceFolderWithoutTheValue", win::DRIVE_FIXED, 3 * kGig, nullptr, "d", "E:\\Old\\Kanvio\\",
                  "\"E:\\Old\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe\" --defaults-file=\"E:\\Old\\Kanvio\\VelmoraMySQL\\my.ini\" Kanvio"},
        DriveCase{"TheValueWinsOverTheServiceFolder", win::DRIVE_FIXED, 3 * kGig, "D:\\Kanvio\\", "d", "D:\\Kanvio\\",
                  "\"E:\\Old\\Kanvio\\VelmoraMySQL\\bin\\mysqld.exe\" Kanvio"},
        DriveCase{"AServiceOfAnotherFolderShape", win::DRIVE_FIXED, 3 * kGig, nullptr, "d", "d:\\Kanvio\\",
                  "\"C:\\Program Files\\MySQL\\bin\\mysqld.exe\" Kanvio"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegReadString, EmptyForMissingKeysValuesAndValuesThatAreNotText) {
    TempMachine machine;
    EXPECT_EQ(installer::RegReadString(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, "rootdir"), "");

    SetRootDir("E:\\Old\\Kanvio");
    EXPECT_EQ(installer::RegReadString(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, "rootdir"), "E:\\Old\\Kanvio");
    // The key exists by now, so this covers the missing value, where the first check covered the
    // missing key.
    EXPECT_EQ(installer::RegReadString(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, "other"), "");

    // Replaces the text under the same name; the result must be empty because of the type,
    // although the bytes are there.
    SetRootDir("\x01\x02\x03", win::REG_BINARY);
    EXPECT_EQ(installer::RegReadString(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, "rootdir"), "");
}

TEST(ChosenFolder, DriveRootGetsTheProductFolderOtherFoldersAreTakenAsTheyAre) {
    struct Case {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"D:\\", "D:\\Kanvio\\"},
        {"E:", "E:\\Kanvio\\"},
        {"D:\\Apps", "D:\\Apps\\"},
        {"D:\\Apps\\", "D:\\Apps\\"},
        {"D:\\软件", "D:\\软件\\"},
        // The second byte of this character is 0x5C; it is not a backslash.
        {"D:\\\xD5\x5C", "D:\\\xD5\x5C\\"},
    };
    // "E:" and "D:\" both count as a drive root, with or without the backslash. Any other folder
    // just gains a closing backslash if it has none.
    for (const Case& c : cases) EXPECT_EQ(PathForChosenFolder(c.chosen), c.path) << c.chosen;
}

TEST(AddTrailingBackslash, AddsExactlyOneBackslash) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"C:\\X", "C:\\X\\"},
        {"C:\\X\\", "C:\\X\\"},
        {"", "\\"},
        {"\\", "\\"},
        {"C:\\\xD5\x5C", "C:\\\xD5\x5C\\"},  // double-byte character ending in 0x5C
        {"C:\\\xD5\x5C\\", "C:\\\xD5\x5C\\"},
    };
    // In the double-byte rows the bytes D5 5C are one character, so a backslash is still due; D5
    // 5C 5C already ends in a real one and stays as it is. A test of the last byte alone would get
    // the first of these wrong. Empty text becomes a single backslash.
    for (const Case& c : cases) EXPECT_EQ(AddTrailingBackslash(c.text), c.result) << c.text;
}

}  // namespace
