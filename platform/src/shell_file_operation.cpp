// SHFileOperationA over the file calls of the stand-in: no window, questions answered by
// FOF_NOCONFIRMATION alone.
#include "platform/shell_file_operation.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace win {

namespace {

// Splits the shell's list format: strings one after another, each ended by a NUL, and an empty
// string as the end of the list. "a\0b\0\0" gives {"a", "b"}. The step to the next item is the
// last item's size plus its NUL, so the caller's list must carry the second NUL or the walk runs
// past it. A null list counts as an empty one.
std::vector<std::string> ReadList(LPCSTR list) {
    std::vector<std::string> items;
    if (list == nullptr) return items;
    for (const char* p = list; *p != '\0'; p += items.back().size() + 1) items.emplace_back(p);
    return items;
}

std::optional<paths::WindowsPath> Normalized(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return paths::Parse(path);
}

// Parses without a check, so the folder must already be a path that parses. The name goes in as
// one component and must hold no separators of its own.
std::string Join(const std::string& folder, const std::string& name) {
    paths::WindowsPath p = *paths::Parse(folder);
    p.components.push_back(name);
    return paths::Format(p);
}

bool IsRoot(const std::string& path) { return paths::Parse(path)->components.empty(); }

// Looks at the last component alone; a wildcard in a folder name higher up does not count.
bool HasWildcard(const std::string& path) {
    std::string name = paths::NameOf(path);
    return name.find_first_of("*?") != std::string::npos;
}

// True when inner is outer itself or lies below it (letter case ignored).
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    paths::WindowsPath a = *paths::Parse(inner);
    paths::WindowsPath b = *paths::Parse(outer);
    // Whole components are compared, not text prefixes: C:\Data\x lies inside C:\DATA, but
    // C:\Data2 does not lie inside C:\Data.
    if (a.drive != b.drive || a.components.size() < b.components.size()) return false;
    for (std::size_t i = 0; i < b.components.size(); ++i)
        if (!text::EqualsIgnoreCase(a.components[i], b.components[i])) return false;
    return true;
}

// Zero means success to the callers here, so a failed call that left no error code must still
// yield a nonzero result.
int LastErrorOr(int fallback) {
    DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : fallback;
}

