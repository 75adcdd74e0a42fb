// The launcher's start-up sequence after its please-wait window is up: build settings, unpack
// folder, the carried installer and package written out, the installer started.
#pragma once

#include <string>

#include "common/version_info.h"
#include "platform/win_types.h"

namespace launcher {

// Unit-level values of the launcher, set by the sequence.
extern common::VersionStrings VersionStrings;
extern std::string InstIniPath;  // the launcher's folder + "inst.ini"
extern std::string UnpackDir;    // GetTempDir() + "ComPressFile", no trailing backslash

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

// Runs the start-up from reading the version block of the executable at `ownPath` to starting
// the installer: the unpack folder is emptied and re-created, the resources of `resources`
// (null: the running executable) "inst"/"dll" and "Brennic"/"exe" are written to it as
// inst.dll and Brennic.exe (in server mode 1 also "login", "about", "velmysql" of type "dll"),
// and Brennic.exe is started without arguments. True once the installer was started (whether
// it then runs is not examined). Any failure ends the sequence silently: the window is
// closed, the cursor stays as it is, what was written stays (an unpack folder left empty is
// removed), and the result is false.
bool RunLaunchSequence(const std::string& ownPath, win::HMODULE resources, WaitView& view);

}  // namespace launcher
