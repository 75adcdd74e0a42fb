#include "unattended/switch_answers.h"

#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"

namespace installer {

void SwitchAnswers::ShowStatus(const std::string& text) {
    if (display_) display_->ShowStatus(text);
}

void SwitchAnswers::SetProgress(double percent) {
    if (display_) display_->SetProgress(percent);
}

void SwitchAnswers::ShowProgressBar() {
    if (display_) display_->ShowProgressBar();
}

void SwitchAnswers::HideProgressBar() {
    if (display_) display_->HideProgressBar();
}

void SwitchAnswers::ShowErrMsg(const std::string& message) {
    if (display_ && !switches_.ErrorsLoggedOnly()) display_->ShowErrMsg(message);
}

bool SwitchAnswers::ShowConfirmMsg(const std::string& message) { return Answer(message); }

bool SwitchAnswers::ShowConfirmYesNoMsg(const std::string& message) { return Answer(message); }

void SwitchAnswers::ProcessMessages() {
    if (display_) display_->ProcessMessages();
}

void SwitchAnswers::SetBusyCursor(bool busy) {
    if (display_) display_->SetBusyCursor(busy);
}

bool SwitchAnswers::Answer(const std::string& question) {
    if (question == kContinueInstallQuestion) {
        // The folder check has just classified the folder: an existing installation is the
        // upgrade's business (/UPGRADE), only a folder of other files needs /CONTINUE=yes.
        return !context_.FCleanTarget || switches_.continueIntoFolder;
    }
    if (question == kUpgradeQuestion) {
        // Asked again only after the warning was not confirmed: without /FRESH the questions
        // would go round for ever.
        if (upgradeAsked_)
            throw RunRefused("/UPGRADE=no deletes the database of the existing installation and needs /FRESH to confirm it");
        upgradeAsked_ = true;
        return switches_.upgrade;
    }
    if (question == kFreshInstallWarning) return switches_.fresh;
    if (question == kRollbackQuestion) return switches_.rollback;
    // A question no switch answers: as if its dialog were closed.
    return false;
}

}  // namespace installer
