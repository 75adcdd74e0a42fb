// The update log: custom\updatelog.log below the installation folder, one line per event of
// the database work. Read by people, never by the installer.
#pragma once

#include <ctime>
#include <string>

#include "installer/install_context.h"

namespace dbupgrade {

// "yyyy-MM-dd hh:nn:ss " of the given moment in local time, 24-hour clock, with the blank
// that separates it from the message.
std::string UpdateLogTimeStamp(std::time_t moment);

// Appends one line (time stamp, the message unchanged, CR LF) to the update log of the folder
// the path box shows now; creates the folder and the file when missing. A file that cannot be
// opened, written or closed raises InOutError; lines already written stay.
void WriteUpdateLog(const installer::InstallContext& context, const std::string& message);

}  // namespace dbupgrade
