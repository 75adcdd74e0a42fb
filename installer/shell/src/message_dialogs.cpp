#include "shell/message_dialogs.h"

#include <FL/Fl.H>

#include "platform/gbk.h"
#include "shell/application.h"
#include "shell/message_forms.h"

namespace installer {

namespace {

int ShowMessage(TfrmMessage* dialog, const std::string& message, bool whole = false) {
    dialog->lblTitle->SetCaption(ApplicationTitle());
    dialog->copy_label(win::text::GbkToUtf8(ApplicationTitle()).c_str());  // the task bar's text
    dialog->lblMsg->SetCaption(message);
    if (whole) dialog->GrowToMessage();
    int result = dialog->ShowModal();
    // Destroyed once the pending events have been processed, not under its own handlers.
    Fl::delete_widget(dialog);
    return result;
}

}  // namespace

void ShowErrMsg(const std::string& message) { ShowMessage(new TfrmErrMsg, message); }

void ShowErrMsgWhole(const std::string& message) { ShowMessage(new TfrmErrMsg, message, true); }

void ShowInfMsgWhole(const std::string& message) { ShowMessage(new TfrmInfMsg, message, true); }

bool ShowConfirmMsg(const std::string& message) { return ShowMessage(new TfrmConfirmMsg, message) == mrOk; }

bool ShowConfirmYesNoMsg(const std::string& message) {
    return ShowMessage(new TfrmConfirmYesNoMsg, message) == mrOk;
}

bool ShowConfirmYesNoMsgWhole(const std::string& message) {
    return ShowMessage(new TfrmConfirmYesNoMsg, message, true) == mrOk;
}

}  // namespace installer
