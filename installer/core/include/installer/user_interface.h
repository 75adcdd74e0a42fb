// What the install logic needs from the user interface, and nothing more: the status line,
// the progress bar, the three modal dialogs, "process pending events once", and a line for the
// run's log.
//
// The installer window implements it and tests use a scripted double. No install logic
// includes a widget-toolkit header.
#pragma once

#include <string>

namespace installer {

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Replaces the status line's text (empty clears it), repaints it at once and processes
    // pending events once, so the text is visible while the caller blocks.
    virtual void ShowStatus(const std::string& text) = 0;

    // Sets the progress bar (0 to 100, fractional), repaints it and processes pending events once.
    virtual void SetProgress(double percent) = 0;

    // Shows the progress bar (it is hidden until a step that reports progress begins).
    virtual void ShowProgressBar() = 0;

    // Hides the progress bar again (after a step that failed half-way).
    virtual void HideProgressBar() {}

    // The error dialog; returns when it is closed.
    virtual void ShowErrMsg(const std::string& message) = 0;

    // The two question dialogs: true only for the first button ("是"); the second button,
    // the close button and any other way of closing give false.
    virtual bool ShowConfirmMsg(const std::string& message) = 0;
    virtual bool ShowConfirmYesNoMsg(const std::string& message) = 0;

    // Lets the window process its pending events once.
    virtual void ProcessMessages() = 0;

    // The busy cursor while a database statement runs (true), the normal cursor again (false).
    virtual void SetBusyCursor(bool busy) { (void)busy; }

    // A line for the run's log only, nothing shown: what the run passed over, retried or refused
    // that the user need not see but whoever reads the log must find (a window without a log
    // drops it).
    virtual void LogLine(const std::string& line) { (void)line; }
};

}  // namespace installer
