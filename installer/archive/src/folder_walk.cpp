#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_error.h"
#include "archive/leftovers.h"
#include "platform/files.h"
#include "platform/gbk.h"

namespace archive::detail {

namespace {

void Walk(const std::string& windowsDir, const std::string& hostDir, const std::string& prefix,
          const std::vector<ExcludedFile>& excluded, std::vector<SourceFile>& out, std::vector<std::string>& links) {
    DIR* dir = ::opendir(hostDir.c_str());
    if (dir == nullptr) throw ArchiveError("cannot list the folder " + hostDir + ": " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    int fd = ::dirfd(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
        std::string windowsPath = windowsDir + "\\" + win::text::Utf8ToGbk(name);
        if (S_ISLNK(st.st_mode)) {
            links.push_back(windowsPath);
            continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        win::DWORD attributes = win::GetFileAttributesA(windowsPath.c_str());
        if (attributes == win::INVALID_FILE_ATTRIBUTES) attributes = 0;
        // A hidden or system folder is walked like any other: only such files stay out, so a
        // user's files inside a hidden folder are never missing from a backup.
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(name);
            continue;
        }
        if (attributes & (win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM)) continue;
        if (IsExtractionLeftover(name) || IsArchiveLeftover(name)) continue;
        bool skip = std::any_of(excluded.begin(), excluded.end(), [&](const ExcludedFile& x) {
            return x.volume == static_cast<std::uint64_t>(st.st_dev) && x.index == static_cast<std::uint64_t>(st.st_ino);
        });
        if (skip) continue;
        SourceFile f;
        f.hostPath = hostDir + "/" + name;
        f.name = prefix + name;
        f.size = static_cast<std::uint64_t>(st.st_size);
        f.modified = st.st_mtime;
        f.attributes = win::FILE_ATTRIBUTE_ARCHIVE | (attributes & win::FILE_ATTRIBUTE_READONLY);
        out.push_back(std::move(f));
    }
    ::closedir(dir);
    for (const std::string& name : folders)
        Walk(windowsDir + "\\" + win::text::Utf8ToGbk(name), hostDir + "/" + name, prefix + name + "/", excluded, out, links);
}

}  // namespace

std::vector<SourceFile> ListFolderFiles(const std::string& rootWindows, const std::string& rootHost,
                                        const std::vector<ExcludedFile>& excluded, std::vector<std::string>& links) {
    std::vector<SourceFile> files;
    // Drop trailing separators (a double-byte character's second byte is not one), so that
    // joins give "C:\name" and "C:\dir\name".
    std::string root = rootWindows;
    std::size_t keep = 0;
    for (std::size_t i = 0; i < root.size();) {
        std::size_t len = win::text::CharLength(root, i);
        i += len;
        if (len == 2 || (root[i - 1] != '\\' && root[i - 1] != '/')) keep = i;
    }
    root.resize(keep);
    Walk(root, rootHost, "", excluded, files, links);
    return files;
}

}  // namespace archive::detail
