// Provisioning of the product's database service: finding it, choosing its port, writing the
// option and configuration files, installing and starting it.
#pragma once

#include <string>

#include "installer/install_context.h"
#include "installer/user_interface.h"

namespace installer {

// Whether a MySQL service (a service key with "Type" and an "ImagePath" naming mysqld) of
// exactly this name is registered: 0 no, 1 running, 2 stopped, 3 another or no readable state.
int FindDbService(const std::string& ServiceName);

// The lowest port from 3306 to 4000 that no registered MySQL service's option file claims in
// [mysqld] port, as decimal text; empty when every one is taken.
std::string FindFreeDbPort();

// A credential value as stored in conf\config.ini: each byte combined with ConfigValueKey by
// exclusive or, written as two upper-case hexadecimal digits.
std::string EncodeConfigValue(const std::string& Text);

// The main window's database-service operations, over the install context (InstallDir,
// FCleanTarget, FUpgrade) and the status line of the user interface.
class DbServiceSetup {
public:
    DbServiceSetup(const InstallContext& context, UserInterface& ui) : context_(context), ui_(ui) {}

    // Chooses a port and writes my.ini and conf\config.ini, unless an upgrade keeps them.
    bool WriteDbConfig();
    // Writes VelmoraMySQL\startmysql.bat (install the service, start it) and runs it to its
    // end; true when the service then runs.
    bool InstallDbServiceByScript(const std::string& ServiceName);
    // Chooses a port, writes the INI files and registers the service directly.
    bool CreateDbService();
    // CreateDbService, then StartDbService, with status texts: 1 running, 2 registered but not
    // started, 3 the registration failed.
    int RegisterAndStartDbService();

private:
    std::string InstallDir() const { return context_.InstallDir(); }
    bool ServerProgramExists() const;
    void Status(const std::string& text);

    const InstallContext& context_;
    UserInterface& ui_;
};

}  // namespace installer
