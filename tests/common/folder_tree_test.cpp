/*
 * Checks on a temporary machine what common::DeleteFolderTree removes and what it leaves. The
 * tests build folders through TempMachine, call the function with a Windows path, and then look at
 * the result through the host paths that Host returns. Files go whatever the second argument is;
 * the argument decides whether the emptied folders go too. The later tests cover what must
 * survive: a read-only file with its parent folders, the target of a folder link, and files near a
 * missing or empty path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/folder_tree.h"
#include "platform/files.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;
using namespace win;
using testing_support::TempMachine;

namespace {
// Three levels with files at every level, a hidden and a system file among them.
void MakeTree(const TempMachine& m) {
    m.WriteFile("C:\\t\\a.txt", "1");
    m.WriteFile("C:\\t\\l1\\b.txt", "2");
    m.WriteFile("C:\\t\\l1\\l2\\c.txt", "3");
    m.WriteFile("C:\\t\\l1\\l2\\hidden.txt", "4");
    m.WriteFile("C:\\t\\other\\d.txt", "5");
    // Both attributes sit on one file, so a deletion that skipped hidden or system entries would
    // leave l2 non-empty and fail the tests below.
    SetFileAttributesA("C:\\t\\l1\\l2\\hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}
}  // namespace

TEST(DeleteFolderTree, RemovesEverythingWithTheFlag) {
    for (const char* path : {"C:\\t", "C:\\t\\", "c:\\T"}) {
        // A new machine for each spelling, because the previous round has already removed the
        // tree.
        TempMachine m;
        MakeTree(m);
        common::DeleteFolderTree(path, true);
        EXPECT_FALSE(fs::exists(m.Host("C:\\t"))) << path;
    }
}

TEST(DeleteFolderTree, KeepsFoldersWithoutTheFlag) {
    TempMachine m;
    MakeTree(m);
    common::DeleteFolderTree("C:\\t", false);
    for (const char* folder : {"C:\\t", "C:\\t\\l1", "C:\\t\\l1\\l2", "C:\\t\\other"}) {
        ASSERT_TRUE(fs::is_directory(m.Host(folder))) << folder;
        // C:\t and l1 still hold subfolders, so they are excused here; l2 and other must be empty.
        EXPECT_TRUE(fs::is_empty(m.Host(folder)) || std::string(folder) == "C:\\t" || std::string(folder) == "C:\\t\\l1")
            << folder;
    }
    // The iterator leaves out C:\t itself and counts l1, l1\l2 and other. A leftover a.txt or
    // b.txt, which the loop above would let pass, would make it 4.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(m.Host("C:\\t")), {}), 3);  // only the folders
}

TEST(DeleteFolderTree, ReadOnlyFileKeepsItsFolderChain) {
    TempMachine m;
    MakeTree(m);
    // A read-only file cannot be deleted, so l2, l1 and C:\t stay non-empty, while their other
    // contents still go.
    SetFileAttributesA("C:\\t\\l1\\l2\\c.txt", FILE_ATTRIBUTE_READONLY);
    common::DeleteFolderTree("C:\\t", true);
    EXPECT_TRUE(fs::exists(m.Host("C:\\t\\l1\\l2\\c.txt")));
    EXPECT_FALSE(fs::exists(m.Host("C:\\t\\l1\\b.txt")));
    EXPECT_FALSE(fs::exists(m.Host("C:\\t\\l1\\l2\\hidden.txt")));
    EXPECT_FALSE(fs::exists(m.Host("C:\\t\\other")));
    EXPECT_FALSE(fs::exists(m.Host("C:\\t\\a.txt")));
}

// Linux only: Wine 8 makes no usable folder link (CreateSymbolicLinkA reports success, and the
// link is then not there); on Windows the removal never enters a reparse point.
#ifndef _WIN32
TEST(DeleteFolderTree, NeverFollowsFolderLinks) {
    TempMachine m;
    m.WriteFile("C:\\outside\\precious.txt", "keep");
    m.WriteFile("C:\\t\\x.txt", "1");
    fs::create_directory_symlink(m.Host("C:\\outside"), fs::path(m.Host("C:\\t")) / "link");
    common::DeleteFolderTree("C:\\t", false);
    EXPECT_TRUE(fs::exists(m.Host("C:\\outside\\precious.txt")));
    // The second call starts from the tree the first one left, and must remove the folder without
    // touching the link's target.
    common::DeleteFolderTree("C:\\t", true);
    EXPECT_TRUE(fs::exists(m.Host("C:\\outside\\precious.txt")));
    EXPECT_FALSE(fs::exists(m.Host("C:\\t")));
}
#endif

TEST(DeleteFolderTree, MissingAndEmptyPathsChangeNothing) {
    TempMachine m;
    m.WriteFile("C:\\keep.txt", "1");
    common::DeleteFolderTree("C:\\missing", true);
    ASSERT_TRUE(win::SetCurrentDirectoryA("C:\\"));
    common::DeleteFolderTree("", true);
    common::DeleteFolderTree("", false);
    EXPECT_TRUE(fs::exists(m.Host("C:\\keep.txt")));
    fs::current_path(fs::temp_directory_path());  // out of the folder before it is removed
}
