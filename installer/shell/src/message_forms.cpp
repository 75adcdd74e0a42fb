#include "shell/message_forms.h"

#include "installer/install_context.h"
#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

namespace {

constexpr int kTitleHeight = 30;

const MessageFormLayout kErrLayout{368, 211, Picture::ErrorIcon, 47, 68, 35, 88, 80, 233, 73, 8, 168, 351,
                                   "确定", 145, nullptr, 0};
// The information dialog: the error dialog's layout with the blue disc, an "i" over it.
const MessageFormLayout kInfLayout{368, 211, Picture::QuestionIcon, 49, 69, 32, 88, 80, 233, 73, 8, 168, 351,
                                   "确定", 145, nullptr, 0};
const MessageFormLayout kConfirmLayout{354, 223, Picture::QuestionIcon, 31, 68, 32, 64, 80, 265, 73, 9, 168, 340,
                                       "是", 97, "否", 185};
const MessageFormLayout kConfirmYesNoLayout{357, 219, Picture::QuestionIcon, 31, 68, 32, 64, 80, 265, 73, 9, 168, 340,
                                            "是", 94, "否", 182};

}  // namespace

TfrmMessage::TfrmMessage(const MessageFormLayout& layout) : TfrmBase(layout.width, layout.height, kTitleHeight) {
    rzpnlTop->begin();
    lblTitle = new TextLabel(1 + 8, 1 + 6, 10, 10, "提示");
    lblTitle->SetFont(kTextFont, 15);
    lblTitle->SetFontColor(kWhiteColor);
    lblTitle->SetBackColor(kThemeColor);
    lblTitle->SetAutoSize(true);
    rzpnlTop->end();

    rzpnlMain->begin();
    img1 = new PictureBox(layout.iconX, layout.iconY, layout.iconSize, layout.iconSize, layout.icon);
    // The question raster is only a disc, so its mark is drawn as text; the error raster already
    // contains its cross.
    if (layout.icon == Picture::QuestionIcon) img1->SetGlyph("?", 22);
    lblMsg = new TextLabel(layout.msgX, layout.msgY, layout.msgW, layout.msgH, "提示");
    lblMsg->SetFont(kTextFont, 13);
    lblMsg->SetFontColor(kBlackColor);
    lblMsg->SetWordWrap(true);
    shp2 = new Fl_Box(FL_FLAT_BOX, layout.sepX, layout.sepY, layout.sepW, 1, nullptr);
    shp2->color(ToFlColor(kSeparatorColor));
    btnOK = new GlowButton(layout.okX, 176, layout.okCaption);
    btnOK->OnClick = [this] { SetModalResult(mrOk); };
    if (layout.cancelCaption) {
        btnCancel = new GlowButton(layout.cancelX, 176, layout.cancelCaption);
        btnCancel->OnClick = [this] { SetModalResult(mrCancel); };
    }
    rzpnlMain->end();
}

void TfrmMessage::GrowToMessage() {
    const int needed = static_cast<int>(lblMsg->Lines().size()) * lblMsg->LineHeight();
    const int extra = needed - lblMsg->h();
    if (extra <= 0) return;
    // Nothing scales with the dialog: the box grows, what lies below it moves down.
    resizable(nullptr);
    rzpnlMain->resizable(nullptr);
    size(w(), h() + extra);
    rzpnlMain->size(rzpnlMain->w(), rzpnlMain->h() + extra);
    lblMsg->size(lblMsg->w(), needed);
    for (Fl_Widget* below : {static_cast<Fl_Widget*>(shp2), static_cast<Fl_Widget*>(btnOK),
                             static_cast<Fl_Widget*>(btnCancel)})
        if (below) below->position(below->x(), below->y() + extra);
}

void TfrmMessage::FormShow() {
    TfrmBase::FormShow();
    lblTitle->SetBackColor(FThemeColor);
    btnOK->SetColors(FThemeColor, FHighlightColor);
    // The error box has no second button to colour.
    if (btnCancel) btnCancel->SetColors(FThemeColor, FHighlightColor);
}

TfrmErrMsg::TfrmErrMsg() : TfrmMessage(kErrLayout) {}

TfrmInfMsg::TfrmInfMsg() : TfrmMessage(kInfLayout) { img1->SetGlyph("i", 22); }

TfrmConfirmMsg::TfrmConfirmMsg() : TfrmMessage(kConfirmLayout) {}

TfrmConfirmYesNoMsg::TfrmConfirmYesNoMsg() : TfrmMessage(kConfirmYesNoLayout) {}

}  // namespace installer
