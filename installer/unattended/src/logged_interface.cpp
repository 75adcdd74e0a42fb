#include "unattended/logged_interface.h"

#include "pipeline/rollback.h"

namespace installer {

void LoggedInterface::ShowStatus(const std::string& text) {
    // An empty text only clears the line.
    if (!text.empty()) log_.Line("Status: " + text);
    inner_.ShowStatus(text);
}

void LoggedInterface::SetProgress(double percent) {
    // Progress updates are a cancel point too, so a request need not wait for the next
    // ProcessMessages call.
    if (beforePump) beforePump();
    inner_.SetProgress(percent);
}

void LoggedInterface::ShowProgressBar() { inner_.ShowProgressBar(); }

void LoggedInterface::HideProgressBar() { inner_.HideProgressBar(); }

void LoggedInterface::ShowErrMsg(const std::string& message) {
    log_.Line("Error dialog: " + message);
    if (undo_.accepted && message == kRollbackFailedMessage) undo_.failed = true;
    // The dialog names the log that tells the whole story of the failure.
    inner_.ShowErrMsg(log_.RunLogPath().empty() ? message : message + "\r\n日志：" + log_.RunLogPath());
}

bool LoggedInterface::ShowConfirmMsg(const std::string& message) {
    return Logged(message, inner_.ShowConfirmMsg(message));
}

bool LoggedInterface::ShowConfirmYesNoMsg(const std::string& message) {
    return Logged(message, inner_.ShowConfirmYesNoMsg(message));
}

void LoggedInterface::ProcessMessages() {
    if (beforePump) beforePump();
    inner_.ProcessMessages();
}

void LoggedInterface::SetBusyCursor(bool busy) { inner_.SetBusyCursor(busy); }

void LoggedInterface::LogLine(const std::string& line) {
    log_.Line("Note: " + line);
    inner_.LogLine(line);
}

// The inner interface is asked while the answer argument is evaluated, so one that throws leaves
// no question line.
bool LoggedInterface::Logged(const std::string& question, bool answer) {
    log_.Line("Question: " + question + " -> Answer: " + (answer ? "yes" : "no"));
    if (question == kRollbackQuestion) {
        undo_.offered = true;
        undo_.accepted = answer;
    }
    return answer;
}

}  // namespace installer
