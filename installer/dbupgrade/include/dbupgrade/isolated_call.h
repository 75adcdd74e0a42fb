// Running a piece of work on untrusted input in a child process, so that a reader that crashes
// on a damaged file becomes an error instead of ending the installer.
#pragma once

#include <functional>
#include <string>

namespace dbupgrade {

// Runs work in a forked child and returns the bytes it produced. An error the work raises
// comes back as DbError with its message; a child that dies raises DbError(crashMessage).
std::string RunIsolated(const std::function<std::string()>& work, const std::string& crashMessage);

}  // namespace dbupgrade
