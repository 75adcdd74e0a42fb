// The gathering of a support bundle's files into a folder (support_bundle.h says what they
// are). Reads only; writes nothing outside the folder.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Fills `folder` (an existing, empty Windows folder) with the bundle's files, missing.txt
// last. DbServiceName must be set. Returns the lines of missing.txt.
std::vector<std::string> GatherSupportBundle(const std::string& folder, const std::string& ownExecutable);

}  // namespace installer
