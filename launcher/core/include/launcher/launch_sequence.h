// The launcher's start-up sequence after its please-wait window is up: build settings, unpack
// folder, the carried installer and package written out, the installer started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/version_info.h"
#include "platform/win_types.h"

namespace launcher {

// Unit-level values of the launcher, set by the sequence.
extern common::VersionStrings VersionStrings;
extern std::string InstIniPath;  // the unpack folder + "\\inst.ini"
extern std::string UnpackDir;    // GetTempDir() + "ComPressFile-" + random digits, no trailing backslash

// Server mode from the build settings' [WWW] IsServer: "1" and "2" give 1 and 2; any other
// value (a missing key included) counts as mode 0. Only mode 1 changes what is written.
int ServerModeOf(const std::string& isServer);

// What the sequence asks of the please-wait window.
class WaitView {
public:
    virtual ~WaitView() = default;
    virtual void ShowBusyCursor() = 0;
    virtual void ShowDefaultCursor() = 0;
    // Hides and releases the window; later calls do nothing.
    virtual void Close() = 0;
};

// The launcher's own command line, handed on to the installer. Deployment tools start the
// launcher with the installer's switches, wait for it and read its exit code: with a silent
// switch (or /? and /HELP, or /COLLECT) the launcher ends with the installer's exit code.
struct InstallerStart {
    std::vector<std::string> arguments;  // after the program name, GBK
    bool wait = false;                   // the installer's exit code becomes the launcher's
    win::DWORD exitCode = 0;             // the installer's, once it has ended
    bool recorded = false;               // the installer recorded exitCode as its own (exit_record.h)
    std::string failure;                 // why the start-up failed, for the user (GBK): what and what to do
    // The launcher's own lines for the /LOG file (failure_report.h's LogLine): each retry of a
    // carried file that another program held for a moment (a virus scanner's glance).
    std::vector<std::string> logLines;
};

// True when one of the arguments is /SILENT, /VERYSILENT, /WHATIF, /?, /HELP or /COLLECT (without
// regard to case).
bool WaitsForInstaller(const std::vector<std::string>& arguments);

// True when the arguments hold the switch `name` ("/VERYSILENT"), without regard to case.
bool HasSwitch(const std::vector<std::string>& arguments, const std::string& name);

// One argument for a Windows command line: as it is when it has no blank or quotation mark,
// otherwise in quotation marks with the backslashes before a quotation mark doubled and the
// quotation marks escaped, so that the Windows split gives the argument back unchanged.
std::string QuoteArgument(const std::string& argument);

// Runs the start-up from reading the version block of the executable at `ownPath` to the end
// of the installer: a new private unpack folder is made (CreateUnpackDir), the build settings
// are read through inst.ini in it, the resources of `resources` (null: the running executable)
// "inst"/"dll" and "Brennic"/"exe" are written to it as inst.dll and Brennic.exe (in server
// mode 1 also "login", "about", "velmysql" of type "dll"), each is compared with its resource
// through a handle held open without write or delete sharing until the installer's process has
// been created (and the folder is held against renaming likewise), Brennic.exe is started with
// `start`'s arguments (none without `start`), with the folder's exit
// record named in its environment, and waited for, and the folder is removed. True once the
// installer has ended, its exit code and whether it recorded that code in `start`. Before the
// files are written, the temporary folder's drive must have room for them and a margin. The
// writing, the comparison and the start are retried for a few seconds while another program
// holds the file (platform/file_retry.h), each retry noted in `start->logLines`. Any failure
// ends the sequence: the window is closed, the cursor stays as it is, the unpack folder is
// removed with what was written, the installer is not started, the reason goes into
// `start->failure` and the result is false (the program entry tells the user). `beforeStart`
// runs between the writing and the comparison, `whileHeld` after the comparison while the files
// are held (tests change files there).
bool RunLaunchSequence(const std::string& ownPath, win::HMODULE resources, WaitView& view,
                       InstallerStart* start = nullptr, const std::function<void()>& beforeStart = {},
                       const std::function<void()>& whileHeld = {});

// The launcher's exit code for an installer that has ended with `installerExitCode`: the
// installer's own codes (0 to 6) pass unchanged; any other code means that the installer did
// not end by itself (it crashed) and gives kInstallerEndedAbnormally. So does a 1 or a 0 that the
// installer did not record as its own (`recorded`): 1 is the code Windows gives a process ended
// from outside, 0 the one Wine's taskkill /f and other tools give, and success is never told
// without the installer's word. The failure codes 2 to 6 need no record: a record that could
// not be written must not turn a known failure into an unknown one. Without a silent switch
// (`waited` false) the installer spoke for itself in its window and nobody reads the code: 0,
// unless the installer's own code says that it crashed or was ended from outside (a 0 without
// the record is told only to the callers that wait for the outcome).
constexpr int kInstallerEndedAbnormally = 7;
int LauncherExitCode(win::DWORD installerExitCode, bool recorded, bool waited = true);

}  // namespace launcher
