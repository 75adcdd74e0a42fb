#include "shell/base_form.h"

#include <FL/Fl.H>

#include "installer/install_context.h"
#include "shell/application.h"
#include "shell/colors.h"
#include "shell/fonts.h"

namespace installer {

namespace {

ModalShownHook& Hook() {
    static ModalShownHook hook;
    return hook;
}

constexpr unsigned kBorderColor = 0xA0A0A0;

}  // namespace

void SetModalShownHook(ModalShownHook hook) { Hook() = std::move(hook); }

void NotifyModalShown(Fl_Double_Window& window) {
    if (Hook()) {
        auto hook = Hook();
        hook(window);
    }
}

TfrmBase::TfrmBase(int width, int height, int titleHeight) : Fl_Double_Window(width, height) {
    SetupFonts();
    clear_border();
    color(FL_WHITE);
    rzpnlMain = new DragPanel(0, 0, width, height, kWhiteColor);
    rzpnlMain->SetBorderColor(kBorderColor);
    rzpnlTop = new DragPanel(1, 1, width - 2, titleHeight, kThemeColor);
    // The close images: normal and hot at the client width less 43, pressed one pixel right;
    // the hot image one pixel lower than the other two.
    int closeLeft = 1 + width - 2 - 41;
    rzpnlCloseWhile = new ClosePicture(closeLeft, 2, Picture::CloseNormal);
    rzpnlCloseRed = new ClosePicture(closeLeft, 3, Picture::CloseHot);
    rzpnlCloseRed2 = new ClosePicture(closeLeft + 1, 2, Picture::ClosePressed);
    rzpnlCloseRed->hide();
    rzpnlCloseRed2->hide();
    rzpnlTop->end();
    rzpnlMain->end();
    end();

    rzpnlCloseWhile->OnMouseMove = [this] { imgCloseWhileMouseMove(); };
    rzpnlCloseRed->OnMouseDown = [this] { imgCloseRedMouseDown(); };
    rzpnlCloseRed->OnMouseUp = [this] { imgCloseRedMouseUp(); };
    rzpnlCloseRed->OnClick = [this] { imgCloseRedClick(); };
    rzpnlTop->OnMouseMove = [this] { rzpnlTopMouseMove(); };

    // Closing by the window manager or Escape is "any other way of closing": cancel.
    callback([](Fl_Widget* w, void*) { static_cast<TfrmBase*>(w)->SetModalResult(mrCancel); });
}

void TfrmBase::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone) hide();
}

void TfrmBase::FormShow() {
    FThemeColor = kThemeColor;
    FHighlightColor = kHighlightColor;
    rzpnlTop->SetPanelColor(FThemeColor);
}

int TfrmBase::ShowModal() {
    modalResult_ = mrNone;
    if (Fl_Window* main = ApplicationMainWindow(); main && main != this) {
        position(main->x() + (main->w() - w()) / 2, main->y() + (main->h() - h()) / 2);
    } else {
        position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    }
    FormShow();
    set_modal();
    show();
    // Only once shown: focusing a widget of an unshown window keeps it from becoming modal.
    if (Fl_Widget* control = ActiveControl()) control->take_focus();
    NotifyModalShown(*this);
    while (shown() && modalResult_ == mrNone) Fl::wait();
    if (shown()) hide();
    return modalResult_;
}

void TfrmBase::imgCloseWhileMouseMove() { rzpnlCloseRed->show(); }

void TfrmBase::imgCloseRedMouseDown() { rzpnlCloseRed2->show(); }

void TfrmBase::imgCloseRedMouseUp() { rzpnlCloseRed2->hide(); }

void TfrmBase::imgCloseRedClick() { SetModalResult(mrCancel); }

void TfrmBase::rzpnlTopMouseMove() {
    rzpnlCloseRed->hide();
    rzpnlCloseRed2->hide();
}

}  // namespace installer
