/*
 * Builds and paints the launcher's please-wait window. The TfrmWait constructor stacks picture and
 * label and computes the region bits once; show() maps the window before applying them, because
 * shaping needs a native window. WaitFormView passes cursor changes and closing on to the form,
 * and does nothing when it holds none.
 */
#include "launcher/wait_form.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "launcher/wait_picture.h"
#include "wait_display.h"
#include "platform/gbk.h"
#include "wait_font.h"

namespace launcher {

namespace {

constexpr int kInfoPixelSize = 15;
// Full width and height of the corner ellipse; RoundRectRegionBits halves them to radii of 4.5.
constexpr int kCornerEllipse = 9;

}  // namespace

InfoLabel::InfoLabel(int x, int y) : Fl_Widget(x, y, 0, 0) { box(FL_NO_BOX); }

void InfoLabel::SetCaption(const std::string& gbkCaption) {
    caption_ = gbkCaption;
    utf8_ = win::text::GbkToUtf8(gbkCaption);
    // Sized to its text; the old area is repainted from what lies below.
    if (window()) window()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
    fl_font(kInfoFont, kInfoPixelSize);
    // Rounds the width up, so text 120.3 wide gets 121 pixels; both measurements use the font set
    // just before.
    size(static_cast<int>(fl_width(utf8_.c_str()) + 0.999), fl_height());
    if (window()) window()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
}

void InfoLabel::draw() {
    // Transparent: the window has painted the picture below first.
    fl_font(kInfoFont, kInfoPixelSize);
    fl_color(FL_BLACK);  // the system's window-text colour
    fl_draw(utf8_.c_str(), x(), y() + fl_height() - fl_descent());
}

PictureImage::PictureImage(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }

void PictureImage::draw() {
    // The image only refers to these bytes, which stay valid because WaitPictureRgb returns a
    // static string.
    Fl_RGB_Image picture(reinterpret_cast<const uchar*>(WaitPictureRgb().data()), kWaitPictureWidth,
                         kWaitPictureHeight, 3);
    if (w() == kWaitPictureWidth && h() == kWaitPictureHeight) {
        picture.draw(x(), y());
    } else {
        Fl_Image* stretched = picture.copy(w(), h());
        stretched->draw(x(), y());
        delete stretched;
    }
}

TfrmWait::TfrmWait() : Fl_Double_Window(kClientWidth, kClientHeight, "frmWait") {
    clear_border();
    color(fl_rgb_color(194, 220, 246));  // the picture's lower edge, for the strip it leaves
    // Widgets made before end() become children, which the window deletes; the picture comes first
    // so the label draws over it.
    img1 = new PictureImage(0, 0, kWaitPictureWidth, kWaitPictureHeight);
    lblInfo = new InfoLabel(16, 32);
    end();
    position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    FormCreate();
}

TfrmWait::~TfrmWait() { hide(); }

void TfrmWait::FormCreate() {
    region_ = RoundRectRegionBits(kClientWidth, kClientHeight, kCornerEllipse, kCornerEllipse);
}

void TfrmWait::show() {
    Fl_Double_Window::show();
    ApplyRegion();
}

void TfrmWait::ApplyRegion() {
    if (!shown()) return;
    ShapeWaitWindow(this, region_, kClientWidth, kClientHeight);
}

void TfrmWait::RepaintNow() {
    if (!shown()) return;
    Fl::flush();
}

void WaitFormView::ShowBusyCursor() {
    if (form_) form_->cursor(FL_CURSOR_WAIT);
}

void WaitFormView::ShowDefaultCursor() {
    if (form_) form_->cursor(FL_CURSOR_DEFAULT);
}

void WaitFormView::Close() {
    if (!form_) return;
    form_->hide();
    // Later calls find no form and do nothing.
    form_.reset();
    Fl::flush();
}

}  // namespace launcher
