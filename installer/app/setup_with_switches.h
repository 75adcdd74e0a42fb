// The installer started with switches, or without any (the wizard): checks them, opens the logs,
// and runs the install in the window (interactive or /SILENT) or without any window
// (/VERYSILENT, no display needed). Returns the process's exit code.
#pragma once

#include <string>
#include <vector>

namespace installer {

int SetupWithSwitches(const std::vector<std::string>& arguments);

}  // namespace installer
