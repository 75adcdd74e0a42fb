// Provisioning of the product's database service: finding it, choosing its port, writing the
// option and configuration files, installing and starting it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "installer/install_context.h"
#include "installer/install_error.h"
#include "installer/user_interface.h"
#include "platform/win_types.h"

namespace installer {

// A read of the registered services that failed for a reason other than "not found" (a damaged
// hive, no access). What is installed cannot be known then, so nothing may be decided from it:
// the message (GBK, for the error dialog) names the key and the system's error code.
class RegistryReadError : public InstallError {
public:
    RegistryReadError(win::DWORD code, const std::string& key);
    win::DWORD code() const { return code_; }

private:
    win::DWORD code_;
};

// Reads every registered service the way FindDbService and FindFreeDbPort do; raises
// RegistryReadError when that fails. A machine without the services key passes.
void CheckServiceRegistry();

// Whether a MySQL service (a service key with "Type" and an "ImagePath" naming mysqld) of
// exactly this name is registered: 0 no, 1 running, 2 stopped, 3 another or no readable state.
// Raises RegistryReadError when the registered services cannot be read.
int FindDbService(const std::string& ServiceName);

// The installation folder of a database server program, from a service's ImagePath: the folder
// above "VelmoraMySQL\bin\" (letter case ignored), with one trailing backslash; empty when the
// path does not lie in such a folder of a drive.
std::string ServerInstallationFolder(const std::string& imagePath);

// The installation folder (ServerInstallationFolder) of the registered MySQL service of exactly
// this name; empty when there is none or its program lies elsewhere. Raises RegistryReadError
// like FindDbService.
std::string DbServiceFolder(const std::string& ServiceName);

// The lowest port from 3306 to 4000 that no registered MySQL service's option file claims in
// [mysqld] port and that no program listens on (PortInUse), as decimal text; empty when every
// one is taken. Raises RegistryReadError like FindDbService.
std::string FindFreeDbPort();

// A credential value as stored in conf\config.ini: each byte combined with ConfigValueKey by
// exclusive or, written as two upper-case hexadecimal digits.
std::string EncodeConfigValue(const std::string& Text);

// The main window's database-service operations, over the install context (InstallDir,
// FCleanTarget, FUpgrade) and the status line of the user interface.
class DbServiceSetup {
public:
    DbServiceSetup(const InstallContext& context, UserInterface& ui) : context_(context), ui_(ui) {}

    // The entry names of the package this run extracted (archive::EntryNames). From then on,
    // before the server is installed or registered, bin\ and lib\ of VelmoraMySQL\ keep only
    // the files and folders that the package carries there (ProtectServerFolder). Without
    // them (an undo, a run without its package) or on an upgrade (which keeps the server in
    // place, not the package's) nothing there can be told apart and nothing is removed.
    void UsePackageEntries(const std::vector<std::string>& entryNames);

    // Chooses a port and writes my.ini and conf\config.ini, unless an upgrade keeps them.
    bool WriteDbConfig();
    // Writes VelmoraMySQL\startmysql.bat (install the service, start it) and runs it to its
    // end; true when the service then runs, or once it runs while it still starts and reports
    // progress (service_wait.h). False without running anything when the service is not
    // running while another program listens on the port of my.ini: that program's server would
    // take the installer's connection.
    bool InstallDbServiceByScript(const std::string& ServiceName);
    // Chooses a port, writes the INI files and registers the service directly.
    bool CreateDbService();
    // CreateDbService, then StartDbService (a start that takes long shows a status text while
    // it is waited for), with status texts: 1 running, 2 registered but not started, 3 the
    // registration failed.
    int RegisterAndStartDbService();

private:
    std::string InstallDir() const { return context_.InstallDir(); }
    bool ServerProgramExists() const;
    // The server runs as LocalSystem from VelmoraMySQL\ and the batch file written there runs
    // elevated: before either, the folder becomes the system's. Whoever made it before (any
    // user may make a folder at a drive's root, and would own it) loses it: the Administrators
    // group becomes its owner, with the access list in which only SYSTEM and the
    // administrators may change it (ProtectServerFolderA), and so does every file and folder
    // in it outside data\, with nothing but what it inherits (ResetToInheritedSecurityA). What
    // the package does not carry goes from bin\ and lib\ (where the server loads programs
    // from), and a link goes wherever it lies outside data\ (the package carries none): each
    // is named in the run's record. The database in data\ is left as it is. True when the
    // folder is the system's then, or when its file system keeps no access lists; false when
    // it is a link itself or something could not be changed or removed (the record says what).
    bool ProtectServerFolder() const;
    bool PortTakenByAnother(const std::string& ServiceName) const;
    void Status(const std::string& text);
    // The status text while a start of the database service takes long.
    static std::string StartWaitText();

    const InstallContext& context_;
    UserInterface& ui_;
    // The package's files and folders below VelmoraMySQL\, upper-case and with backslashes
    // ("BIN", "BIN\MYSQLD.EXE"); none when the package is not known.
    std::optional<std::set<std::string>> carriedServerFiles_;
};

}  // namespace installer
