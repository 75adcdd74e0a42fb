// The installer's command line: the switches that fleet deployment tools pass (one argument
// each, "/NAME" or "/NAME=value", names without regard to case), checked all at once before
// anything else happens. Without any argument the installer is the interactive wizard as ever.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace installer {

enum class SetupMode {
    Interactive,  // the wizard; the user answers
    Silent,       // the window shows the progress page only; the switches answer
    VerySilent,   // no window at all; the switches answer
};

struct SetupSwitches {
    bool given = false;  // any switch at all: exit codes and the log follow this run
    SetupMode mode = SetupMode::Interactive;
    bool help = false;                      // /? or /HELP
    std::optional<std::string> dir;         // /DIR=, with one trailing backslash
    bool continueIntoFolder = false;        // /CONTINUE=: a non-empty folder that is no installation
    bool upgrade = true;                    // /UPGRADE=: keep the database of an existing installation
    bool fresh = false;                     // /FRESH: confirms that a fresh install deletes the old database
    bool rollback = true;                   // /ROLLBACK=: the undo offer after a failure
    std::optional<std::string> logFile;     // /LOG=
    bool noRun = false;                     // /NORUN
    bool suppressMsgBoxes = false;          // /SUPPRESSMSGBOXES (implied by /VERYSILENT)
    bool whatIf = false;                    // /WHATIF: the plan of the run is printed, nothing is changed

    bool Unattended() const { return mode != SetupMode::Interactive; }
    // Error dialogs go to the log only.
    bool ErrorsLoggedOnly() const { return suppressMsgBoxes || mode == SetupMode::VerySilent; }
};

// A switch that is unknown, malformed or given twice; what() says which and why (GBK).
class SwitchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name, as GBK text. Raises SwitchError for the first bad one.
SetupSwitches ParseSetupSwitches(const std::vector<std::string>& arguments);

// The log file named by /LOG= when it can be made out, even among bad switches, so that the
// reason for refusing them can be logged too.
std::optional<std::string> LogFileSwitch(const std::vector<std::string>& arguments);

// The text of /? and /HELP: the switches and the exit codes.
std::string SetupSwitchesHelp();

}  // namespace installer
