/*
 * Checks the mapping between drive-letter paths, held as GBK bytes, and host paths, held as UTF-8,
 * and the drive table this mapping rests on. Text conversion, splitting, Parse, Format and
 * ParentOf are tested on strings alone. Tests that call ToHost, FromHost or the drive calls first
 * build a TempMachine, which supplies the directories behind its drives, so it has to exist before
 * those calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using testing_support::TempMachine;

TEST(Gbk, RoundTripsChineseAndKeepsTrailBytes) {
    const std::string gbk = "安装\\程序";  // GBK bytes (the source is compiled to GBK)
    EXPECT_EQ(win::text::GbkToUtf8(gbk), "\xE5\xAE\x89\xE8\xA3\x85\\\xE7\xA8\x8B\xE5\xBA\x8F");
    EXPECT_EQ(win::text::Utf8ToGbk(win::text::GbkToUtf8(gbk)), gbk);
    EXPECT_FALSE(win::text::Utf8FitsGbk("\xF0\x9F\x98\x80"));  // an emoji has no GBK form
    // The four UTF-8 bytes of the emoji become a single '?', not one per byte.
    EXPECT_EQ(win::text::Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(win::text::UpperAscii("ab表c"), "AB表C");
}

TEST(Paths, SplitsOnlyAtRealSeparators) {
    // 0x955C ("昤" in GBK: lead 0x95, trail 0x5C) must stay one character.
    const std::string name = "\x95\x5C";
    // Both kinds of slash separate, and doubled or closing separators give no empty part: the
    // result is C:, a, the two-byte name, b and c. A split at each 0x5C byte would cut the name
    // after 0x95.
    const auto parts = win::paths::SplitComponents("C:\\a\\" + name + "/b\\\\c\\");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0], "C:");
    EXPECT_EQ(parts[2], name);
    EXPECT_EQ(parts[3], "b");
    EXPECT_EQ(parts[4], "c");
}

TEST(Paths, ParseAndFormatTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\", "C:\\"},
        {"c:\\Program Files\\Kanvio\\", "C:\\Program Files\\Kanvio"},
        {"D:/a/b/../c/./d", "D:\\a\\c\\d"},
        {"C:\\..\\..\\x", "C:\\x"},  // never above the root
        {"E:", "E:\\"},
    };
    for (const Case& c : cases) {
        // Together the two calls give the normal form: in D:/a/b/../c/./d the '..' takes b away
        // and the '.' vanishes, which leaves D:\a\c\d. The closing backslash stays at a drive root
        // and goes elsewhere.
        auto parsed = win::paths::Parse(c.in);
        ASSERT_TRUE(parsed) << c.in;
        EXPECT_EQ(win::paths::Format(*parsed), c.out) << c.in;
    }
    EXPECT_FALSE(win::paths::Parse("\\\\server\\share\\x"));
}

TEST(Paths, ResolvesWithoutRegardToLetterCase) {
    TempMachine machine;
    const std::string c = machine.Host("C:\\");
    // The folders are made on the host in mixed case, so the lookups below must find the spelling
    // on disk instead of copying the caller's.
    fs::create_directories(c + "/Program Files/VelmoraMySQL/bin");
    std::ofstream(c + "/Program Files/VelmoraMySQL/my.ini") << "x";
    EXPECT_EQ(*win::paths::ToHost("c:\\PROGRAM FILES\\velmoramysql\\MY.INI"),
              c + "/Program Files/VelmoraMySQL/my.ini");
    // Missing components keep the caller's spelling.
    EXPECT_EQ(*win::paths::ToHost("C:\\program files\\New\\File.txt"), c + "/Program Files/New/File.txt");
    // Chinese names are UTF-8 on the host disk.
    EXPECT_EQ(*win::paths::ToHost("C:\\备份"), c + "/\xE5\xA4\x87\xE4\xBB\xBD");
}

TEST(Paths, RefusesBadNamesAndMissingDrives) {
    TempMachine machine;
    EXPECT_FALSE(win::paths::ToHost("Q:\\x"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    for (const char* bad : {"C:\\a:b", "C:\\a*", "C:\\a|b", "C:\\a\"b"}) {
        EXPECT_FALSE(win::paths::ToHost(bad)) << bad;
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_NAME) << bad;
    }
    // A GBK trail byte 0x7C ('|') inside a double-byte character is a valid name.
    EXPECT_TRUE(win::paths::ToHost("C:\\\x81\x7C"));
}

TEST(Paths, HostPathsMapBackToDrives) {
    TempMachine machine;
    machine.AddFixedDrive('D');
    // The directory of D: also lies under the host root that Z: covers, so the drive with the
    // closer match has to win.
    EXPECT_EQ(win::paths::FromHost(machine.Host("D:\\") + "/Kanvio/a b"), "D:\\Kanvio\\a b");
    EXPECT_EQ(win::paths::FromHost(machine.root() + "/drive_c"), "C:\\");
    EXPECT_EQ(win::paths::FromHost("/usr/bin/env"), "Z:\\usr\\bin\\env");
    EXPECT_EQ(*win::paths::ToHost("Z:\\usr\\bin"), "/usr/bin");
    EXPECT_EQ(win::paths::NameOf("C:\\a\\b.txt"), "b.txt");
}

// A program started from a share (\\server\share\KanvioSetup.exe) finds its folder too.
TEST(Paths, ParentOfDrivePathsAndSharePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a\\b", "C:\\a"},
        {"C:\\", "C:\\"},
        {"\\\\server\\share\\KanvioSetup.exe", "\\\\server\\share"},
        {"\\\\server\\share\\Setup\\KanvioSetup.exe", "\\\\server\\share\\Setup"},
        {"//server/share/KanvioSetup.exe", "\\\\server\\share"},
        {"\\\\server\\share", "\\\\server\\share"},
        // A share whose name's second byte is a backslash (GBK B0 5C), and a file named so too.
        {"\\\\server\\\xB0\\" "\\\xB0\\.exe", "\\\\server\\\xB0\\"},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(win::paths::ParentOf(path), parent) << path;
}

TEST(Machine, DriveTableSurvivesReload) {
    TempMachine machine;
    win::machine::Drive cd;
    cd.letter = 'e';
    cd.type = win::DRIVE_CDROM;
    // A relative host path is taken from the machine root, as the lookup of E below shows.
    cd.hostPath = "media/cdrom";
    ASSERT_TRUE(win::machine::SetDrive(cd));
    // 3 << 30 is 3 GiB. Adding D after E must leave E in the table.
    machine.AddFixedDrive('D', 3LL << 30);
    auto d = win::machine::FindDrive('d');
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, win::DRIVE_FIXED);
    EXPECT_EQ(*d->freeBytes, 3ULL << 30);
    auto e = win::machine::FindDrive('E');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, win::DRIVE_CDROM);
    EXPECT_EQ(e->hostPath, machine.root() + "/media/cdrom");
    EXPECT_TRUE(win::machine::RemoveDrive('E'));
    EXPECT_FALSE(win::machine::FindDrive('E'));
    EXPECT_TRUE(win::machine::FindDrive('Z'));
}