bool IsFolder(DWORD attributes) {
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsFolderLink(DWORD attributes) { return IsFolder(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The entries of a folder (names), "." and ".." left out.
std::vector<std::string> Children(const std::string& folder) {
    // The names are collected and the search closed before the caller touches an entry, so
    // deleting or moving children cannot disturb a running search.
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(Join(folder, "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// Carries out one request on the caller's structure. Run checks and normalizes the paths, then
// hands over to Delete, Rename or Transfer; Transfer passes each item to CopyItem or MoveItem,
// which recurse through folders. Results are 0 for success or the first error code, which ends the
// work at once and leaves earlier items as already processed. A declined question inside a copy or
// move is no error: the item is skipped, 0 is returned and fAnyOperationsAborted tells the caller.
class Operation {
public:
    explicit Operation(SHFILEOPSTRUCTA& op) : op_(op) {}

    int Run() {
        op_.fAnyOperationsAborted = FALSE;
        op_.hNameMappings = nullptr;
        std::vector<std::string> froms = ReadList(op_.pFrom);
        std::vector<std::string> tos = ReadList(op_.pTo);
        if (froms.empty()) return DE_INVALIDFILES;
        // Both lists are normalized in full before the operation starts, so an empty or unparsable
        // entry is reported with nothing on disk changed. The helpers that dereference a parse
        // result rely on this.
        for (std::string& f : froms) {
            auto p = Normalized(f);
            if (!p) return DE_INVALIDFILES;
            f = paths::Format(*p);
        }
        for (std::string& t : tos) {
            auto p = Normalized(t);
            if (!p) return DE_INVALIDFILES;
            t = paths::Format(*p);
        }
        switch (op_.wFunc) {
            case FO_DELETE: return Delete(froms);
            case FO_RENAME: return Rename(froms, tos);
            case FO_MOVE:
            case FO_COPY: return Transfer(froms, tos, op_.wFunc == FO_MOVE);
            default: return static_cast<int>(ERROR_INVALID_PARAMETER);
        }
    }

private:
    // The one source of consent: with the flag every question counts as answered yes, without it
    // as no.
    bool Yes() const { return (op_.fFlags & FOF_NOCONFIRMATION) != 0; }
    void Declined() { op_.fAnyOperationsAborted = TRUE; }

    // The items a source names: itself, or what its wildcards match in its folder.
    int Expand(const std::string& source, std::vector<std::string>& items) const {
        // A plain name must exist, while a pattern may match nothing.
        if (!HasWildcard(source)) {
            if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return static_cast<int>(ERROR_FILE_NOT_FOUND);
            items.push_back(source);
            return 0;
        }
        std::string folder = paths::ParentOf(source);
        WIN32_FIND_DATAA data{};
        HANDLE find = FindFirstFileA(source.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) {
            DWORD code = GetLastError();
            // No match is not an error: items stays empty and the caller's loop has nothing to do
            // for this source.
            return code == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(code);
        }
        do {
            std::string name = data.cFileName;
            // These two would lead the operation to the folder itself or its parent. Inside
            // do-while, continue jumps to the FindNextFileA condition, so the search still moves
            // on.
            if (name == "." || name == "..") continue;
            // FOF_FILESONLY filters wildcard matches alone; a folder given by its plain name has
            // already been accepted above.
            if ((op_.fFlags & FOF_FILESONLY) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            // The search reports bare names, so the source's folder is put back in front.
            items.push_back(Join(folder, name));
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return 0;
    }

    int Delete(const std::vector<std::string>& froms) {
        if (op_.fFlags & FOF_ALLOWUNDO) return static_cast<int>(ERROR_NOT_SUPPORTED);  // no recycle bin to undo from
        if (!Yes()) {  // "delete these items?" declined
            Declined();
            return static_cast<int>(ERROR_CANCELLED);
        }
        for (const std::string& from : froms) {
            std::vector<std::string> items;
            // Each source is expanded just before its own deletion, so it sees the disk as the
            // earlier sources left it.
            if (int r = Expand(from, items)) return r;
            for (const std::string& item : items) {
                if (IsRoot(item)) return DE_ROOTDIR;
                if (int r = DeleteItem(item)) return r;
            }
        }
        return 0;
    }

    // Works from the bottom up, as RemoveDirectoryA takes only an empty folder. The first child
    // that cannot be deleted stops the whole descent.
    int DeleteItem(const std::string& path) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorOr(static_cast<int>(ERROR_FILE_NOT_FOUND));
        if (IsFolder(attributes)) {
            // A link to a folder is removed as an entry of its own; descending would delete the
            // contents of the folder it points to.
            if (!IsFolderLink(attributes)) {
                for (const std::string& name : Children(path))
                    if (int r = DeleteItem(Join(path, name))) return r;
            }
            return RemoveDirectoryA(path.c_str()) ? 0 : LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
        }
        // DeleteFileA refuses read-only files, so the attribute is cleared first.
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        return DeleteFileA(path.c_str()) ? 0 : LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
    }

    int Rename(const std::vector<std::string>& froms, const std::vector<std::string>& tos) {
        if (froms.size() != 1 || HasWildcard(froms[0])) return DE_MANYSRC1DEST;
        if (tos.size() != 1) return static_cast<int>(ERROR_INVALID_PARAMETER);
        const std::string& from = froms[0];
        // A bare new name stays in the source's folder.
        std::string rawTo = ReadList(op_.pTo)[0];
        // The raw text is needed because normalizing has already turned a bare name into a full
        // path. With source C:\a\x.txt, "y.txt" becomes C:\a\y.txt, while "C:\b\y.txt" is taken
        // from the normalized list.
        std::string to = rawTo.find_first_of("\\/:") == std::string::npos ? Join(paths::ParentOf(from), rawTo) : tos[0];
        if (IsRoot(from) || IsRoot(to)) return DE_ROOTDIR;
        DWORD attributes = GetFileAttributesA(from.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(ERROR_FILE_NOT_FOUND);
        // An exact comparison, so that a rename that changes only letter case is let through.
        if (from == to) return DE_SAMEFILE;
        // The first containment test spares that case-only rename: C:\Data and C:\DATA each
        // contain the other. C:\Data to C:\Data\x passes both tests and is refused.
        if (IsFolder(attributes) && !IsSameOrInside(from, to) && IsSameOrInside(to, from)) return DE_DESTSUBTREE;
        return MoveFileA(from.c_str(), to.c_str()) ? 0 : LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
    }

    int Transfer(const std::vector<std::string>& froms, const std::vector<std::string>& tos, bool move) {
        const bool multi = (op_.fFlags & FOF_MULTIDESTFILES) != 0;
        // With FOF_MULTIDESTFILES the lists run in parallel, one destination per source; otherwise
        // all sources share exactly one.
        if (tos.empty() || (multi && tos.size() != froms.size()) || (!multi && tos.size() != 1))
            return static_cast<int>(ERROR_INVALID_PARAMETER);
        const bool several = froms.size() > 1;
        for (std::size_t i = 0; i < froms.size(); ++i) {
            const std::string& dest = multi ? tos[i] : tos[0];
            // Copying C:\a.txt to D:\out gives D:\out\a.txt when D:\out is a folder, and a file
            // named D:\out when it is not. Several sources with one destination go into it even if
            // it does not exist yet; with paired destinations only a wildcard source does.
            std::vector<std::string> items;
            if (int r = Expand(froms[i], items)) return r;
            // The destination is a folder to put the items into, or the single item's new name.
            const bool into = HasWildcard(froms[i]) || (!multi && (several || DirectoryExists(dest)));
            for (const std::string& item : items) {
                std::string target = into ? Join(dest, paths::NameOf(item)) : dest;
                if (IsRoot(item)) return DE_ROOTDIR;
                // Containment both ways means the same path, whatever the letter case.
                if (IsSameOrInside(item, target) && IsSameOrInside(target, item)) return DE_SAMEFILE;
                // CopyItem creates the target before it lists the source, so a folder copied into
                // itself would find its own copy among the children and descend without end.
                if (IsFolder(GetFileAttributesA(item.c_str())) && IsSameOrInside(target, item)) return DE_DESTSUBTREE;
                if (int r = move ? MoveItem(item, target) : CopyItem(item, target)) return r;
            }
        }
        return 0;
    }

    // Makes room for a file at target: true to go on, false when the item is passed over.
    bool MayReplaceFile(const std::string& target, DWORD targetAttributes) {
        // Declining is reported through the flag alone; the callers turn false into result 0 and
        // go on with the next item.
        if (!Yes()) {
            Declined();
            return false;
        }
        // Replacing a read-only file would be refused, so the attribute is cleared once consent is
        // given.
        if (targetAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(target.c_str(), targetAttributes & ~FILE_ATTRIBUTE_READONLY);
        return true;
    }

    int CopyItem(const std::string& source, const std::string& target) {
        DWORD attributes = GetFileAttributesA(source.c_str());
        if (IsFolderLink(attributes)) return 0;  // never followed out of the tree
        DWORD existing = GetFileAttributesA(target.c_str());
        if (IsFolder(attributes)) {
            if (existing != INVALID_FILE_ATTRIBUTES) {
                // A folder never replaces a file, not even with consent.
                if (!IsFolder(existing)) return static_cast<int>(ERROR_ALREADY_EXISTS);
                if (!Yes()) {  // "merge into the existing folder?" declined
                    Declined();
                    return 0;
                }
            }
            // Creates the folder with any missing parents before the children need it; an existing
            // folder is merged into.
            if (!ForceDirectories(target)) return LastErrorOr(static_cast<int>(ERROR_PATH_NOT_FOUND));
            for (const std::string& name : Children(source))
                if (int r = CopyItem(Join(source, name), Join(target, name))) return r;
            return 0;
        }
        if (existing != INVALID_FILE_ATTRIBUTES) {
            if (IsFolder(existing)) return static_cast<int>(ERROR_ALREADY_EXISTS);
            if (!MayReplaceFile(target, existing)) return 0;
        } else if (!ForceDirectories(paths::ParentOf(target))) {
            return LastErrorOr(static_cast<int>(ERROR_PATH_NOT_FOUND));
        }
        // FALSE lets the copy overwrite; an existing target has passed MayReplaceFile by now.
        return CopyFileA(source.c_str(), target.c_str(), FALSE) ? 0 : LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
    }

    // A free target is tried as a plain rename first, two real folders are merged child by child,
    // and a file replaces a file after consent.
    int MoveItem(const std::string& source, const std::string& target) {
        DWORD attributes = GetFileAttributesA(source.c_str());
        DWORD existing = GetFileAttributesA(target.c_str());
        if (existing == INVALID_FILE_ATTRIBUTES) {
            if (!ForceDirectories(paths::ParentOf(target))) return LastErrorOr(static_cast<int>(ERROR_PATH_NOT_FOUND));
            if (MoveFileA(source.c_str(), target.c_str())) return 0;
            // Only a move across devices is worth doing as a copy. A link is excluded because
            // CopyItem skips links and still returns 0, after which the delete would remove a link
            // that was never copied.
            if (GetLastError() != ERROR_NOT_SAME_DEVICE || IsFolderLink(attributes)) return LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
            // A folder moves to another device as a copy, and the source goes only once it is complete.
            if (int r = CopyItem(source, target)) return r;
            return DeleteItem(source);
        }
        if (IsFolder(attributes) && !IsFolderLink(attributes) && IsFolder(existing) && !IsFolderLink(existing)) {
            if (!Yes()) {
                Declined();
                return 0;
            }
            for (const std::string& name : Children(source))
                if (int r = MoveItem(Join(source, name), Join(target, name))) return r;
            RemoveDirectoryA(source.c_str());  // stays when a declined item is left in it
            return 0;
        }
        // What is left with a folder on either side is a folder against a file, or a link to a
        // folder against something existing; neither is merged or replaced.
        if (IsFolder(attributes) || IsFolder(existing)) return static_cast<int>(ERROR_ALREADY_EXISTS);
        if (!MayReplaceFile(target, existing)) return 0;
        // Only files get here, and MOVEFILE_COPY_ALLOWED lets them cross volumes without the copy
        // and delete used above.
        return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                   ? 0
                   : LastErrorOr(static_cast<int>(ERROR_ACCESS_DENIED));
    }

    // The caller's own structure, so the abort flag and name mapping set here are seen by the
    // caller; it must outlive this object.
    SHFILEOPSTRUCTA& op_;
};

}  // namespace

int SHFileOperationA(SHFILEOPSTRUCTA* operation) {
    if (operation == nullptr) return static_cast<int>(ERROR_INVALID_PARAMETER);
    return Operation(*operation).Run();
}

}  // namespace win
