// Small host-side helpers the tests share: reading a host file, waiting for one to appear, and
// capturing what a command prints.
#pragma once

#include <string>

namespace testing_support {

// The whole content of a host file ("" when it cannot be read).
std::string ReadHostText(const std::string& hostPath);

// Polls every 10 ms until the host file exists; false after `milliseconds`.
bool WaitForHostFile(const std::string& hostPath, int milliseconds = 5000);

// What a shell command prints on its standard output.
std::string CaptureCommand(const std::string& command);

}  // namespace testing_support
