// The message dialogs: an icon, the message in a fixed word-wrapped box, a separator line and
// one or two buttons, on the base dialog with the application title in its title bar.
#pragma once

#include <FL/Fl_Box.H>

#include <string>

#include "shell/base_form.h"
#include "shell/glow_button.h"
#include "shell/picture_box.h"
#include "shell/text_label.h"

namespace installer {

struct MessageFormLayout {
    int width, height;                  // client size
    Picture icon;
    int iconX, iconY, iconSize;
    int msgX, msgY, msgW, msgH;         // message box
    int sepX, sepY, sepW;               // separator line
    const char* okCaption;
    int okX;
    const char* cancelCaption;          // null: one button only
    int cancelX;
};

class TfrmMessage : public TfrmBase {
public:
    explicit TfrmMessage(const MessageFormLayout& layout);

    // Makes the dialog taller by the lines that the message in the box needs beyond the box
    // (the layout above the box stays, the separator and the buttons move down); nothing
    // changes for a message that fits.
    void GrowToMessage();

    PictureBox* img1;
    TextLabel* lblMsg;
    TextLabel* lblTitle;
    Fl_Box* shp2;
    GlowButton* btnOK;
    GlowButton* btnCancel = nullptr;  // the one-button dialogs have none

protected:
    void FormShow() override;
    Fl_Widget* ActiveControl() override { return btnOK; }
};

// The error dialog: "确定" (modal result 1).
class TfrmErrMsg : public TfrmMessage {
public:
    TfrmErrMsg();
};

// The information dialog (the removal program's closing window): "确定" (1).
class TfrmInfMsg : public TfrmMessage {
public:
    TfrmInfMsg();
};

// The question dialog: "是" (1) and "否" (2).
class TfrmConfirmMsg : public TfrmMessage {
public:
    TfrmConfirmMsg();
};

// The same question in a slightly different layout.
class TfrmConfirmYesNoMsg : public TfrmMessage {
public:
    TfrmConfirmYesNoMsg();
};

}  // namespace installer
