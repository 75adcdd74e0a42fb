// What the installation itself holds, for the support bundle: where it is, its update log,
// its two INI files without passwords, the always-on logs, the installed version and the
// script level of its database. Every piece that cannot be had is a missing line instead.
#pragma once

#include <string>

#include "bundle_folder.h"

namespace installer {

// The installation folder with its trailing backslash: the "rootdir" value (32-bit view), else
// the folder of the registered database service; empty (and a missing line) when neither names
// one.
std::string FindInstallationFolder(BundleFolder& bundle);

// update.log (custom\updatelog.log as it is), my.ini and config.ini (ScrubPasswords).
void CopyInstallationFiles(BundleFolder& bundle, const std::string& installDir);

// The files of %ProgramData%\Velmora\Kanvio\Logs\ (any name, subfolders too) below logs\.
void CopyAlwaysOnLogs(BundleFolder& bundle);

// version.txt: the installer that made the bundle, the version block of the installed main
// program (as the installer reads it, its build settings left out), and the script level (the
// highest serial_num of sys_updatescript) when the database server answers within a few
// seconds with the installation's own settings and is the installation's own (server_identity.h).
// Nothing is started, and nothing is written to the database.
void WriteVersionText(BundleFolder& bundle, const std::string& installDir, const std::string& ownExecutable);

}  // namespace installer
