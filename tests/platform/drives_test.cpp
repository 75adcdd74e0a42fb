/*
 * Checks the drive table of the simulated machine from both sides: through the Windows calls for
 * drive type, free space and drive letters, and through the drives.conf text behind them. The
 * first test sets drives up by calls and queries them; the second writes the file by hand and
 * expects either a precise error or the parsed drives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/machine.h"
#include "support/temp_machine.h"

using namespace win;
using testing_support::TempMachine;

TEST(Drives, TypesAndFreeSpace) {
    TempMachine m;
    m.AddFixedDrive('D', 3LL << 30);
    machine::Drive cd{'E', DRIVE_CDROM, "cdrom", std::nullopt};
    machine::SetDrive(cd);  // no medium: its folder does not exist
    // A drive's type is known without a medium, as E: shows. Lower case and a missing backslash
    // are accepted, and Z: is there without being added.
    struct Case {
        const char* root;
        UINT type;
    } cases[] = {{"C:\\", DRIVE_FIXED}, {"d:\\", DRIVE_FIXED}, {"E:\\", DRIVE_CDROM},
                 {"F:\\", DRIVE_NO_ROOT_DIR}, {"Z:\\", DRIVE_FIXED}, {"D:", DRIVE_FIXED}};
    for (const Case& c : cases) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;

    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("D:\\", &avail, &total, &free));
    EXPECT_EQ(free.QuadPart, 3ULL << 30);
    EXPECT_EQ(avail.QuadPart, 3ULL << 30);
    EXPECT_GE(total.QuadPart, free.QuadPart);
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &avail, &total, &free));
    EXPECT_GT(free.QuadPart, 0u);  // from the backing file system
    // The error code tells the two failures apart: E: is in the table but its folder is missing,
    // while F: is not in the table.
    EXPECT_FALSE(GetDiskFreeSpaceExA("E:\\", &avail, &total, &free));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_FALSE(GetDiskFreeSpaceExA("F:\\", &avail, &total, &free));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    std::filesystem::create_directories(m.root() + "/cdrom");  // the disc goes in
    EXPECT_TRUE(GetDiskFreeSpaceExA("E:\\", &avail, &total, &free));
    // Bit 0 stands for A:, so C:, D:, E: and Z: are bits 2, 3, 4 and 25.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
}

// A drives.conf line that is no drive is an error that names the line, never a drive dropped
// or a size misread; the table reads again once the line is mended.
TEST(Drives, MalformedDriveTableLinesAreErrorsNamingTheLine) {
    TempMachine m;
    const std::string file = m.root() + "/drives.conf";
    const std::string good = "# letter|type|free bytes or -|host folder\nC|fixed|-|drive_c\n";
    // The 20-digit size exceeds the 64-bit maximum of 18446744073709551615 and must be refused,
    // not wrapped. An empty size is not the same as "-". "D|fixed|1024" lacks its fourth field,
    // whereas a closing bar supplies one that is empty, hence the different messages.
    struct Case {
        const char* line;
        const char* problem;
    } cases[] = {
        {"D|fixed|full|drive_d", "the free space is neither - nor a whole number of bytes"},
        {"D|fixed|-5|drive_d", "the free space is neither - nor a whole number of bytes"},
        {"D|fixed| 5|drive_d", "the free space is neither - nor a whole number of bytes"},
        {"D|fixed|99999999999999999999|drive_d", "the free space is neither - nor a whole number of bytes"},
        {"D|fixed||drive_d", "the free space is neither - nor a whole number of bytes"},
        {"D|fixed|1024", "fields are missing"},
        {"D|fixed", "fields are missing"},
        {"D", "fields are missing"},
        {"D|fixed|1024|", "the host folder is missing"},
        {"DD|fixed|-|drive_d", "the drive letter is not one letter A to Y"},
        {"1|fixed|-|drive_d", "the drive letter is not one letter A to Y"},
        {"Z|fixed|-|/", "Z: is always the host's root folder"},
        {"c|fixed|-|other", "drive C: is set twice"},
        {"D|floppy|-|drive_d", "the type is not fixed, removable, cdrom, remote, ramdisk or unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(file, std::ios::trunc) << good << "\n" << c.line << "\n";
        try {
            machine::Drives();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), file + " line 4: " + c.problem + ": \"" + c.line +
                                                 "\" (expected letter|type|free bytes or -|host folder)");
        }
    }
    // Mixes line endings on purpose: the D: line ends in CR LF, the E: line in LF alone.
    std::ofstream(file, std::ios::trunc) << good << "D|cdrom|1024|media\r\nE|unknown|-|/mnt\n";
    std::vector<machine::Drive> drives = machine::Drives();
    ASSERT_EQ(drives.size(), 4u);  // C:, D:, E: and Z:
    EXPECT_EQ(drives[1].freeBytes, 1024u);
    EXPECT_EQ(drives[1].type, static_cast<UINT>(DRIVE_CDROM));
    EXPECT_EQ(drives[2].type, static_cast<UINT>(DRIVE_UNKNOWN));
    EXPECT_EQ(drives[2].hostPath, "/mnt");
}
