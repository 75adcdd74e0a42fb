// The please-wait window under the display: its size, place, text and picture, and the
// round-rectangle region it clips itself to.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/shape.h>

#include <array>
#include <memory>
#include <string>

#include "launcher/wait_form.h"
#include "launcher/wait_picture.h"
#include "shell/gui_events.h"

namespace {

using Rgb = std::array<int, 3>;

bool Visible(const std::string& bits, int w, int x, int y) {
    return (static_cast<unsigned char>(bits[static_cast<std::size_t>(y) * ((w + 7) / 8) + x / 8]) >> (x % 8)) & 1;
}

// The region covers 394 x 87 of the 395 x 88 window, as the system's round-rectangle region
// does, with the four corners cut by the 9 x 9 ellipses.
TEST(WaitFormRegion, RoundRectangleOfTheVisiblePicture) {
    const std::string bits = launcher::RoundRectRegionBits(395, 88, 9, 9);
    struct Point {
        int x, y;
        bool visible;
    };
    const Point points[] = {
        {0, 0, false},   {1, 0, false},   {0, 1, false}, {2, 0, true}, {1, 1, true}, {4, 0, true},    {0, 4, true},    {2, 2, true},  // top left
        {393, 0, false}, {389, 0, true},  {393, 43, true}, {394, 43, false},                // right
        {0, 86, false},  {200, 86, true}, {200, 87, false}, {393, 86, false}, {391, 84, true},
        {197, 43, true},
    };
    for (const Point& p : points) EXPECT_EQ(Visible(bits, 395, p.x, p.y), p.visible) << p.x << "," << p.y;
}

class WaitFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!launcher::OpenWaitDisplay()) GTEST_SKIP() << "needs a display";
    }

    // From the window drawn offscreen: other test programs' windows may lie over it on the
    // shared display, so the screen is not read.
    Rgb PixelAt(Fl_Window& window, int x, int y) { return gui::Snapshot(window).At(x, y); }

    // From the screen, for what only the screen shows (pixels a repaint left behind). Other
    // test programs centre their windows: the window is read in the screen's lower right corner.
    Rgb ScreenPixelAt(Fl_Window& window, int x, int y) {
        window.make_current();
        uchar rgb[3] = {};
        fl_read_image(rgb, x, y, 1, 1);
        return {rgb[0], rgb[1], rgb[2]};
    }
};

TEST_F(WaitFormTest, BorderlessCentredWindowWithTheLoadingText) {
    auto form = std::make_unique<launcher::TfrmWait>();
    form->lblInfo->SetCaption("正在加载安装文件，请稍等 ...");
    form->show();
    form->wait_for_expose();
    form->RepaintNow();
    Fl::check();

    EXPECT_EQ(form->border(), 0);
    EXPECT_EQ(form->w(), 395);
    EXPECT_EQ(form->h(), 88);
    EXPECT_EQ(form->x(), (Fl::w() - 395) / 2);
    EXPECT_EQ(form->y(), (Fl::h() - 88) / 2);
    EXPECT_EQ(form->img1->w(), 394);
    EXPECT_EQ(form->img1->h(), 87);

    // Sized to its text: a 15-pixel line of fourteen characters and four more.
    const launcher::InfoLabel& label = *form->lblInfo;
    EXPECT_EQ(label.x(), 16);
    EXPECT_EQ(label.y(), 32);
    EXPECT_GT(label.w(), 15 * 12);
    EXPECT_LT(label.w(), 395 - 16);
    EXPECT_GE(label.h(), 15);

    // The text is drawn dark on the picture; the picture shows through around it.
    int darkPixels = 0;
    for (int x = label.x(); x < label.x() + label.w(); ++x) {
        const Rgb p = PixelAt(*form, x, label.y() + label.h() / 2);
        darkPixels += (p[0] + p[1] + p[2] < 200) ? 1 : 0;
    }
    EXPECT_GT(darkPixels, 20);
    const Rgb ground = PixelAt(*form, 150, 80);
    EXPECT_GT(ground[2], ground[0]);  // pale blue
    EXPECT_GT(ground[0], 150);
    const Rgb arrow = PixelAt(*form, 334, 20);
    EXPECT_GT(arrow[1], arrow[0] + 40);  // green
    EXPECT_GT(arrow[1], arrow[2] + 40);
    const Rgb disk = PixelAt(*form, 320, 74);
    EXPECT_LT(std::abs(disk[0] - disk[2]), 20);  // grey
    EXPECT_LT(disk[0], 200);
}

// The corners are cut from the live window: the X server holds the round rectangle as the
// window's bounding shape.
TEST_F(WaitFormTest, LiveWindowCarriesTheRoundRectangleShape) {
    launcher::TfrmWait form;
    form.show();
    form.wait_for_expose();
    Fl::check();
    const Window xid = fl_xid(&form);
    Bool boundingShaped = False, clipShaped = False;
    int bx = -1, by = -1, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    ASSERT_TRUE(XShapeQueryExtents(fl_display, xid, &boundingShaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw,
                                   &ch));
    ASSERT_TRUE(boundingShaped) << "no window shape defined";
    EXPECT_EQ(bx, 0);
    EXPECT_EQ(by, 0);
    EXPECT_EQ(bw, 394u);
    EXPECT_EQ(bh, 87u);

    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(fl_display, xid, ShapeBounding, &count, &ordering);
    auto inShape = [&](int x, int y) {
        for (int i = 0; i < count; ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height)
                return true;
        return false;
    };
    struct Point {
        int x, y;
        bool visible;
    };
    const Point points[] = {{0, 0, false},   {1, 0, false},  {2, 0, true},    {393, 0, false}, {389, 0, true},
                            {0, 86, false},  {200, 86, true}, {200, 87, false}, {393, 86, false}, {197, 43, true},
                            {394, 43, false}};
    for (const Point& p : points) EXPECT_EQ(inShape(p.x, p.y), p.visible) << p.x << "," << p.y;
    XFree(rects);
}

// A new caption is sized anew and repainted over the picture.
TEST_F(WaitFormTest, ShorterCaptionLeavesNoOldText) {
    launcher::TfrmWait form;
    form.lblInfo->SetCaption("正在加载安装文件，请稍等 ...");
    form.show();
    form.position(Fl::w() - form.w() - 8, Fl::h() - form.h() - 8);
    gui::Settle(form);
    form.RepaintNow();
    const int longWidth = form.lblInfo->w();
    form.lblInfo->SetCaption("...");
    form.RepaintNow();
    EXPECT_LT(form.lblInfo->w(), longWidth / 4);
    const int y = form.lblInfo->y() + form.lblInfo->h() / 2;
    for (int x = 16 + longWidth / 2; x < 16 + longWidth; ++x) {
        const Rgb p = ScreenPixelAt(form, x, y);
        EXPECT_GT(p[0] + p[1] + p[2], 400) << x;
    }
}

}  // namespace
