// The process's current folder as a Windows path, for the paths relative to it. Leaves the
// calling thread's last error alone.
#pragma once

#include <string>

namespace win::paths::detail {

std::string CurrentFolder();

}  // namespace win::paths::detail
