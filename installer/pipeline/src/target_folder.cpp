// The target-folder check of the install run.
#include "common/path_text.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace installer {

// A folder that is missing or cannot be listed also counts as empty, because a failed search
// leaves the flag true. HoldsProductDatabase relies on this for an absent data folder, and
// SmartBackup then succeeds without writing an archive.
bool IsFolderEmpty(const std::string& Folder) {
    const std::string path = common::IncludeTrailingBackslash(Folder);
    win::TSearchRec rec;
    bool empty = true;
    if (win::FindFirst(path + "*.*", win::faAnyFile, rec) == 0) {
        do {
            // Windows lists these two entries even in an empty folder; anything else, hidden files
            // and subfolders included, is content.
            if (rec.Name != "." && rec.Name != "..") {
                empty = false;
                break;
            }
        } while (win::FindNext(rec) == 0);
    }
    win::FindClose(rec);
    return empty;
}

namespace {

// Whether both paths lie on one drive and their first `count` components are the same.
bool SameLeadingComponents(const win::paths::WindowsPath& a, const win::paths::WindowsPath& b, std::size_t count) {
    // The size tests keep the indexing below in range.
    if (a.drive != b.drive || a.components.size() < count || b.components.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!win::text::EqualsIgnoreCase(a.components[i], b.components[i])) return false;
    return true;
}

}  // namespace

// Strictly inside, by whole components: "D:\Kanvio" holds "D:\Kanvio\a.exe" (2 components against
// 1), but neither itself nor "D:\Kanvio2\a.exe". A path that does not parse gives false.
bool FolderHolds(const std::string& folder, const std::string& file) {
    const auto outer = win::paths::Parse(folder);
    const auto inner = win::paths::Parse(file);
    return outer && inner && inner->components.size() > outer->components.size() &&
           SameLeadingComponents(*outer, *inner, outer->components.size());
}

// Ignores letter case; an unparsable path equals nothing, not even itself.
bool SameFolder(const std::string& a, const std::string& b) {
    const auto first = win::paths::Parse(a);
    const auto second = win::paths::Parse(b);
    return first && second && first->components.size() == second->components.size() &&
           SameLeadingComponents(*first, *second, first->components.size());
}

bool PreviousInstallation::CheckTargetFolder() { return CheckTargetFolder(TargetStateOf(context_.InstallDir())); }

bool PreviousInstallation::CheckTargetFolder(TargetState state) {
    const std::string dir = context_.InstallDir();
    if (!win::DirectoryExists(dir)) win::ForceDirectories(dir);
    if (state == TargetState::Empty) return true;
    if (state == TargetState::Installation) context_.FCleanTarget = false;
    return ui_.ShowConfirmMsg(kContinueInstallQuestion);
}

}  // namespace installer
