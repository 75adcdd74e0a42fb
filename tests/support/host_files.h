// Small host-side helpers the tests share: reading a host file, waiting for one to appear,
// capturing what a command prints, and a snapshot of a folder tree.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// The whole content of a host file ("" when it cannot be read).
std::string ReadHostText(const std::string& hostPath);

// Polls every 10 ms until the host file exists; false after `milliseconds`.
bool WaitForHostFile(const std::string& hostPath, int milliseconds = 5000);

// What a shell command prints on its standard output.
std::string CaptureCommand(const std::string& command);

// Every entry below a host folder by its path relative to the folder: a file with its content,
// a folder (the path ends in "/") with "", a symbolic link ("@" added) with its target, a FIFO or
// socket ("|" added) with "". Two
// snapshots are equal when no file, folder or link was added, removed or changed.
std::map<std::string, std::string> SnapshotTree(const std::string& hostFolder);

}  // namespace testing_support
