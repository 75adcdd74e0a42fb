// What the removal keeps of the files the package brought: the database and the settings that
// belong to it (the connection settings and the server's option file, which the install's
// keep rules never overwrite either). With them a later install into the same folder finds the
// installation's database and takes the upgrade path.
#pragma once

#include <string>

namespace clearout {

// The server's data folder below the installation folder.
inline constexpr const char kDataFolder[] = "VelmoraMySQL\\data\\";

// True for a path relative to the installation folder that the removal keeps; with removeData
// only the data folder's files (which go by themselves, after their archive) are "kept" here.
bool KeptFile(const std::string& relativePath, bool removeData);

}  // namespace clearout
