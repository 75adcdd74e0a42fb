// The path of the running program, as the system names it.
#pragma once

#include <string>

namespace common {

// GetModuleFileNameA of the process's own image; empty when it fails or the path does not fit
// MAX_PATH (the function then returns the buffer's size with the path cut short, and on
// Windows XP leaves it unterminated).
std::string OwnExecutablePath();

}  // namespace common
