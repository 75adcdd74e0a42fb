// The machine's built-in commands, as the batch interpreter and the machine tool run them.
// Arguments are GBK; messages go to the standard output as UTF-8 (the terminal's text), in
// the wording of the Windows commands. Each returns the command's exit code.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace win::commands {

// net start NAME | net stop NAME (NAME may also be a display name). start waits while the
// service is start pending; stop sends the stop control and waits while it is stop pending.
// 0 on success, 2 otherwise ("The requested service has already been started.", "The service
// name is invalid.", ...).
int Net(const std::vector<std::string>& args);

// taskkill /f /im NAME [/im NAME ...] | taskkill /f /pid PID: ends the machine's processes whose
// executable file name matches (letter case ignored; "*" at the end matches any rest).
// 0 when something was ended, 128 when no process matched.
int Taskkill(const std::vector<std::string>& args);

// Runs a batch file ("C:\x\file.bat") with arguments; the exit code of its last command.
int RunBatch(const std::string& windowsPath, const std::vector<std::string>& args);

// The system's message text of an error code ("The specified service does not exist as an
// installed service."), "Unknown error." for codes it does not know.
std::string SystemMessage(DWORD code);

}  // namespace win::commands
