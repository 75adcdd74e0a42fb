// Programs placed on a test machine, and the end of every process the machine still runs.
#pragma once

#include <string>

#include "support/temp_machine.h"

namespace testing_support {

// Copies a program built in this build tree (path relative to the build folder, e.g.
// "tools/testservice/testservice") to a Windows path of the machine; returns that path.
std::string InstallBuiltProgram(const TempMachine& machine, const std::string& buildRelative,
                                const std::string& windowsPath);

// Writes an executable "#!/bin/sh" script to a Windows path of the machine.
void WriteScript(const TempMachine& machine, const std::string& windowsPath, const std::string& body);

// Ends every process of the current machine (services included) and waits until they are gone.
void EndMachineProcesses();

}  // namespace testing_support
