// What the unattended mode needs from the operating system beyond platform/: the log's local
// time stamp, the text for the console (the termination requests: system_requests.h). One form per system (win32/ holds
// the Windows one).
#pragma once

#include <string>

namespace installer {

// The local time as "YYYY-MM-DD hh:mm:ss.mmm", the setup log's line prefix.
std::string LogTimeStamp();

// GBK text as the console shows it: UTF-8 for a Linux terminal; on Windows the bytes as they
// are, since the installer runs only where the code page for non-Unicode programs, and with it
// the console's, is 936.
std::string ConsoleText(const std::string& gbk);

}  // namespace installer
