// Ending the product's running programs before their files are replaced.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace installer {

struct OldProgram {
    std::string exeName;    // executable name as the process list shows it
    win::DWORD pauseAfter;  // milliseconds, so the ended process and its taskkill can finish
};

// The programs ended before an install, in order; appName is FAppName (the main program under
// its configured name, usually the same as the first row).
std::vector<OldProgram> OldProgramsToEnd(const std::string& appName);

// Ends every process of the machine whose executable name (or its file-name part) equals the
// name, letter case ignored, then starts "taskkill /f /im <name>" without waiting for it.
// Nothing is reported: a process that cannot be ended stays.
void KillProcessByName(const std::string& ExeName);

// The toolbars that show the tray icons: the notification area's, then (Windows 7 and later)
// the overflow area's; none where the machine has no tray (the stand-in's desktop).
std::vector<win::HWND> FindTrayToolbars();

// Drops the tray icons that ended programs left behind: a WM_MOUSEMOVE at the centre of every
// small-icon cell of each toolbar's client area (the system's small-icon size), after which
// the tray removes the icons whose programs no longer exist. Nothing is reported.
void RefreshTrayIcons();

}  // namespace installer
