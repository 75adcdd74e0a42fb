// The removal, in order: the product's programs ended and the tray swept; the three product
// services stopped (waited for until they and their programs have ended) and removed; the
// firewall exceptions, the Run value, the Add/Remove Programs key and the product key with
// "rootdir" deleted; the shortcuts of the account and of all users deleted; then the files the
// package brought (package_list.h), folders left empty by that, and last the list and the
// removal program. The clinic's data stays (kept_files.h) unless the data is to go too, and
// then only after its archive has been written and read back complete.
//
// Each step reports through the user interface's status line (the log in the silent modes).
#pragma once

#include <string>
#include <vector>

#include "clearout/removal_switches.h"
#include "installer/install_context.h"
#include "installer/user_interface.h"

namespace clearout {

struct RemovalResult {
    RemovalExitCode code = RemovalExitCode::Removed;
    std::vector<std::string> atRestart;  // files in use, registered for deletion at the next restart
    std::vector<std::string> left;       // what could not be removed at all, with the reason
    std::string dataArchive;             // the archive of the data, when the data went
};

class RemovalRun {
public:
    RemovalRun(installer::InstallContext& context, installer::UserInterface& ui, bool removeData)
        : context_(context), ui_(ui), removeData_(removeData) {}

    RemovalResult Run();

private:
    void RemoveServices(RemovalResult& result);
    void RemoveRegistration(RemovalResult& result);
    void RemoveShortcuts(RemovalResult& result);
    bool ArchiveData(RemovalResult& result);
    void DeleteData(RemovalResult& result);
    void RemoveFiles(RemovalResult& result);

    installer::InstallContext& context_;
    installer::UserInterface& ui_;
    bool removeData_;
};

}  // namespace clearout
