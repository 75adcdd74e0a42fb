/*
 * Walks a folder depth first, either to delete its contents or to add up its file sizes. Both
 * walks join entry names onto a path that ends in a backslash, and neither enters a directory
 * marked as a reparse point, so a junction cannot lead them out of the tree. Failed deletions are
 * not reported; the walk goes on with the next entry.
 */
#include "common/folder_tree.h"

#include "common/path_text.h"
#include "platform/files.h"
#include "platform/find.h"

namespace common {

void DeleteFolderTree(const std::string& folder, bool removeFolders) {
    // An empty path would otherwise become "\", the root of the current drive.
    if (folder.empty()) return;
    const std::string path = IncludeTrailingBackslash(folder);
    win::TSearchRec rec;
    if (win::FindFirst(path + "*.*", win::faAnyFile, rec) == 0) {
        do {
            const std::string entry = path + rec.Name;
            if (rec.Attr & win::faDirectory) {
                if (rec.Name == "." || rec.Name == "..") continue;
                // The link itself is removed, without recursion: going in would delete the files
                // of the folder it points to.
                if (rec.Attr & win::FILE_ATTRIBUTE_REPARSE_POINT) {
                    if (removeFolders) win::RemoveDirectoryA(entry.c_str());
                    continue;
                }
                DeleteFolderTree(entry, removeFolders);
            } else {
                win::DeleteFileA(entry.c_str());
            }
        } while (win::FindNext(rec) == 0);
        win::FindClose(rec);
    }
    // Must come last, after the contents are gone, because RemoveDirectoryA refuses a folder that
    // still holds entries.
    if (removeFolders) win::RemoveDirectoryA(path.c_str());
}

std::uint64_t FolderTreeSize(const std::string& folder) {
    if (folder.empty()) return 0;
    const std::string path = IncludeTrailingBackslash(folder);
    std::uint64_t total = 0;
    win::TSearchRec rec;
    if (win::FindFirst(path + "*.*", win::faAnyFile, rec) == 0) {
        do {
            if (rec.Attr & win::faDirectory) {
                if (rec.Name == "." || rec.Name == ".." || (rec.Attr & win::FILE_ATTRIBUTE_REPARSE_POINT)) continue;
                total += FolderTreeSize(path + rec.Name);
            } else {
                total += static_cast<std::uint64_t>(rec.Size);
            }
        } while (win::FindNext(rec) == 0);
        win::FindClose(rec);
    }
    return total;
}

}  // namespace common
