// Windows paths (GBK, drive letter, backslashes) against the host file system.
//
// A path is resolved component by component without regard to letter case, the way Windows
// finds files: an existing host entry whose UTF-8 name matches the component (ASCII letters
// folded) is taken; components that do not exist keep their own spelling. "." and ".." are
// folded lexically and never climb above the drive root. Forward slashes count as separators;
// the second byte of a GBK double-byte character never does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::paths {

struct WindowsPath {
    char drive = 'C';                     // upper case
    std::vector<std::string> components;  // GBK names, none empty, no "." or ".."
};

// Splits at backslashes and slashes, GBK-aware; empty components are dropped.
std::vector<std::string> SplitComponents(std::string_view gbkPath);

// Parses an absolute ("C:\...") or relative path (against the current directory). Returns
// nothing for a path without a usable drive (UNC, "C:" followed by a relative part is taken
// from the drive root).
std::optional<WindowsPath> Parse(std::string_view gbkPath);

// "C:\a\b" (no trailing backslash except for a drive root "C:\").
std::string Format(const WindowsPath& path);

// The host path a Windows path names; the drive must exist. Sets GetLastError and returns
// nothing when the drive is missing (ERROR_PATH_NOT_FOUND) or the path is not usable
// (ERROR_INVALID_NAME).
std::optional<std::string> ToHost(std::string_view gbkPath);

// The Windows path of a host path: inside a drive's host folder it is on that drive, else on
// Z: (the host root). Relative host paths are taken from the host's current directory.
std::string FromHost(std::string_view hostPath);

// The parent Windows path of a path ("C:\a\b" -> "C:\a"; a drive root stays itself). A UNC
// path keeps its server and share ("\\srv\share\a" -> "\\srv\share", which stays itself).
std::string ParentOf(std::string_view gbkPath);

// The last component (file name) of a path, GBK-aware.
std::string NameOf(std::string_view gbkPath);

// ASCII case-insensitive equality of UTF-8 names (how the host names are matched).
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace win::paths
