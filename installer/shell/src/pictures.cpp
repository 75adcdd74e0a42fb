/*
 * Draws the installer's pictures in memory. PictureImage picks a maker function, which paints
 * shapes from back to front on a transparent Canvas and releases it as an FLTK image; the image is
 * then cached and lent to callers. Disc, Line and RoundRect describe their shape as a signed
 * distance, negative inside, and leave coverage to Fill and colour mixing to Blend.
 */
#include "shell/pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "installer/install_context.h"
#include "shell/colors.h"

namespace installer {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

Rgb FromWin(unsigned c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }

// A straight-alpha RGBA raster; shapes are given as signed distances, so edges get a one-pixel
// soft ramp instead of stair steps.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 0) {}

    // Covers the pixels of the box (left, top, right, bottom) that lie inside the shape.
    template <typename Distance>
    void Fill(Rgb c, double alpha, double left, double top, double right, double bottom, Distance distance) {
        // One extra pixel on each side catches the soft edge, and clamping to the canvas lets a
        // shape overhang it without writing outside the buffer.
        int x0 = std::max(0, static_cast<int>(std::floor(left)) - 1);
        int y0 = std::max(0, static_cast<int>(std::floor(top)) - 1);
        int x1 = std::min(w_, static_cast<int>(std::ceil(right)) + 1);
        int y1 = std::min(h_, static_cast<int>(std::ceil(bottom)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Measured from the pixel's centre, hence the half.
                double d = distance(x + 0.5, y + 0.5);
                // A centre on the outline is half covered; 0.5 or more inside is full, 0.5 or more
                // outside is nothing. A distance of 0.2 gives 0.3, which is then scaled by alpha.
                double cover = std::clamp(0.5 - d, 0.0, 1.0) * alpha;
                if (cover > 0) Blend(x, y, c, cover);
            }
    }

    void Disc(double cx, double cy, double r, Rgb c, double alpha = 1) {
        Fill(c, alpha, cx - r, cy - r, cx + r, cy + r, [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; });
    }

    void Line(double x0, double y0, double x1, double y1, double width, Rgb c, double alpha = 1) {
        double pad = width / 2;
        Fill(c, alpha, std::min(x0, x1) - pad, std::min(y0, y1) - pad, std::max(x0, x1) + pad, std::max(y0, y1) + pad,
             [=](double x, double y) {
            double dx = x1 - x0, dy = y1 - y0;
            // Finds the nearest point of the segment as a fraction of its length; the clamp gives
            // round ends. From (15.5, 5.5) to (24.5, 14.5), the point (20, 10) gives 81 / 162 =
            // 0.5. The two ends must differ, or this divides by zero.
            double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2;
        });
    }

    void RoundRect(double x0, double y0, double w, double h, double radius, Rgb c, double alpha = 1) {
        Fill(c, alpha, x0, y0, x0 + w, y0 + h, [=](double x, double y) {
            double cx = x0 + w / 2, cy = y0 + h / 2;
            // Measures from an inner box that is smaller by the radius on each side. For the bar
            // at (17, 9), 10 by 26 with radius 2, the corner (27, 35) gives 2 and 2, so hypot 2.83
            // minus 2 leaves 0.83: outside, and the corner is rounded off.
            double qx = std::abs(x - cx) - (w / 2 - radius), qy = std::abs(y - cy) - (h / 2 - radius);
            double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            return outside + std::min(std::max(qx, qy), 0.0) - radius;
        });
    }

    // Works in whole pixels with full cover, so its edges stay sharp.
    void Rect(int x0, int y0, int w, int h, Rgb c) {
        for (int y = std::max(0, y0); y < std::min(h_, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x0 + w); ++x) Blend(x, y, c, 1);
    }

    Fl_RGB_Image* Release() {
        auto* data = new uchar[px_.size()];
        std::copy(px_.begin(), px_.end(), data);
        auto* image = new Fl_RGB_Image(data, w_, h_, 4);
        // The buffer came from new[], and this flag makes the image free it with delete[]. The
        // image itself belongs to the caller.
        image->alloc_array = 1;
        return image;
    }

private:
    void Blend(int x, int y, Rgb c, double a) {
        uchar* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        double da = p[3] / 255.0;
        // Source-over mixing with colours not premultiplied, hence the division by the resulting
        // alpha. White at 0.5 on an empty pixel stays 255 with alpha 128; on opaque black it
        // becomes 128 with alpha 255. The cover must be above zero, or an empty pixel would divide
        // by zero; Fill checks this and Rect passes 1.
        double oa = a + da * (1 - a);
        auto mix = [&](uchar dst, uchar src) {
            return static_cast<uchar>(std::lround((src * a + dst * da * (1 - a)) / oa));
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        p[3] = static_cast<uchar>(std::lround(oa * 255));
    }

    int w_, h_;
    std::vector<uchar> px_;
};

const Rgb kWhite{255, 255, 255};

Fl_RGB_Image* MakeClose(Rgb band, bool withBand, Rgb cross) {
    Canvas c(40, 20);
    // Without the band the background stays transparent and whatever lies below shows through.
    if (withBand) c.Rect(0, 0, 40, 20, band);
    c.Line(15.5, 5.5, 24.5, 14.5, 1.4, cross);
    c.Line(24.5, 5.5, 15.5, 14.5, 1.4, cross);
    return c.Release();
}

Fl_RGB_Image* MakeErrorIcon() {
    Canvas c(35, 35);
    c.Disc(17.5, 17.5, 16.5, {236, 88, 48});
    c.Line(11.5, 11.5, 23.5, 23.5, 3.2, kWhite);
    c.Line(23.5, 11.5, 11.5, 23.5, 3.2, kWhite);
    return c.Release();
}

Fl_RGB_Image* MakeQuestionIcon() {
    Canvas c(32, 32);
    c.Disc(16, 16, 15, {38, 120, 214});
    return c.Release();
}

Fl_RGB_Image* MakeLogoEmblem() {
    Rgb theme = FromWin(kThemeColor);
    Canvas c(44, 44);
    c.Disc(22, 22, 21, kWhite);
    // Both bars are centred on the disc at (22, 22): 17 + 5 and 9 + 13, with the sides swapped for
    // the second.
    c.RoundRect(17, 9, 10, 26, 2, theme);
    c.RoundRect(9, 17, 26, 10, 2, theme);
    return c.Release();
}

Fl_RGB_Image* MakeIllustration() {
    Rgb theme = FromWin(kThemeColor);
    Rgb pale = FromWin(kHighlightColor);
    Canvas c(150, 140);
    c.Disc(75, 66, 64, {236, 246, 226});
    // Screen, stand and foot of a computer.
    c.RoundRect(27, 26, 96, 66, 6, {70, 82, 92});
    c.RoundRect(32, 31, 86, 56, 3, pale);
    c.RoundRect(66, 91, 18, 16, 1, {70, 82, 92});
    c.RoundRect(50, 105, 50, 7, 3.5, {70, 82, 92});
    // The product's cross on the screen.
    c.Disc(75, 59, 19, kWhite);
    c.RoundRect(71, 47, 8, 24, 1.5, theme);
    c.RoundRect(63, 55, 24, 8, 1.5, theme);
    // A box being unpacked, in front of the screen.
    c.RoundRect(104, 82, 34, 30, 3, theme);
    c.Rect(104, 93, 34, 3, {72, 128, 20});
    // An arrow pointing up out of the box: the shaft stands on its middle, 104 + 17 = 121, and
    // both head strokes meet at the tip (121, 70).
    c.Line(121, 70, 121, 86, 3, theme);
    c.Line(114, 77, 121, 70, 3, theme);
    c.Line(128, 77, 121, 70, 3, theme);
    return c.Release();
}

}  // namespace

Fl_RGB_Image* PictureImage(Picture picture) {
    // Each picture is drawn on first request and kept until the program ends, so callers may hold
    // the pointer but must not delete it.
    static std::map<Picture, std::unique_ptr<Fl_RGB_Image>> cache;
    auto found = cache.find(picture);
    if (found != cache.end()) return found->second.get();
    Fl_RGB_Image* image = nullptr;
    switch (picture) {
        case Picture::CloseNormal: image = MakeClose({}, false, kWhite); break;
        case Picture::CloseHot: image = MakeClose({232, 17, 35}, true, kWhite); break;
        case Picture::ClosePressed: image = MakeClose({170, 12, 28}, true, {255, 190, 200}); break;
        case Picture::ErrorIcon: image = MakeErrorIcon(); break;
        case Picture::QuestionIcon: image = MakeQuestionIcon(); break;
        case Picture::LogoEmblem: image = MakeLogoEmblem(); break;
        case Picture::Illustration: image = MakeIllustration(); break;
    }
    cache[picture].reset(image);
    return image;
}

}  // namespace installer
