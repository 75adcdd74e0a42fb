// The launcher's please-wait window (unit WaitForm): a borderless 395 x 88 window, centred,
// clipped to a rectangle with curved corners (the X server's window shape, where the display
// has the shape extension), showing a drawn picture and one line of text.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <string>

#include "launcher/launch_sequence.h"

namespace launcher {

// A line of text drawn over whatever lies below it (transparent background), sized to its text.
class InfoLabel : public Fl_Widget {
public:
    InfoLabel(int x, int y);
    void SetCaption(const std::string& gbkCaption);
    const std::string& Caption() const { return caption_; }  // GBK

protected:
    void draw() override;

private:
    std::string caption_;  // GBK
    std::string utf8_;
};

// The background picture (394 x 87), stretched over the image's box.
class PictureImage : public Fl_Widget {
public:
    PictureImage(int x, int y, int w, int h);

protected:
    void draw() override;
};

class TfrmWait : public Fl_Double_Window {
public:
    static constexpr int kClientWidth = 395;
    static constexpr int kClientHeight = 88;

    // Needs an open display (OpenWaitDisplay).
    TfrmWait();
    ~TfrmWait() override;

    // Maps the window and cuts its corners.
    void show() override;

    // Repaints at once what has changed (the label after a new caption).
    void RepaintNow();

    PictureImage* img1;
    InfoLabel* lblInfo;

private:
    void FormCreate();
    void ApplyRegion();
    std::string region_;  // the visible region as a bitmap (RoundRectRegionBits)
};

// Opens the display for the window; false when there is none (the launcher then works without
// its window). Maps the text face onto the CJK face.
bool OpenWaitDisplay();

// The WaitView of the start-up sequence over a TfrmWait, or over nothing when there is no display.
class WaitFormView : public WaitView {
public:
    explicit WaitFormView(std::unique_ptr<TfrmWait> form) : form_(std::move(form)) {}
    void ShowBusyCursor() override;
    void ShowDefaultCursor() override;
    void Close() override;
    TfrmWait* Form() const { return form_.get(); }

private:
    std::unique_ptr<TfrmWait> form_;
};

}  // namespace launcher
