// The removal runs from a copy of the program outside the installation folder, so that the
// folder can be emptied: the program that the caller started copies itself into a new folder
// under the system's temporary folder, starts the copy with the same switches and the
// installation folder (/FROMCOPY=), waits for it, and ends with its exit code. That code is
// therefore the whole truth when the caller sees it: the copy has ended, and with it the
// removal of the Add/Remove Programs key that deployment tools check.
#pragma once

#include <string>
#include <vector>

namespace clearout {

// ownExe: the running program (a Windows path). Returns the copy's exit code, or 1 (start-up
// failure, nothing removed) when the copy cannot be made or started, with the reason in *reason.
int RunFromCopy(const std::string& ownExe, const std::vector<std::string>& arguments, std::string* reason);

}  // namespace clearout
