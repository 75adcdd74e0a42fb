// The user interface of a silent run: the switches answer the run's questions, nothing is
// asked. Status texts, the progress bar and pending events go to the window when there is one
// (/SILENT) and nowhere otherwise (/VERYSILENT); error dialogs are shown in the window unless
// they are to be logged only.
#pragma once

#include <stdexcept>

#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "unattended/setup_switches.h"

namespace installer {

// Raised out of the run when the switches leave a question without an acceptable answer: the
// upgrade question asked again after /UPGRADE=no without /FRESH. It comes before any change.
class RunRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SwitchAnswers final : public UserInterface {
public:
    // display: the window of /SILENT, or null.
    SwitchAnswers(const SetupSwitches& switches, const InstallContext& context, UserInterface* display)
        : switches_(switches), context_(context), display_(display) {}

    void ShowStatus(const std::string& text) override;
    void SetProgress(double percent) override;
    void ShowProgressBar() override;
    void HideProgressBar() override;
    void ShowErrMsg(const std::string& message) override;
    bool ShowConfirmMsg(const std::string& message) override;
    bool ShowConfirmYesNoMsg(const std::string& message) override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;

private:
    bool Answer(const std::string& question);

    const SetupSwitches& switches_;
    const InstallContext& context_;
    UserInterface* display_;
    bool upgradeAsked_ = false;
};

}  // namespace installer
