// The files of a folder on Windows: the system's listing gives names, sizes, times and
// attributes at once; hidden and system files, the temporary files of interrupted extractions
// and archives, and reparse points (links) are left out. Hidden and system folders are walked.
#include "../folder_walk.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_error.h"
#include "archive/leftovers.h"
#include "platform/gbk.h"

namespace archive::detail {

namespace {

std::time_t UnixTime(const FILETIME& t) {
    const ULONGLONG ticks = (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return ticks < 116444736000000000ull ? 0 : static_cast<std::time_t>((ticks - 116444736000000000ull) / 10000000ull);
}

void Walk(const std::string& hostDir, const std::string& prefix, const std::vector<ExcludedFile>& excluded,
          std::vector<SourceFile>& out, std::vector<std::string>& links) {
    WIN32_FIND_DATAA data{};
    HANDLE find = ::FindFirstFileA((hostDir + "/*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return;
        throw ArchiveError("cannot list the folder " + hostDir + ": error " + std::to_string(::GetLastError()));
    }
    std::vector<WIN32_FIND_DATAA> entries;
    do {
        if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0) entries.push_back(data);
    } while (::FindNextFileA(find, &data));
    ::FindClose(find);
    std::sort(entries.begin(), entries.end(),
              [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) { return std::strcmp(a.cFileName, b.cFileName) < 0; });
    std::vector<std::string> folders;
    for (const WIN32_FIND_DATAA& e : entries) {
        const DWORD a = e.dwFileAttributes;
        const std::string name = e.cFileName;
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The folder is walked with '/' joins; a GBK trail byte is never a slash.
            std::string path = hostDir + "\\" + name;
            std::replace(path.begin(), path.end(), '/', '\\');
            links.push_back(std::move(path));
            continue;
        }
        // A user's files inside a hidden folder are never missing from a backup.
        if (a & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(name);
            continue;
        }
        if (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        if (IsExtractionLeftover(name) || IsArchiveLeftover(name)) continue;
        SourceFile f;
        f.hostPath = hostDir + "/" + name;
        if (auto id = IdentityOf(f.hostPath); id && std::find(excluded.begin(), excluded.end(), *id) != excluded.end())
            continue;
        f.name = prefix + name;
        f.size = (std::uint64_t{e.nFileSizeHigh} << 32) | e.nFileSizeLow;
        f.modified = UnixTime(e.ftLastWriteTime);
        f.attributes = FILE_ATTRIBUTE_ARCHIVE | (a & FILE_ATTRIBUTE_READONLY);
        out.push_back(std::move(f));
    }
    for (const std::string& name : folders) Walk(hostDir + "/" + name, prefix + name + "/", excluded, out, links);
}

}  // namespace

std::vector<SourceFile> ListFolderFiles(const std::string&, const std::string& rootHost,
                                        const std::vector<ExcludedFile>& excluded, std::vector<std::string>& links) {
    std::vector<SourceFile> files;
    std::string root = rootHost;
    while (root.size() > 3 && root.back() == '/') root.pop_back();
    if (root.size() == 3 && root.back() == '/') root.pop_back();  // "C:/" joins as "C:/name"
    Walk(root, "", excluded, files, links);
    return files;
}

}  // namespace archive::detail
