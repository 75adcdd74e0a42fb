// The three operations that show the installer's own message dialogs (the system message box
// is never used). Each call makes a fresh dialog, shows it modally and lets it go.
#pragma once

#include <string>

namespace installer {

// Shows the error dialog with the message (GBK) and returns when it is closed.
void ShowErrMsg(const std::string& message);

// The same dialog made as tall as the message needs: for the start-up refusals whose message is
// longer than the box of the run's errors holds.
void ShowErrMsgWhole(const std::string& message);

// The information dialog, as tall as the message needs; returns when it is closed.
void ShowInfMsgWhole(const std::string& message);

// True only when the dialog ends with "是"; "否", the close button or any other way of closing
// answers false.
bool ShowConfirmMsg(const std::string& message);
bool ShowConfirmYesNoMsg(const std::string& message);
// The yes/no dialog made as tall as the message needs (the removal program's confirmation).
bool ShowConfirmYesNoMsgWhole(const std::string& message);

}  // namespace installer
