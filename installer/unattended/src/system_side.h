// What the unattended mode needs from the operating system beyond platform/: the log's local
// time stamp (the termination requests: system_requests.h). One form per system (win32/ holds
// the Windows one).
#pragma once

#include <string>

namespace installer {

// The local time as "YYYY-MM-DD hh:mm:ss.mmm", the setup log's line prefix.
std::string LogTimeStamp();

}  // namespace installer
