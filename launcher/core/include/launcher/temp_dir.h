// The launcher's unpack folder below the system's temporary folder.
#pragma once

#include <string>

namespace launcher {

// The system temporary folder with a trailing backslash. Raises std::runtime_error when the
// system gives none.
std::string GetTempDir();

// The unpack folder of a temporary folder (given with its trailing backslash):
// "<temp>ComPressFile", without a trailing backslash.
std::string UnpackDirOf(const std::string& tempDir);

}  // namespace launcher
