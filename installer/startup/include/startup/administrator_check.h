// The installer needs administrator rights (HKEY_LOCAL_MACHINE, the database service). Windows
// with UAC grants them through the manifest's "requireAdministrator"; where the installer still
// runs without them (UAC turned off for a standard user, started by a tool without elevation),
// it stops before it changes anything.
#pragma once

#include <string>
#include <vector>

#include "startup/startup_refusal.h"

namespace installer {

// True when the installer may go on. Otherwise it has said why (an error dialog unless the
// switches ask for no message boxes; standard error; the /LOG= file when one is named) and the
// caller ends with the returned exit code 1.
bool HasAdministratorRights(const std::vector<std::string>& arguments, int* exitCode,
                            const StartUpProgram& program = InstallerProgram());

}  // namespace installer
