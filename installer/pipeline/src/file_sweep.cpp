/*
 * Walks a folder tree depth-first and deletes the files the caller's predicate picks; a file that
 * cannot be deleted is passed over and the walk goes on.
 */
#include "file_sweep.h"

#include "platform/files.h"

namespace installer {

void DeleteFilesBelow(const std::string& folder, const std::function<bool(const win::TSearchRec&)>& doomed) {
    win::TSearchRec rec;
    // A folder that cannot be listed ends only its own branch.
    if (win::FindFirst(folder + "*.*", win::faAnyFile, rec) != 0) return;
    do {
        if (rec.Name == "." || rec.Name == "..") continue;
        if (rec.Attr & win::faDirectory) {
            if (!(rec.Attr & win::FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFilesBelow(folder + rec.Name + "\\", doomed);
        } else if (doomed(rec)) {
            win::DeleteFileA((folder + rec.Name).c_str());
        }
    } while (win::FindNext(rec) == 0);
    win::FindClose(rec);
}

}  // namespace installer
