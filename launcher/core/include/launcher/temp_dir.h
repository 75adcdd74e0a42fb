// The launcher's unpack folder below the system's temporary folder.
#pragma once

#include <string>

namespace launcher {

// The system temporary folder with a trailing backslash. Raises std::runtime_error when the
// system gives none.
std::string GetTempDir();

// Creates a new unpack folder in a temporary folder (given with its trailing backslash),
// "<temp>ComPressFile-" followed by 16 random hexadecimal digits, that did not exist before and
// that only the running account and SYSTEM can open. Returns it without a trailing backslash;
// raises std::runtime_error when none can be made.
std::string CreateUnpackDir(const std::string& tempDir);

}  // namespace launcher
