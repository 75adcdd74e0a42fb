#include "support/scripted_ui.h"

namespace testing_support {

std::vector<std::string> ScriptedUi::StatusTexts() const {
    std::vector<std::string> out;
    for (const Event& e : events_)
        if (e.kind == Kind::Status) out.push_back(e.text);
    return out;
}

std::vector<std::string> ScriptedUi::LogLines() const {
    std::vector<std::string> out;
    for (const Event& e : events_)
        if (e.kind == Kind::Log) out.push_back(e.text);
    return out;
}

std::vector<double> ScriptedUi::ProgressValues() const {
    std::vector<double> out;
    for (const Event& e : events_)
        if (e.kind == Kind::Progress) out.push_back(e.value);
    return out;
}

std::vector<std::string> ScriptedUi::Dialogs(Kind kind) const {
    std::vector<std::string> out;
    for (const Event& e : events_)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

int ScriptedUi::Count(Kind kind) const {
    int n = 0;
    for (const Event& e : events_) n += e.kind == kind;
    return n;
}

std::string ScriptedUi::CurrentStatus() const {
    std::vector<std::string> texts = StatusTexts();
    return texts.empty() ? std::string() : texts.back();
}

void ScriptedUi::ShowStatus(const std::string& text) {
    // Recorded before messages are processed, so the hook already sees this text as the current
    // status. Each call therefore leaves two events, Status and then ProcessMessages.
    events_.push_back({Kind::Status, text});
    ProcessMessages();
}

void ScriptedUi::SetProgress(double percent) {
    events_.push_back({Kind::Progress, {}, percent});
    ProcessMessages();
}

void ScriptedUi::ShowProgressBar() { events_.push_back({Kind::ProgressBarShown, {}}); }

void ScriptedUi::ShowErrMsg(const std::string& message) { events_.push_back({Kind::ErrMsg, message}); }

bool ScriptedUi::Answer(std::deque<bool>& queue) {
    if (queue.empty()) {
        // Counting lets a test tell a missing answer from a queued false.
        ++unscripted_;
        return false;
    }
    bool answer = queue.front();
    queue.pop_front();
    return answer;
}

bool ScriptedUi::ShowConfirmMsg(const std::string& message) {
    bool answer = Answer(confirmAnswers_);
    events_.push_back({Kind::ConfirmMsg, message, 0, answer});
    return answer;
}

bool ScriptedUi::ShowConfirmYesNoMsg(const std::string& message) {
    bool answer = Answer(yesNoAnswers_);
    events_.push_back({Kind::ConfirmYesNoMsg, message, 0, answer});
    return answer;
}

void ScriptedUi::LogLine(const std::string& line) { events_.push_back({Kind::Log, line}); }

void ScriptedUi::ProcessMessages() {
    events_.push_back({Kind::ProcessMessages, {}});
    // A hook that calls ShowStatus, SetProgress or ProcessMessages is entered again from within,
    // so it needs its own condition to stop.
    if (onProcessMessages) onProcessMessages();
}

}  // namespace testing_support
