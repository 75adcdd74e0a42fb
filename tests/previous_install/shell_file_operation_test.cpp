// The shell file operations of the stand-in: what each kind does to a small tree, the questions
// answered by FOF_NOCONFIRMATION alone, and the operations it refuses.
#include "platform/shell_file_operation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "install_fixture.h"
#include "pipeline/backup_folders.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Paths are relative to C:\ops. Two files are named a.txt but differ in content, "a" and "old a",
// so a result tree shows which one survived: a replace leaves dst/a.txt as "a", a refused or
// declined operation leaves it as "old a".
const Tree kStart = {{"dst/a.txt", "old a"}, {"other/x.log", "x"}, {"other/y.txt", "y"},
                     {"src/a.txt", "a"},     {"src/ro.txt", "ro"},  {"src/sub/b.txt", "b"}};

// FOF_NOCONFIRMATION answers yes to all questions; the two "declined" rows pass FOF_SILENT alone,
// so nothing gives that yes and the tree stays as it was.
constexpr win::FILEOP_FLAGS kQuiet = win::FOF_SILENT | win::FOF_NOCONFIRMATION;

TEST(ShellFileOperationTest, OperationsOnATree) {
    struct Case {
        const char* name;
        win::UINT func;
        // A '|' cannot occur in a Windows file name, so it can separate paths here without
        // clashing with one.
        std::string from;  // paths separated by '|'
        // Left empty for the deletes, which have no destination; the call then gets a null pTo.
        std::string to;
        win::FILEOP_FLAGS flags;
        int result;
        // Independent of the result: a declined replace returns 0 and a declined delete returns
        // 1223, yet both set the aborted flag. The refused operations return nonzero with the flag
        // clear.
        bool aborted;
        // The whole tree, not just the changed part, so a stray change elsewhere under C:\ops
        // fails the row too. Refused operations expect kStart unchanged.
        Tree after;
    } cases[] = {
        {"rename a folder", win::FO_RENAME, "C:\\ops\\src", "C:\\ops\\renamed", kQuiet, 0, false,
         {{"dst/a.txt", "old a"}, {"other/x.log", "x"}, {"other/y.txt", "y"}, {"renamed/a.txt", "a"},
          {"renamed/ro.txt", "ro"}, {"renamed/sub/b.txt", "b"}}},
        {"rename to a bare name", win::FO_RENAME, "C:\\ops\\other\\x.log", "z.log", kQuiet, 0, false,
         {{"dst/a.txt", "old a"}, {"other/y.txt", "y"}, {"other/z.log", "x"}, {"src/a.txt", "a"}, {"src/ro.txt", "ro"},
          {"src/sub/b.txt", "b"}}},
        {"rename onto an existing folder", win::FO_RENAME, "C:\\ops\\src", "C:\\ops\\dst", kQuiet, 183, false, kStart},
        {"rename a missing item", win::FO_RENAME, "C:\\ops\\gone", "C:\\ops\\new", kQuiet, 2, false, kStart},
        {"rename into its own subtree", win::FO_RENAME, "C:\\ops\\src", "C:\\ops\\src\\sub\\x", kQuiet, win::DE_DESTSUBTREE,
         false, kStart},
        {"rename two items", win::FO_RENAME, "C:\\ops\\src|C:\\ops\\dst", "C:\\ops\\x", kQuiet, win::DE_MANYSRC1DEST, false,
         kStart},
        {"move a file over an existing one", win::FO_MOVE, "C:\\ops\\src\\a.txt", "C:\\ops\\dst", kQuiet, 0, false,
         {{"dst/a.txt", "a"}, {"other/x.log", "x"}, {"other/y.txt", "y"}, {"src/ro.txt", "ro"}, {"src/sub/b.txt", "b"}}},
        {"replacing declined without yes-to-all", win::FO_MOVE, "C:\\ops\\src\\a.txt", "C:\\ops\\dst", win::FOF_SILENT, 0,
         true, kStart},
        {"move a folder into a folder", win::FO_MOVE, "C:\\ops\\other", "C:\\ops\\dst", kQuiet, 0, false,
         {{"dst/a.txt", "old a"}, {"dst/other/x.log", "x"}, {"dst/other/y.txt", "y"}, {"src/a.txt", "a"},
          {"src/ro.txt", "ro"}, {"src/sub/b.txt", "b"}}},
        {"move a folder into itself", win::FO_MOVE, "C:\\ops\\src", "C:\\ops\\src\\sub", kQuiet, win::DE_DESTSUBTREE, false,
         kStart},
        {"copy what a wildcard matches", win::FO_COPY, "C:\\ops\\other\\*.txt", "C:\\ops\\dst", kQuiet, 0, false,
         {{"dst/a.txt", "old a"}, {"dst/y.txt", "y"}, {"other/x.log", "x"}, {"other/y.txt", "y"}, {"src/a.txt", "a"},
          {"src/ro.txt", "ro"}, {"src/sub/b.txt", "b"}}},
        {"copy a folder's content over another", win::FO_COPY, "C:\\ops\\src\\*", "C:\\ops\\dst", kQuiet, 0, false,
         {{"dst/a.txt", "a"}, {"dst/ro.txt", "ro"}, {"dst/sub/b.txt", "b"}, {"other/x.log", "x"}, {"other/y.txt", "y"},
          {"src/a.txt", "a"}, {"src/ro.txt", "ro"}, {"src/sub/b.txt", "b"}}},
        {"copy a folder to a new name", win::FO_COPY, "C:\\ops\\src\\sub", "C:\\ops\\copy", kQuiet, 0, false,
         {{"copy/b.txt", "b"}, {"dst/a.txt", "old a"}, {"other/x.log", "x"}, {"other/y.txt", "y"}, {"src/a.txt", "a"},
          {"src/ro.txt", "ro"}, {"src/sub/b.txt", "b"}}},
        {"delete two items, read-only files too", win::FO_DELETE, "C:\\ops\\src|C:\\ops\\other\\x.log", "", kQuiet, 0,
         false, {{"dst/a.txt", "old a"}, {"other/y.txt", "y"}}},
        {"deleting declined without yes-to-all", win::FO_DELETE, "C:\\ops\\src", "", win::FOF_SILENT, 1223, true, kStart},
        {"delete into a recycle bin there is not", win::FO_DELETE, "C:\\ops\\src", "", kQuiet | win::FOF_ALLOWUNDO, 50,
         false, kStart},
        {"delete a drive root", win::FO_DELETE, "C:\\", "", kQuiet, win::DE_ROOTDIR, false, kStart},
        {"an empty list", win::FO_DELETE, "", "", kQuiet, win::DE_INVALIDFILES, false, kStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row, so what one operation moved or deleted cannot affect the
        // next.
        TempMachine machine;
        for (const auto& [path, content] : kStart) {
            std::string windows = "C:\\ops\\" + path;
            // Tree keys use forward slashes while the machine takes Windows paths: "src/sub/b.txt"
            // becomes C:\ops\src\sub\b.txt.
            std::replace(windows.begin(), windows.end(), '/', '\\');
            machine.WriteFile(windows, content);
        }
        // Set only after the content is written. The quiet delete of src must remove this file
        // despite the attribute.
        ASSERT_TRUE(win::SetFileAttributesA("C:\\ops\\src\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
        // The shell expects a list of paths, each ended by a null, with one more null closing the
        // list. The appended null ends the last path and the one c_str() supplies closes the list.
        std::string from = c.from + '\0', to = c.to + '\0';
        // Splits the list in place: "C:\ops\src|C:\ops\dst" becomes two null-ended paths. An empty
        // text has no path before its first null, which is the empty list of the last row.
        std::replace(from.begin(), from.end(), '|', '\0');
        win::SHFILEOPSTRUCTA op{};
        op.wFunc = c.func;
        // Only a pointer is stored, so from and to must stay alive and unmodified until the call
        // returns.
        op.pFrom = from.c_str();
        op.pTo = c.to.empty() ? nullptr : to.c_str();
        op.fFlags = c.flags;
        // Preset to the opposite of the expected value, so the check below passes only if the call
        // really writes the flag.
        op.fAnyOperationsAborted = !c.aborted;
        EXPECT_EQ(win::SHFileOperationA(&op), c.result);
        EXPECT_EQ(op.fAnyOperationsAborted != 0, c.aborted);
        EXPECT_EQ(HostTree(machine.Host("C:\\ops")), c.after);
    }
}

// A folder link is deleted as a link: what it points at is never reached.
TEST(ShellFileOperationTest, DeletingAFolderLinkLeavesItsTarget) {
    TempMachine machine;
    machine.WriteFile("C:\\outside\\keep.txt", "keep");
    machine.WriteFile("C:\\ops\\file.txt", "f");
    // Made through the host's file system, hence host paths and a forward slash. The link lies
    // inside the folder being deleted, so the delete meets it while descending.
    fs::create_directory_symlink(machine.Host("C:\\outside"), machine.Host("C:\\ops") + "/link");
    std::string from = std::string("C:\\ops") + '\0';
    win::SHFILEOPSTRUCTA op{};
    op.wFunc = win::FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = kQuiet;
    EXPECT_EQ(win::SHFileOperationA(&op), 0);
    // Unlike a tree comparison, which lists files, this also fails if the emptied folder or the
    // link is left behind.
    EXPECT_FALSE(fs::exists(machine.Host("C:\\ops")));
    EXPECT_EQ(HostTree(machine.Host("C:\\outside")), (Tree{{"keep.txt", "keep"}}));
}

// The picture backup folders of older versions: every row runs when its old folder exists, a
// row whose new name is taken is passed over and the later rows still run.
TEST(MigrateBackupFoldersTest, OldPictureFoldersGetTheirNewNames) {
    const std::string r = "D:\\Kanvio备份\\";
    const std::string book = r + "病例图片\\账本图片\\";
    // In the first row 1.jpg sees three folder names change on its path: 病例图片 to FtpPhoto, 账本图片 to
    // AccountPhoto and 收入 to in.
    struct Case {
        const char* name;
        std::vector<std::string> files;  // below R, Windows paths
        // Where "in" is taken, 收入 keeps its old name and is not merged, but still ends up below
        // the renamed parents, and 支出 still becomes out.
        Tree after;                      // below R
    } cases[] = {
        {"every old folder",
         {"病例图片\\账本图片\\收入\\1.jpg", "病例图片\\账本图片\\支出\\2.jpg", "病例图片\\账本图片\\存款\\3.jpg",
          "病例图片\\账本图片\\取现\\4.jpg", "病例图片\\账本图片\\5.jpg", "病例图片\\6.jpg"},
         {{"FtpPhoto/6.jpg", "6"}, {"FtpPhoto/AccountPhoto/5.jpg", "5"}, {"FtpPhoto/AccountPhoto/UnionPay/4.jpg", "4"},
          {"FtpPhoto/AccountPhoto/deposit/3.jpg", "3"}, {"FtpPhoto/AccountPhoto/in/1.jpg", "1"},
          {"FtpPhoto/AccountPhoto/out/2.jpg", "2"}}},
        {"a new name already taken",
         {"病例图片\\账本图片\\收入\\1.jpg", "病例图片\\账本图片\\in\\0.jpg", "病例图片\\账本图片\\支出\\2.jpg"},
         {{"FtpPhoto/AccountPhoto/in/0.jpg", "0"}, {"FtpPhoto/AccountPhoto/out/2.jpg", "2"},
          {"FtpPhoto/AccountPhoto/收入/1.jpg", "1"}}},
        {"no old pictures", {"other\\o.jpg"}, {{"other/o.jpg", "o"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine machine;
        machine.AddFixedDrive('D');
        for (const std::string& f : c.files) {
            std::string name = f.substr(f.rfind('\\') + 1);
            // The content is the file name without its extension, "1" for 1.jpg, so a file can be
            // recognised after its folders are renamed.
            machine.WriteFile(r + f, name.substr(0, name.find('.')));
        }
        installer::InstallContext context;
        // A bare lower-case letter, while the files were written under "D:\"; both must mean the
        // same drive.
        context.FInstallDrive = "d";
        RecordingUi ui;
        installer::PreviousInstallation(context, ui).MigrateBackupFolders();
        EXPECT_EQ(HostTree(machine.Host(r)), c.after);
        // Checked apart from the tree because the row without old pictures expects the folder too,
        // and an empty folder does not show up among the files.
        EXPECT_TRUE(win::DirectoryExists(r + "FtpPhoto"));
    }
}

}  // namespace
