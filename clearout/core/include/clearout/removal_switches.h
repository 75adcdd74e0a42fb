// The removal program's command line: the installer's switches where they apply, and the two
// that delete the clinic's data (one argument each, "/NAME" or "/NAME=value", names without
// regard to case). Without any argument the program asks before it removes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unattended/setup_switches.h"

namespace clearout {

enum class RemovalExitCode : int {
    Removed = 0,
    StartupFailed = 1,         // nothing was removed
    Declined = 2,              // the user said no; nothing was removed
    FailedPartWay = 4,         // the log says what is left
    AnotherRunning = 6,        // an install or another removal holds the machine
    RestartNeeded = 3010,      // removed; files in use go at the next restart
};

struct RemovalSwitches {
    installer::SetupMode mode = installer::SetupMode::Interactive;
    bool help = false;                   // /? or /HELP
    bool suppressMsgBoxes = false;       // /SUPPRESSMSGBOXES (implied by /SILENT and /VERYSILENT)
    std::optional<std::string> logFile;  // /LOG=
    bool removeData = false;             // /REMOVEDATA: the database data goes too (after its archive)
    bool fresh = false;                  // /FRESH: confirms /REMOVEDATA
    // /FROMCOPY=: given by the started program to its copy outside the installation: the
    // installation folder (the started program's folder), with one trailing backslash.
    std::optional<std::string> fromCopy;

    bool Unattended() const { return mode != installer::SetupMode::Interactive; }
    // The removal has no progress window: in both silent modes nothing is shown at all.
    bool ErrorsLoggedOnly() const { return suppressMsgBoxes || Unattended(); }
};

// The arguments after the program name (GBK). Raises installer::SwitchError for the first bad
// one, and for /REMOVEDATA without /FRESH.
RemovalSwitches ParseRemovalSwitches(const std::vector<std::string>& arguments);

// The text of /?: the switches, the exit codes and what stays.
std::string RemovalSwitchesHelp();

}  // namespace clearout
