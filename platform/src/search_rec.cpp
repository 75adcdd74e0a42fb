// The search record of the class library above FindFirstFileA, and the Windows wildcard match;
// the same on both backends.
#include <string_view>

#include "platform/find.h"
#include "platform/gbk.h"

namespace win {

namespace {

// Matches GBK characters of name against pattern ('*' any run, '?' one character).
bool Match(std::string_view p, std::string_view n) {
    // starP is the pattern position after the last '*', starN where that '*' stops swallowing the
    // name. On a mismatch the '*' takes one more character and matching resumes from starP.
    // Pattern "A*C" on "ABCC" first pairs C with the third character, runs out of pattern, retries
    // from the fourth and succeeds.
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

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    std::string p = text::UpperAscii(pattern);
    std::string n = text::UpperAscii(name);
    // "*.*" must be answered here: Match would insist on a dot and turn down "README".
    if (p == "*.*" || p == "*") return true;
    // "name." in a pattern matches a name without an extension.
    if (!p.empty() && p.back() == '.' && n.find('.') == std::string::npos) p.pop_back();
    return Match(p, n);
}

namespace {

// Attributes that hide an entry unless the caller asks for them; one outside this set never causes
// a skip.
constexpr int kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

int FindMatchingFile(TSearchRec& rec) {
    while (static_cast<int>(rec.FindData.dwFileAttributes) & rec.ExcludeAttr) {
        if (!FindNextFileA(rec.FindHandle, &rec.FindData)) return static_cast<int>(GetLastError());
    }
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 5 give 4294967301.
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
        // FindClose tests for null, so the invalid handle is not kept.
        rec.FindHandle = nullptr;
        return static_cast<int>(GetLastError());
    }
    int result = FindMatchingFile(rec);
    // A failed FindFirst leaves nothing to close; after a failed FindNext the handle is still
    // open.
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
