// Whether the drives can take what the install run will write, checked before it changes
// anything: the smart backup of the installation folder on the backup drive and the unpacked
// package on the installation drive (both on one drive when they share it). A run that would
// fill a disk half-way through fails instead at the start, with nothing changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/install_context.h"

namespace installer {

// The bytes the backup archive of a folder can take at most: the files it stores (hidden and
// system files stay out), each with its archive records, which never shrink below the
// stored data.
std::uint64_t BackupSizeOf(const std::string& folder);

// The bytes free for the caller on the drive of a Windows path ("D:\..."); nothing when unknown.
std::optional<std::uint64_t> FreeBytesOnDriveOf(const std::string& path);

// The message naming the drive, its free space and what the run needs there, when a drive is
// short of space; nothing when both fit (or a drive's free space cannot be read). A package that
// cannot be read counts as empty here: the extraction reports it.
std::optional<std::string> FreeSpaceShortage(const InstallContext& context, const std::string& packageFile);

// Megabytes with one decimal, as the free-space messages give them ("12.5 MB").
std::string MegabytesText(std::uint64_t bytes);

}  // namespace installer
