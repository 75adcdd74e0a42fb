// The support bundle: `Brennic /COLLECT="file.zip"` (and the launcher, which passes the switch
// on) writes one ZIP that a clinic's contact sends to support. It holds the always-on logs, the
// update log, my.ini and conf\config.ini with every password value replaced by "***"
// (ini_scrub.h), the product's registry values, its three services, the drives, the installed
// version and the database's script level, and missing.txt with one line per piece that could
// not be had and why (so a broken or absent installation still gives a bundle). The ZIP has no
// password; the files are gathered in a private temporary folder that goes afterwards. Nothing
// else on the machine changes: no lock, no key, no service, no database row.
#pragma once

#include <string>
#include <vector>

namespace installer {

// True when the arguments hold /COLLECT (with or without a value, any letter case).
bool AsksForSupportBundle(const std::vector<std::string>& arguments);

// Writes the bundle that the arguments name; returns the exit code: 0 when it is written, 1
// when it could not be (a switch that does not go with /COLLECT, no file named, its folder
// missing, the ZIP not writable): the reason on standard error. `ownExecutable` is the running
// installer, whose build settings name the product's service and database.
int CollectSupportBundle(const std::vector<std::string>& arguments, const std::string& ownExecutable);

}  // namespace installer
