/*
 * Converts GBK Windows paths to host paths and back, using the machine's drive table. ToHost
 * parses the path, starts at the drive's host folder and looks up each component on disk without
 * regard to ASCII case. FromHost normalises the host path as text and picks the drive with the
 * longest matching folder, or Z: when none matches. The current folder that Parse needs for
 * relative paths is itself the result of FromHost.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "current_folder.h"
#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/win_types.h"

namespace win::paths {

namespace {


// A name Windows refuses: control characters or one of <>:"|?* outside double-byte characters.
bool IsValidName(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        // Steps over whole characters, since the second byte of a GBK character can equal "|"
        // (0x7C).
        std::size_t len = text::CharLength(name, i);
        if (len == 1) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
        }
        i += len;
    }
    return true;
}

std::string HostCurrentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
}

bool IsPrefixFolder(const std::string& folder, const std::string& path) {
    // "/" is special because it ends in a slash; the test below wants a slash after the folder.
    // That test lets "/a/b" hold "/a/b/c" but not "/a/bc".
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The host entry of `dir` whose name matches `name` without regard to ASCII case.
std::string MatchEntry(const std::string& dir, const std::string& name, bool* exists) {
    struct stat st {};
    // The exact spelling is tried first: it avoids reading the folder, and it wins when "Readme"
    // and "README" both exist.
    std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0) {
        *exists = true;
        return name;
    }
    *exists = false;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return name;
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        // When several entries differ only in case, the first one readdir returns is taken.
        if (NamesEqual(e->d_name, name)) {
            found = e->d_name;
            *exists = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string detail::CurrentFolder() { return FromHost(HostCurrentDirectory()); }

std::optional<std::string> ToHost(std::string_view gbkPath) {
    std::optional<WindowsPath> parsed = Parse(gbkPath);
    if (!parsed) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    std::optional<machine::Drive> drive = machine::FindDrive(parsed->drive);
    if (!drive) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::string host = drive->hostPath;
    bool exists = true;
    for (const std::string& part : parsed->components) {
        if (!IsValidName(part)) {
            SetLastError(ERROR_INVALID_NAME);
            return std::nullopt;
        }
        std::string name = text::GbkToUtf8(part);
        // After the first missing component nothing below it can exist, so the rest is appended as
        // given. That lets a caller get the host path of a file it is about to create.
        if (exists) name = MatchEntry(host, name, &exists);
        host = host == "/" ? "/" + name : host + "/" + name;
    }
    return host;
}

std::string FromHost(std::string_view hostPath) {
    std::string path(hostPath);
    if (path.empty() || path[0] != '/') path = HostCurrentDirectory() + "/" + path;
    // Fold "." and ".." and double slashes.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string normal;
    for (const std::string& p : parts) normal += "/" + p;
    if (normal.empty()) normal = "/";

    // Points into `drives`, which therefore has to stay alive and unchanged. With C: at /m/drive_c
    // and D: at /m, the path /m/drive_c/x belongs to C:, the longer folder.
    const machine::Drive* best = nullptr;
    std::vector<machine::Drive> drives = machine::Drives();
    for (const machine::Drive& d : drives)
        if (d.letter != 'Z' && IsPrefixFolder(d.hostPath, normal) && (!best || d.hostPath.size() > best->hostPath.size()))
            best = &d;
    char letter = best ? best->letter : 'Z';
    // A drive mapped to "/" cuts nothing, so the leading slash remains and becomes the backslash
    // after the colon.
    std::string rest = best ? normal.substr(best->hostPath == "/" ? 0 : best->hostPath.size()) : normal;
    std::string out(1, letter);
    out += ":";
    if (rest.empty() || rest == "/") return out + "\\";
    // Done before the conversion, while the text is UTF-8 and a slash byte can only be a slash.
    for (char& c : rest)
        if (c == '/') c = '\\';
    return out + text::Utf8ToGbk(rest);
}

}  // namespace win::paths
