// Where and under which name the smart backup keeps its archives.
#pragma once

#include <ctime>
#include <string>

#include "installer/user_interface.h"

namespace installer {

// The hidden backup folder on the install drive: "<drive>:\VelmoraBack\".
std::string BackupFolder(const std::string& installDrive);

// "<appName>-<buildVersion>-yyyy-MM-dd hhmmss.db" for the given local time. The archive is a
// password-protected ZIP despite its extension.
std::string BackupArchiveName(const std::string& appName, const std::string& buildVersion, const std::tm& localTime);

// The smart backup's failure report: the status line, the error dialog with the reason, the
// progress bar hidden.
void ShowBackupFailure(UserInterface& ui, const std::string& reason);

}  // namespace installer
