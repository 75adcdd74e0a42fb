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

// Makes the database port choice of a fresh machine land on a port that is free on the host:
// placeholder MySQL services (registrations and option files) claim every port from 3306 up
// to a free one, spread by the process id so that tests running at once choose different ports.
// Writes the machine's HKLM hive in one go, so call it before anything else writes there.
// Returns the port that the choice will give.
int ClaimDbPortsBelowAFreeOne(const TempMachine& machine);

// Ends every process of the current machine (services included) and waits until they are gone.
void EndMachineProcesses();

// Ends the machine's processes when it goes out of scope (declare it after the TempMachine),
// so a test that stops early leaves no service running.
struct MachineProcessesEnder {
    ~MachineProcessesEnder() { EndMachineProcesses(); }
};

}  // namespace testing_support
