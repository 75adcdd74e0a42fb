// One installation at a time on a machine: two installers started together (a deployment tool
// retrying, a double click too many) would stop, remove and extract the same things at once.
// The first one holds a machine-wide named mutex for the whole run; a later one changes nothing.
#pragma once

#include "platform/win_types.h"

namespace installer {

// The mutex's name: "Global\" makes it one object for every session of the machine.
inline constexpr const char kInstallationMutexName[] = "Global\\VelmoraKanvioSetup";
// What the window says before the second installer ends.
inline constexpr const char kAnotherInstallationMessage[] = "另一个Kanvio安装程序正在运行，请等它结束后再安装。";

class SingleInstallation {
public:
    SingleInstallation() = default;
    ~SingleInstallation();
    SingleInstallation(const SingleInstallation&) = delete;
    SingleInstallation& operator=(const SingleInstallation&) = delete;

    // Creates the mutex and keeps it until this object ends. False when another installer
    // holds it. A mutex that cannot be made at all does not stop the installer: it runs as
    // it did before there was one.
    bool Acquire();

    // Whether another installer holds the mutex now, asked without making it (the what-if
    // run leaves no trace, not even the object for a moment).
    static bool HeldElsewhere();

private:
    win::HANDLE handle_ = nullptr;
};

}  // namespace installer
