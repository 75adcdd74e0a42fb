#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_FALSE(GetDiskFreeSpaceExA("E:\\", &avail, &total, &free));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_FALSE(GetDiskFreeSpaceExA("F:\\", &avail, &total, &free));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    std::filesystem::create_directories(m.root() + "/cdrom");  // the disc goes in
    EXPECT_TRUE(GetDiskFreeSpaceExA("E:\\", &avail, &total, &free));
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
}
