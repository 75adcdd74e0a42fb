// The install context: what the main window holds for one install run and for the life of the
// process. The window owns it; the pipeline steps read and update it.
#pragma once

#include <functional>
#include <string>

namespace installer {

// Theme colours in the Windows colour order 00BBGGRR.
constexpr unsigned kThemeColor = 2005085;
constexpr unsigned kHighlightColor = 9693888;

struct InstallContext {
    unsigned FThemeColor = kThemeColor;
    unsigned FLinkHoverColor = kThemeColor;
    std::string FInstallDrive;   // "d" or "c", chosen once at start-up
    std::string FBuildVersion;   // [WWW] BuildVersion
    std::string FFileVersion;    // [WWW] FileVersion
    std::string FPackName;       // [www] packName: base name of the shortcuts
    std::string FAppName;        // [WWW] MySql: product base name, database and service name
    bool FUpgrade = false;       // the user chose to upgrade in this run
    std::string FBackupFile;     // smart-backup archive of this run, empty when none
    bool FCleanTarget = false;   // the target is not an existing installation

    // The text of the path box, read afresh at every use (the window supplies it).
    std::function<std::string()> PathBoxText;

    // The installation folder: the path box's text with exactly one trailing backslash.
    std::string InstallDir() const;
};

// Unit-level values of the main window's unit, for the life of the process.
extern std::string ShortCompanyName;   // [SYSTEM] ShortCompanyName
extern std::string DefaultInstallDir;  // chosen at start-up
extern std::string DbServiceName;      // copy of FAppName taken when the window is shown

// The text with a backslash appended unless it already ends in one ("" gives "\"). A GBK
// double-byte character whose second byte is 0x5C does not count as a backslash.
std::string AddTrailingBackslash(const std::string& text);

}  // namespace installer
