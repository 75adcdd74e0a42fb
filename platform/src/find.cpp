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

struct FindHandle : HandleObject {
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

FILETIME ToFileTime(const struct timespec& t) {
    std::uint64_t ticks = detail::FileTimeTicks(t);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

WIN32_FIND_DATAA MakeEntry(const std::string& gbkName, const std::string& host) {
    WIN32_FIND_DATAA data{};
    data.dwFileAttributes = detail::HostAttributes(host);
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0 || ::lstat(host.c_str(), &st) == 0) {
        data.ftCreationTime = ToFileTime(st.st_ctim);
        data.ftLastAccessTime = ToFileTime(st.st_atim);
        data.ftLastWriteTime = ToFileTime(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) {
            data.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
            data.nFileSizeLow = static_cast<DWORD>(st.st_size);
        }
    }
    std::size_t n = std::min<std::size_t>(gbkName.size(), MAX_PATH - 1);
    std::memcpy(data.cFileName, gbkName.data(), n);
    data.cFileName[n] = '\0';
    return data;
}

// Matches GBK characters of name against pattern ('*' any run, '?' one character).
bool Match(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starN = ni;
            continue;
        }
        std::size_t nl = text::CharLength(n, ni);
        if (pi < p.size()) {
            std::size_t pl = text::CharLength(p, pi);
            if ((pl == 1 && p[pi] == '?') || p.substr(pi, pl) == n.substr(ni, nl)) {
                pi += pl;
                ni += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        pi = starP;
        starN += text::CharLength(n, starN);
        ni = starN;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

void Fill(WIN32_FIND_DATAA* out, const WIN32_FIND_DATAA& in) { *out = in; }

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    std::string p = text::UpperAscii(pattern);
    std::string n = text::UpperAscii(name);
    if (p == "*.*" || p == "*") return true;
    // "name." in a pattern matches a name without an extension.
    if (!p.empty() && p.back() == '.' && n.find('.') == std::string::npos) p.pop_back();
    return Match(p, n);
}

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
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return text::UpperAscii(a.first) < text::UpperAscii(b.first); });
    std::string base = *host == "/" ? "" : *host;
    if (!parsed->components.empty()) {
        // Every folder but a drive root lists itself and its parent first.
        for (const char* dot : {".", ".."})
            if (MatchesPattern(mask, dot)) find->entries.push_back(MakeEntry(dot, base + "/" + dot));
    }
    for (const auto& [gbk, hostName] : names)
        if (MatchesPattern(mask, gbk)) find->entries.push_back(MakeEntry(gbk, base + "/" + hostName));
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

namespace {

constexpr int kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

int FindMatchingFile(TSearchRec& rec) {
    while (static_cast<int>(rec.FindData.dwFileAttributes) & rec.ExcludeAttr) {
        if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
    }
    rec.Size = (static_cast<std::int64_t>(rec.FindData.nFileSizeHigh) << 32) | rec.FindData.nFileSizeLow;
    rec.Attr = static_cast<int>(rec.FindData.dwFileAttributes);
    rec.Name = rec.FindData.cFileName;
    return 0;
}

}  // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& rec) {
    rec.ExcludeAttr = ~attr & kSpecial;
    rec.FindHandle = FindFirstFileA(path.c_str(), &rec.FindData);
    if (rec.FindHandle == INVALID_HANDLE_VALUE) {
        rec.FindHandle = nullptr;
        return static_cast<int>(GetLastError());
    }
    int result = FindMatchingFile(rec);
    if (result != 0) FindClose(rec);
    return result;
}

int FindNext(TSearchRec& rec) {
    if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
    return FindMatchingFile(rec);
}

void FindClose(TSearchRec& rec) {
    if (rec.FindHandle != nullptr) FindClose(rec.FindHandle);
    rec.FindHandle = nullptr;
}

}  // namespace win
