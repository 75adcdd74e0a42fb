// The target-folder check of the install run.
#include "common/path_text.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace installer {

bool IsFolderEmpty(const std::string& Folder) {
    const std::string path = common::IncludeTrailingBackslash(Folder);
    win::TSearchRec rec;
    bool empty = true;
    if (win::FindFirst(path + "*.*", win::faAnyFile, rec) == 0) {
        do {
            if (rec.Name != "." && rec.Name != "..") {
                empty = false;
                break;
            }
        } while (win::FindNext(rec) == 0);
    }
    win::FindClose(rec);
    return empty;
}

bool FolderHolds(const std::string& folder, const std::string& file) {
    const auto outer = win::paths::Parse(folder);
    const auto inner = win::paths::Parse(file);
    if (!outer || !inner || outer->drive != inner->drive) return false;
    if (inner->components.size() <= outer->components.size()) return false;
    for (std::size_t i = 0; i < outer->components.size(); ++i)
        if (!win::text::EqualsIgnoreCase(outer->components[i], inner->components[i])) return false;
    return true;
}

bool PreviousInstallation::CheckTargetFolder() {
    const std::string dir = context_.InstallDir();
    if (!win::DirectoryExists(dir)) win::ForceDirectories(dir);
    if (!IsFolderEmpty(dir)) {
        if (win::FileExists(dir + "conf\\config.ini")) context_.FCleanTarget = false;
        if (!ui_.ShowConfirmMsg(kContinueInstallQuestion)) return false;
    }
    return true;
}

}  // namespace installer
