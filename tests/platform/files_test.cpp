/*
 * Holds the file calls of the simulated Windows machine to the results and error codes that
 * Windows gives. Each test starts with its own temporary machine, works on it by Windows paths,
 * and reads GetLastError() straight after a call that failed. Where a Windows call could not show
 * the difference, the test looks at the host file behind the path instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace win;
using testing_support::ReadHostText;
using testing_support::TempMachine;

// CreateDirectoryA makes one level and needs the parent; ForceDirectories makes the whole chain.
// Names that differ only in case are the same folder, so C:\A collides with C:\a. RemoveDirectoryA
// takes a folder only when it is empty, which is why b is refused while c is inside it and the
// innermost d goes.
TEST(Folders, CreateAndRemoveFollowWindowsRules) {
    TempMachine m;
    EXPECT_FALSE(CreateDirectoryA("C:\\a\\b", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryA("C:\\a", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\A", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(ForceDirectories("C:\\a\\b\\c\\d"));
    EXPECT_TRUE(DirectoryExists("c:\\A\\B\\C\\D"));
    EXPECT_FALSE(RemoveDirectoryA("C:\\a\\b"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDirectoryA("C:\\a\\b\\c\\d"));
    m.WriteFile("C:\\a\\f.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA("C:\\a\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

// A host process running as root may delete a file whatever its permission bits say, so the
// refusal has to come from the read-only attribute itself. The later checks separate a missing
// file from a missing folder, and a folder passed as a file from both.
TEST(Files, DeleteRefusesReadOnlyEvenForRoot) {
    TempMachine m;
    m.WriteFile("C:\\t\\ro.dat", "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\t\\ro.dat", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileA("C:\\t\\ro.dat"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(FileExists("C:\\t\\ro.dat"));
    ASSERT_TRUE(SetFileAttributesA("C:\\t\\ro.dat", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\t\\RO.DAT"));
    EXPECT_FALSE(DeleteFileA("C:\\t\\ro.dat"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA("C:\\nowhere\\ro.dat"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA("C:\\t"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Files, AttributesTable) {
    TempMachine m;
    m.WriteFile("C:\\f", "x");
    ASSERT_TRUE(CreateDirectoryA("C:\\d", nullptr));
    EXPECT_EQ(GetFileAttributesA("C:\\f"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\d"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The rows run in order on the same two paths, and each set replaces the earlier attributes:
    // after read-only and archive, setting normal leaves normal alone. The directory bit is
    // reported for C:\d although the row does not set it.
    struct Case {
        const char* path;
        DWORD set;
        DWORD expected;
    } cases[] = {
        {"C:\\f", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {"C:\\f", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {"C:\\f", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {"C:\\d", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFileAttributesA(c.path, c.set)) << c.path;
        EXPECT_EQ(GetFileAttributesA(c.path), c.expected) << c.path << " set " << c.set;
    }
    // Kept in the extended attribute where other tools can see it.
    char value[16] = {};
    // getxattr adds no closing zero; reading one byte less than the zero-filled buffer keeps the
    // text terminated.
    ASSERT_GT(getxattr(m.Host("C:\\d").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 0);
    // Hidden is 0x2. The directory bit, 0x10, is not stored.
    EXPECT_STREQ(value, "0x2");
    // A host file without write permission reads as read-only.
    m.WriteFile("C:\\host", "x");
    chmod(m.Host("C:\\host").c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA("C:\\host"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
}

// The last argument of CopyFileA forbids overwriting when TRUE. With FALSE an existing target may
// be replaced, but not a read-only one. A copy takes over the attributes of its source, and
// MoveFileA refuses any target that is another existing entry.
TEST(Files, CopyAndMove) {
    TempMachine m;
    m.WriteFile("C:\\src.txt", "payload");
    ASSERT_TRUE(SetFileAttributesA("C:\\src.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(CopyFileA("C:\\SRC.txt", "C:\\copy.txt", TRUE));
    EXPECT_EQ(ReadHostText(m.Host("C:\\copy.txt")), "payload");
    EXPECT_EQ(GetFileAttributesA("C:\\copy.txt"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\copy.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    ASSERT_TRUE(SetFileAttributesA("C:\\copy.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\copy.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA("C:\\none.txt", "C:\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(MoveFileA("C:\\src.txt", "C:\\copy.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileA("C:\\src.txt", "C:\\moved.txt"));
    EXPECT_FALSE(FileExists("C:\\src.txt"));
    ASSERT_TRUE(ForceDirectories("C:\\pic\\old"));
    EXPECT_TRUE(MoveFileA("C:\\pic", "C:\\pic_20260101"));
    EXPECT_TRUE(DirectoryExists("C:\\pic_20260101\\old"));
    // A change of letter case only renames the entry.
    EXPECT_TRUE(MoveFileA("C:\\moved.txt", "C:\\Moved.TXT"));
    // Asks the host, because FileExists ignores letter case and would succeed even if the name had
    // not changed.
    EXPECT_TRUE(fs::exists(m.root() + "/drive_c/Moved.TXT"));
}

TEST(Files, HandlesReadWriteAndRefuseReadOnly) {
    TempMachine m;
    HANDLE h = CreateFileA("C:\\data.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "abcdef", 6, &n, nullptr));
    EXPECT_EQ(n, 6u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(CreateFileA("C:\\data.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    h = CreateFileA("C:\\data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::int64_t size = 0, pos = 0;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size, 6);
    EXPECT_TRUE(SetFilePointerEx(h, 2, &pos, FILE_BEGIN));
    char buf[8] = {};
    // Asks for 8 bytes at offset 2 of 6 and gets 4. A short read still succeeds, so n is what
    // tells how much of buf is valid.
    EXPECT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "cdef");
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(SetFileAttributesA("C:\\data.bin", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(CreateFileA("C:\\data.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The helper is bound by the attribute as well, and the refused write must leave the old
    // content whole.
    EXPECT_FALSE(WriteFileBytes("C:\\data.bin", "new"));
    EXPECT_EQ(*ReadFileBytes("C:\\data.bin"), "abcdef");
}

TEST(Files, WellKnownFolders) {
    TempMachine m;
    char buf[260];
    DWORD n = GetTempPathA(sizeof buf, buf);
    // On success the result is the length without the closing zero, here 42; for a buffer that is
    // too small it is the size needed with the zero, 43.
    EXPECT_EQ(std::string(buf, n), "C:\\Users\\Administrator\\AppData\\Local\\Temp\\");
    EXPECT_TRUE(DirectoryExists(buf));
    EXPECT_EQ(GetTempPathA(5, buf), n + 1);  // too small: the size needed

    n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    std::string self(buf, n);
    EXPECT_EQ(self.rfind("Z:\\", 0), 0u) << self;  // the test program lives outside the machine's drives
    EXPECT_NE(self.find("platform_tests"), std::string::npos);
    // Four bytes hold "Z:\" and the closing zero. Unlike GetTempPathA, this call cuts the path
    // short and returns the buffer size, so the error code is needed to notice the cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(buf), "Z:\\");
}
