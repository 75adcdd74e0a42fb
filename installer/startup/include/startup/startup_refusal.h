// How the installer and the removal program refuse to start before anything changes (no
// administrator rights, a code page they cannot work with): the same whatever the reason, so
// that a deployment tool and a user learn it the same way.
#pragma once

#include <string>
#include <vector>

namespace installer {

// Which program refuses: the title of its dialog, and whether its switches (bad ones included)
// leave room for a dialog at all.
struct StartUpProgram {
    const char* title;
    bool (*dialogsWanted)(const std::vector<std::string>& arguments);
};

// The installer: "离线安装程序", dialogs unless its switches ask for none.
const StartUpProgram& InstallerProgram();

// Says `message` (GBK) through `dialog` unless the switches ask for no message boxes, on
// standard error, and in the /LOG= file when one is named; returns the exit code (1).
int RefuseStartUp(const std::vector<std::string>& arguments, const std::string& message,
                  void (*dialog)(const std::string& message), const StartUpProgram& program = InstallerProgram());

}  // namespace installer
