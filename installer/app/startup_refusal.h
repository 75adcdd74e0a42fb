// How the installer refuses to start before anything changes (no administrator rights, a code
// page it cannot work with): the same whatever the reason, so that a deployment tool and a user
// learn it the same way.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Says `message` (GBK) through `dialog` unless the switches ask for no message boxes, on
// standard error, and in the /LOG= file when one is named; returns the exit code (1).
int RefuseStartUp(const std::vector<std::string>& arguments, const std::string& message,
                  void (*dialog)(const std::string& message));

}  // namespace installer
