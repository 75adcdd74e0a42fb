// A scripted stand-in for the installer window: answers the question dialogs from queues the
// test fills beforehand and records everything the install logic shows, in order.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "installer/user_interface.h"

namespace testing_support {

class ScriptedUi : public installer::UserInterface {
public:
    enum class Kind { Status, Progress, ProgressBarShown, ErrMsg, ConfirmMsg, ConfirmYesNoMsg, ProcessMessages, Log };

    struct Event {
        Kind kind;
        std::string text;    // status text or dialog message (GBK, as shown)
        double value = 0;    // progress position
        bool answer = false; // what a question dialog returned
    };

    // Answers for the next ShowConfirmMsg / ShowConfirmYesNoMsg calls, in order. A question
    // without a queued answer is answered false (as closing the dialog) and counted as unscripted.
    void QueueConfirm(bool answer) { confirmAnswers_.push_back(answer); }
    void QueueYesNo(bool answer) { yesNoAnswers_.push_back(answer); }

    // Runs on every ProcessMessages (e.g. to act while the logic waits).
    std::function<void()> onProcessMessages;

    const std::vector<Event>& Transcript() const { return events_; }
    std::vector<std::string> StatusTexts() const;
    std::vector<double> ProgressValues() const;
    std::vector<std::string> LogLines() const;
    // The messages of the dialogs of one kind (ErrMsg, ConfirmMsg or ConfirmYesNoMsg).
    std::vector<std::string> Dialogs(Kind kind) const;
    int Count(Kind kind) const;
    int UnscriptedQuestions() const { return unscripted_; }
    // The status line as it is now (the last text shown).
    std::string CurrentStatus() const;

    // installer::UserInterface
    void ShowStatus(const std::string& text) override;
    void SetProgress(double percent) override;
    void ShowProgressBar() override;
    void ShowErrMsg(const std::string& message) override;
    bool ShowConfirmMsg(const std::string& message) override;
    bool ShowConfirmYesNoMsg(const std::string& message) override;
    void ProcessMessages() override;
    void LogLine(const std::string& line) override;

private:
    bool Answer(std::deque<bool>& queue);

    std::vector<Event> events_;
    std::deque<bool> confirmAnswers_;
    std::deque<bool> yesNoAnswers_;
    int unscripted_ = 0;
};

}  // namespace testing_support
