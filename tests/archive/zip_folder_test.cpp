/*
 * Checks which files archive::ZipFolder stores, how it reports progress and what it leaves behind
 * when it fails. The tests build a folder on a temporary machine, archive it, then extract the
 * result with archive::ExtractArchive and compare the two trees. Paths with a drive letter go to
 * the code under test, while machine_.Host gives the matching host path for direct checks. A tree
 * comparison shows neither folders nor stored order, so one test also reads the entry names from
 * the archive itself.
 */
#include "archive/zip_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "archive/archive_error.h"
#include "archive/zip_extract.h"
#include "crafted_zip.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/temp_machine.h"

namespace fs = std::filesystem;

namespace {

using namespace testing_support;
using Tree = std::vector<std::pair<std::string, std::string>>;

class ZipFolder : public ::testing::Test {
protected:
    // Extracts into a folder emptied first, so that files from an earlier call cannot hide a
    // missing entry. An entry that fails to extract shows up as absent from the tree.
    Tree StoredFiles(const std::string& archiveWindows) {
        fs::remove_all(machine_.Host("C:\\check"));
        archive::ExtractOptions o;
        o.password = "qx";
        archive::ExtractArchive(archiveWindows, "C:\\check", o);
        return TreeOf(machine_.Host("C:\\check"));
    }
    TempMachine machine_;
};

// Hidden and system files stay out, but a hidden folder's files are stored; so are the
// temporary files that an interrupted extraction or backup leaves, and nothing else.
TEST_F(ZipFolder, StoresWhatABackupNeedsAndLeavesOutHiddenAndSystemFiles) {
    machine_.WriteFile("C:\\app\\a.txt", "a");
    machine_.WriteFile("C:\\app\\.a.txt.0123456789abcdef.part", "half an extracted file");
    machine_.WriteFile("C:\\app\\sub\\old.db.part-Ab12Cd", "half a backup");
    // Read-only is the one attribute set here that must not keep a file out.
    machine_.WriteFile("C:\\app\\ro.txt", "read-only");
    machine_.WriteFile("C:\\app\\hidden.txt", "h");
    machine_.WriteFile("C:\\app\\system.sys", "s");
    machine_.WriteFile("C:\\app\\Hid\\inner.txt", "in a hidden folder");
    machine_.WriteFile("C:\\app\\sub\\b.txt", "b");
    // Folders without files must leave no trace in the archive, which only the entry name check
    // below can show.
    fs::create_directories(machine_.Host("C:\\app\\empty\\deeper"));
    ASSERT_TRUE(win::SetFileAttributesA("C:\\app\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(win::SetFileAttributesA("C:\\app\\hidden.txt", win::FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(win::SetFileAttributesA("C:\\app\\system.sys", win::FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(win::SetFileAttributesA("C:\\app\\Hid", win::FILE_ATTRIBUTE_HIDDEN));

    std::vector<int> percents;
    archive::ZipFolderOptions options;
    options.password = "qx";
    options.onPercent = [&](int p) { percents.push_back(p); };
    // The trailing backslash is deliberate input: it must not change the entry names.
    archive::ZipFolderSummary s = archive::ZipFolder("C:\\app\\", "C:\\backup.db", options);

    // Of the eight files written, two temporary ones, the hidden one and the system one stay out.
    EXPECT_EQ(s.files, 4);
    EXPECT_EQ(StoredFiles("C:\\backup.db"), (Tree{{"Hid/inner.txt", "in a hidden folder"},
                                                  {"a.txt", "a"},
                                                  {"ro.txt", "read-only"},
                                                  {"sub/b.txt", "b"}}));
    // Stored order, unlike the sorted tree above: a folder's own files come before those of its
    // subfolders.
    EXPECT_EQ(EntryNamesOf(machine_.Host("C:\\backup.db")),
              (std::vector<std::string>{"a.txt", "ro.txt", "Hid/inner.txt", "sub/b.txt"}));  // no folder entries
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

// The percentage counts the bytes read, not those already compressed: when it reports the first
// file whole, the second has not been opened yet, so a change made to it then is what gets stored.
TEST_F(ZipFolder, ThePercentageFollowsTheBytesRead) {
    // Two files of equal size, 8 MiB each, put the end of the first at exactly 50 %.
    machine_.WriteFile("C:\\app\\first.dat", std::string(8 << 20, 'f'));
    machine_.WriteFile("C:\\app\\sub\\second.dat", std::string(8 << 20, 'b'));
    std::vector<int> percents;
    archive::ZipFolderOptions options;
    options.password = "qx";
    options.compressThreads = 1;
    options.onPercent = [&](int p) {
        // True just once, at the first report of 50 or more, because p is recorded only after this
        // test. The new content has the same length, so the total behind the percentage still
        // holds.
        if (p >= 50 && (percents.empty() || percents.back() < 50))
            machine_.WriteFile("C:\\app\\sub\\second.dat", std::string(8 << 20, 'a'));
        percents.push_back(p);
    };
    archive::ZipFolder("C:\\app", "C:\\backup.db", options);

    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Progress must arrive in steps; a jump from the start to 100 would pass the other checks.
    EXPECT_GE(percents.size(), 10u);
    EXPECT_EQ(percents.back(), 100);
    // The folder as it is now: the second file with the content written at 50 %.
    EXPECT_EQ(StoredFiles("C:\\backup.db"), TreeOf(machine_.Host("C:\\app")));
}

// The first run creates the archive inside the folder being read; the second finds a finished one
// there from the start. Neither may end up as an entry.
TEST_F(ZipFolder, AnArchiveInsideTheFolderDoesNotStoreItself) {
    machine_.WriteFile("C:\\app\\a.txt", "a");
    archive::ZipFolderOptions options;
    options.password = "qx";
    archive::ZipFolder("C:\\app", "C:\\app\\self.zip", options);
    archive::ZipFolder("C:\\app", "C:\\app\\self.zip", options);  // again, over the first one
    EXPECT_EQ(StoredFiles("C:\\app\\self.zip"), (Tree{{"a.txt", "a"}}));
}

// Tries three failures in turn: an unreadable file, a missing source folder and a missing
// destination folder. Each must raise ArchiveError, and the drive's root is searched only after
// all of them.
TEST_F(ZipFolder, AFailureLeavesNoArchive) {
    machine_.WriteFile("C:\\app\\a.txt", "a");
    machine_.WriteFile("C:\\app\\locked.txt", "cannot be read");
#ifdef _WIN32
    // A file that another program holds open without sharing cannot be read.
    win::HANDLE locked = win::CreateFileA("C:\\app\\locked.txt", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING,
                                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, win::INVALID_HANDLE_VALUE);
    const bool unreadable = true;
#else
    ::chmod(machine_.Host("C:\\app\\locked.txt").c_str(), 0);
    // With root rights the file stays readable, so the first check is left out instead of failing.
    const bool unreadable = ::geteuid() != 0;  // root reads the file regardless
#endif
    archive::ZipFolderOptions options;
    options.password = "qx";
    if (unreadable) {
        EXPECT_THROW(archive::ZipFolder("C:\\app", "C:\\backup.db", options), archive::ArchiveError);
    }
#ifdef _WIN32
    // The handle has to stay open until the check above has run, as it is what makes the file
    // unreadable.
    win::CloseHandle(locked);
#endif
    EXPECT_THROW(archive::ZipFolder("C:\\missing", "C:\\backup.db", options), archive::ArchiveError);
    EXPECT_THROW(archive::ZipFolder("C:\\app", "C:\\no\\such\\folder\\backup.db", options), archive::ArchiveError);
    // rfind with position 0 matches only at the start of a name, so this also catches temporary
    // names that begin with "backup.db", not just the archive.
    for (const auto& e : fs::directory_iterator(machine_.Host("C:\\")))  // no archive, no temporary file
        EXPECT_NE(e.path().filename().string().rfind("backup.db", 0), 0u) << e.path();
}

// Folders alone count as no files, yet a valid archive must exist: StoredFiles extracts it, and
// ExtractArchive raises on a missing one.
TEST_F(ZipFolder, AnEmptyFolderGivesAnEmptyArchive) {
    fs::create_directories(machine_.Host("C:\\app\\only\\folders"));
    archive::ZipFolderOptions options;
    options.password = "qx";
    EXPECT_EQ(archive::ZipFolder("C:\\app", "C:\\backup.db", options).files, 0);
    EXPECT_TRUE(StoredFiles("C:\\backup.db").empty());
}

}  // namespace
