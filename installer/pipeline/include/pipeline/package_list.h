// The record of what the package brought into the installation folder, for the removal
// program: "Clearout.lst" at the top of the folder, GBK, one path relative to the folder per
// line (backslashes, CRLF), every file of the package that is in the folder once the
// extraction is done (those it wrote and those its keep rules left as they were). Written
// after each extraction through a temporary file and a rename, so a reader finds the old list
// or the new one whole; an upgrade replaces the list of the earlier install. The removal
// program deletes only what the list names: whatever else the folder holds is the clinic's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace installer {

inline constexpr const char kPackageListName[] = "Clearout.lst";

// The package's file entries (names as the archive stores them) that exist below dir (with
// its trailing backslash), as paths relative to dir with backslashes; folders and unsafe names
// are left out.
std::vector<std::string> InstalledPackageFiles(const std::string& dir, const std::vector<std::string>& entryNames);

// Writes the list into dir. False when it cannot be written (the old list, if any, stays).
bool WritePackageList(const std::string& dir, const std::vector<std::string>& files);

// The list of dir, or nothing when the folder has none (an installation of an older installer)
// or it cannot be read. Empty lines are left out.
std::optional<std::vector<std::string>> ReadPackageList(const std::string& dir);

}  // namespace installer
