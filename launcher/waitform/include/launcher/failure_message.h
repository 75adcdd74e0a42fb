// The message box of a failed start-up, for a user at the screen (launcher/failure_report.h
// says when it is shown).
#pragma once

#include <string>

namespace launcher {

// Shows the reason (GBK; lines separated by CR LF) in a modal message box with one button and
// returns when the user has closed it. Nothing happens without a display.
void ShowStartupFailure(const std::string& reason);

}  // namespace launcher
