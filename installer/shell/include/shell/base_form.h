// The base of the installer's message dialogs: a borderless white window with a one-pixel
// border, a title bar in the theme colour, a three-state close button, dragging by any free
// area, and a modal loop that ends with a modal result.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>

#include "shell/close_picture.h"
#include "shell/drag_panel.h"

namespace installer {

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TfrmBase : public Fl_Double_Window {
public:
    // Client size and title-bar height (57 in the base layout of 649 x 340).
    TfrmBase(int width = 649, int height = 340, int titleHeight = 57);

    // Shows the window modally, centred over the main window (or the screen without one), and
    // returns the modal result once the window is closed.
    int ShowModal();

    int ModalResult() const { return modalResult_; }
    // A non-zero result ends the modal loop.
    void SetModalResult(int result);

    unsigned ThemeColor() const { return FThemeColor; }
    unsigned HighlightColor() const { return FHighlightColor; }

    DragPanel* rzpnlMain;
    DragPanel* rzpnlTop;
    ClosePicture* rzpnlCloseWhile;
    ClosePicture* rzpnlCloseRed;
    ClosePicture* rzpnlCloseRed2;

protected:
    // Fills the theme colours and paints the title bar; dialogs add their own appearance.
    virtual void FormShow();
    // The control that has the keyboard focus when the window shows (none in the base).
    virtual Fl_Widget* ActiveControl() { return nullptr; }

    unsigned FThemeColor = 0;
    unsigned FHighlightColor = 0;

private:
    void imgCloseWhileMouseMove();
    void imgCloseRedMouseDown();
    void imgCloseRedMouseUp();
    void imgCloseRedClick();
    void rzpnlTopMouseMove();

    int modalResult_ = mrNone;
};

// Runs once each time a modal window of the installer has been shown, inside its modal loop.
// Tests answer dialogs through it; the installer itself sets none.
using ModalShownHook = std::function<void(Fl_Double_Window&)>;
void SetModalShownHook(ModalShownHook hook);
// Calls the hook for a modal window that has just been shown (dialogs and the folder chooser).
void NotifyModalShown(Fl_Double_Window& window);

}  // namespace installer
