// Where the product is installed: the one-shot default-folder choice, the registry read behind
// it and the rule for a folder picked in the browser. No widget code: the main window calls
// these and puts the results into its path box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/system_registration.h"  // RegReadString, kRootDirKey

namespace installer {

// Key under HKEY_LOCAL_MACHINE and value where an earlier installation left its folder
// (kRootDirKey and kRootDirValueName, where the registration writes it).
extern const char* const kInstDirKey;
extern const char* const kInstDirValue;

// The product folder added below a drive root ("Kanvio\").
extern const char* const kProductFolder;

// Free space of the drive's volume in hundredths of a gigabyte (2^30 bytes), rounded to a
// whole number with ties to even. Nothing when the free space cannot be read.
std::optional<std::int64_t> GetDriveFreeSpace(char driveLetter);

// Hundredths of a gigabyte for a byte count (the rounding of GetDriveFreeSpace).
std::int64_t HundredthsOfGigabyte(std::uint64_t bytes);

struct DefaultFolderChoice {
    enum class Source { Registered, DatabaseService, DriveDefault };
    std::string installDrive;       // "d" or "c"
    std::string defaultInstallDir;  // "rootdir" as stored, else the folder of the product's
                                    // database service, else "<drive>:\Kanvio\"
    Source source = Source::DriveDefault;  // which of the three defaultInstallDir is
};

// Drive D wins when it is a fixed disk with more than 2.00 GB free (after rounding); the folder
// of an earlier installation wins over the drive's default folder but not over the drive. An
// installation whose "rootdir" value is missing is still found through the folder of the
// product's registered database service (DbServiceName, DbServiceFolder); a registry that cannot
// be read leaves that to the install run, which reports it.
DefaultFolderChoice ChooseDefaultFolder();

// The path box's text for a folder chosen in the folder browser: a drive root gets the
// product folder added, any other folder is taken as it is (with a trailing backslash).
std::string PathForChosenFolder(const std::string& chosenFolder);

}  // namespace installer
