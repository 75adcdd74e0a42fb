/*
 * Runs wildcard searches over a host folder. FindFirstFileA splits the pattern into folder and
 * mask, reads the whole folder, sorts the names and stores each match as a finished record in a
 * FindHandle. FindNextFileA only hands out the next record, and FindClose frees them all. A search
 * is therefore a snapshot: later changes to the folder do not show in it.
 */
#include "platform/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host_errors.h"
#include "platform/gbk.h"
#include "platform/handles.h"
#include "platform/paths.h"

namespace win {

namespace {

// next is the index of the record to give out next; it starts at 1 for the caller, since
// FindFirstFileA has already returned entry 0.
struct FindHandle : HandleObject {
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

// Splits the 64-bit tick count in two: the narrowing cast keeps the low 32 bits and the shift
// brings down the high ones.
FILETIME ToFileTime(const struct timespec& t) {
    std::uint64_t ticks = detail::FileTimeTicks(t);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

WIN32_FIND_DATAA MakeEntry(const std::string& gbkName, const std::string& host) {
    WIN32_FIND_DATAA data{};
    data.dwFileAttributes = detail::HostAttributes(host);
    struct stat st {};
    // stat describes what a link points to, and lstat steps in for a dangling link. If both fail,
    // times and size stay zero.
    if (::stat(host.c_str(), &st) == 0 || ::lstat(host.c_str(), &st) == 0) {
        data.ftCreationTime = ToFileTime(st.st_ctim);
        data.ftLastAccessTime = ToFileTime(st.st_atim);
        data.ftLastWriteTime = ToFileTime(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) {
            // A file of 5 GiB (0x140000000 bytes) gives high 1 and low 0x40000000. A folder's size
            // stays zero.
            data.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
            data.nFileSizeLow = static_cast<DWORD>(st.st_size);
        }
    }
    // A longer name is cut to leave room for the terminator.
    std::size_t n = std::min<std::size_t>(gbkName.size(), MAX_PATH - 1);
    std::memcpy(data.cFileName, gbkName.data(), n);
    data.cFileName[n] = '\0';
    return data;
}

void Fill(WIN32_FIND_DATAA* out, const WIN32_FIND_DATAA& in) { *out = in; }

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (pattern == nullptr || *pattern == '\0') return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;
    std::string whole = pattern;
    std::string mask = paths::NameOf(whole);
    // A pattern ending in a separator names no entry.
    if (!whole.empty() && (whole.back() == '\\' || whole.back() == '/') &&
        !(whole.size() >= 2 && text::IsLeadByte(static_cast<unsigned char>(whole[whole.size() - 2]))))
        return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    std::optional<paths::WindowsPath> parsed = paths::Parse(whole);
    if (!parsed || parsed->components.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    // Without its last component the path is the folder to list: C:\a\*.txt lists C:\a with the
    // mask *.txt.
    parsed->components.pop_back();
    std::string folder = paths::Format(*parsed);
    std::optional<std::string> host = paths::ToHost(folder);
    if (!host) return INVALID_HANDLE_VALUE;
    DIR* dir = ::opendir(host->c_str());
    if (dir == nullptr) return SetLastError(ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE;

    auto* find = new FindHandle;
    std::vector<std::pair<std::string, std::string>> names;  // GBK name, host name
    while (dirent* e = ::readdir(dir)) {
        std::string hostName = e->d_name;
        if (hostName == "." || hostName == "..") continue;
        names.emplace_back(text::Utf8ToGbk(hostName), hostName);
    }
    ::closedir(dir);
    // readdir promises no order, so the names are sorted, ignoring ASCII case.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return text::UpperAscii(a.first) < text::UpperAscii(b.first); });
    // The host root already is a slash; an empty base keeps the joined paths from starting with
    // two.
    std::string base = *host == "/" ? "" : *host;
    if (!parsed->components.empty()) {
        // Every folder but a drive root lists itself and its parent first.
        for (const char* dot : {".", ".."})
            if (MatchesPattern(mask, dot)) find->entries.push_back(MakeEntry(dot, base + "/" + dot));
    }
    for (const auto& [gbk, hostName] : names)
        if (MatchesPattern(mask, gbk)) find->entries.push_back(MakeEntry(gbk, base + "/" + hostName));
    // No match means an error and no handle, so a handle given out has at least one entry.
    if (find->entries.empty()) {
        delete find;
        return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    }
    Fill(data, find->entries[0]);
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return find;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    auto* find = dynamic_cast<FindHandle*>(FromHandle(handle));
    if (find == nullptr) return detail::Fail(ERROR_INVALID_HANDLE);
    if (find->next >= find->entries.size()) return detail::Fail(ERROR_NO_MORE_FILES);
    Fill(data, find->entries[find->next++]);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    auto* find = dynamic_cast<FindHandle*>(FromHandle(handle));
    if (find == nullptr) return detail::Fail(ERROR_INVALID_HANDLE);
    delete find;
    return TRUE;
}

}  // namespace win
