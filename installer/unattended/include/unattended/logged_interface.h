// The user interface with the setup log in front of it: every status text, every question with
// the answer it got, every error dialog's text goes to the log, then on to the interface behind
// (the window, or the switches' answers); an error dialog gets a last line that names the run's
// always-on log ("日志：<path>"). It also notes what became of the undo offer, so that
// the outcome can say whether the undo ran and what it restored.
#pragma once

#include <functional>

#include "installer/user_interface.h"
#include "unattended/setup_log.h"

namespace installer {

struct UndoRecord {
    bool offered = false;   // the undo question was asked
    bool accepted = false;  // and answered yes
    bool failed = false;    // the backup archive could not be put back
};

class LoggedInterface final : public UserInterface {
public:
    LoggedInterface(SetupLog& log, UserInterface& inner) : log_(log), inner_(inner) {}

    // Runs before every pending-events call: where a requested cancel takes effect.
    std::function<void()> beforePump;

    const UndoRecord& Undo() const { return undo_; }
    void ForgetUndo() { undo_ = {}; }

    void ShowStatus(const std::string& text) override;
    void SetProgress(double percent) override;
    void ShowProgressBar() override;
    void HideProgressBar() override;
    void ShowErrMsg(const std::string& message) override;
    bool ShowConfirmMsg(const std::string& message) override;
    bool ShowConfirmYesNoMsg(const std::string& message) override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;
    void LogLine(const std::string& line) override;

private:
    bool Logged(const std::string& question, bool answer);

    SetupLog& log_;
    UserInterface& inner_;
    UndoRecord undo_;
};

}  // namespace installer
