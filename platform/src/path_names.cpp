// The text side of Windows paths: splitting, folding and formatting, the same on both backends.
#include <cctype>

#include "current_folder.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace win::paths {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Folds ASCII letters only, independent of the locale; bytes from 0x80 up must be identical.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Walks by character because the second byte of a GBK character can be 0x5C, the backslash; only a
// one-byte character may separate. Empty components vanish, so "a\\\\b" and "a\\b" split alike.
std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t len = text::CharLength(path, i);
        if (len == 1 && IsSeparator(path[i])) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.append(path.substr(i, len));
        }
        i += len;
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::optional<WindowsPath> Parse(std::string_view path) {
    WindowsPath result;
    std::string_view rest;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        result.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        rest = path.substr(2);
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return std::nullopt;  // UNC and device paths are not part of this machine
    } else {
        // A path without a drive is completed from the current folder. The recursion ends after
        // one step, since CurrentFolder returns a path that begins with a drive letter.
        std::optional<WindowsPath> cwd = Parse(detail::CurrentFolder());
        if (!cwd) return std::nullopt;
        result.drive = cwd->drive;
        // With the current folder C:\a\b, "x" gives C:\a\b\x, while "\x" takes over only the drive
        // and gives C:\x.
        if (path.empty() || !IsSeparator(path[0])) result.components = cwd->components;
        rest = path;
    }
    for (std::string& part : SplitComponents(rest)) {
        if (part == ".") continue;
        if (part == "..") {
            // At the root ".." has no effect: C:\..\a is C:\a.
            if (!result.components.empty()) result.components.pop_back();
            continue;
        }
        result.components.push_back(std::move(part));
    }
    return result;
}

std::string Format(const WindowsPath& path) {
    std::string out(1, path.drive);
    out += ":";
    // Only a drive's root ends in a backslash; "C:" by itself would not name it.
    if (path.components.empty()) return out + "\\";
    for (const std::string& part : path.components) out += "\\" + part;
    return out;
}

std::string ParentOf(std::string_view gbkPath) {
    if (gbkPath.size() >= 2 && IsSeparator(gbkPath[0]) && IsSeparator(gbkPath[1])) {
        // \\server\share\folder\file: the share is the root, as a drive's root is.
        std::vector<std::string> parts = SplitComponents(gbkPath);
        // \\s\v\f loses its last part and becomes \\s\v, which is then its own parent.
        if (parts.size() > 2) parts.pop_back();
        std::string out;
        for (const std::string& part : parts) out += "\\" + part;
        // The loop put one backslash in front of the server name; this adds the second.
        return "\\" + out;
    }
    std::optional<WindowsPath> parsed = Parse(gbkPath);
    if (!parsed) return std::string(gbkPath);
    if (!parsed->components.empty()) parsed->components.pop_back();
    return Format(*parsed);
}

std::string NameOf(std::string_view gbkPath) {
    std::vector<std::string> parts = SplitComponents(gbkPath);
    if (parts.empty()) return "";
    std::string last = parts.back();
    // A drive such as "C:" is a root and has no name of its own.
    if (last.size() == 2 && last[1] == ':') return "";
    return last;
}

}  // namespace win::paths
