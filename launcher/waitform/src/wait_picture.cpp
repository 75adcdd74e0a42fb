#include "launcher/wait_picture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace launcher {

namespace {

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A raster that shapes are painted into with 4 x 4 samples per pixel, so their edges are smooth.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<std::size_t>(w) * h) {}

    void Fill(const std::function<Rgb(int x, int y)>& color) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) pixels_[Index(x, y)] = color(x, y);
    }

    // Paints the part of the box (left, top, right, bottom) that lies inside the shape.
    void Paint(int left, int top, int right, int bottom, const std::function<bool(double x, double y)>& inside,
               const std::function<Rgb(double y)>& color) {
        for (int y = std::max(top, 0); y < std::min(bottom, h_); ++y) {
            for (int x = std::max(left, 0); x < std::min(right, w_); ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (hits == 0) continue;
                Rgb& p = pixels_[Index(x, y)];
                p = Mix(p, color(y + 0.5), hits / 16.0);
            }
        }
    }

    std::string Bytes() const {
        std::string out;
        out.reserve(pixels_.size() * 3);
        for (const Rgb& p : pixels_) {
            for (double c : {p.r, p.g, p.b}) out.push_back(static_cast<char>(std::clamp(static_cast<int>(c + 0.5), 0, 255)));
        }
        return out;
    }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
    int w_, h_;
    std::vector<Rgb> pixels_;
};

bool InRoundRect(double x, double y, double left, double top, double right, double bottom, double rx, double ry) {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    double cx = std::clamp(x, left + rx, right - rx);
    double cy = std::clamp(y, top + ry, bottom - ry);
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The side of the line a-b that a point lies on.
double Side(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InDownArrow(double x, double y) {
    if (x >= 326 && x < 342 && y >= 8 && y < 30) return true;  // the shaft
    // The head: a triangle pointing down.
    const double ax = 313, ay = 29, bx = 355, by = 29, cx = 334, cy = 48;
    double s1 = Side(ax, ay, bx, by, x, y), s2 = Side(bx, by, cx, cy, x, y), s3 = Side(cx, cy, ax, ay, x, y);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

std::string DrawPicture() {
    Canvas canvas(kWaitPictureWidth, kWaitPictureHeight);
    const Rgb top{244, 249, 255}, bottom{194, 220, 246};
    canvas.Fill([&](int x, int y) {
        // Lighter towards the left, where the text stands.
        Rgb c = Mix(top, bottom, static_cast<double>(y) / (kWaitPictureHeight - 1));
        return Mix(c, Rgb{255, 255, 255}, 0.25 * (1.0 - static_cast<double>(x) / (kWaitPictureWidth - 1)));
    });

    // The hard disk: a grey box with a lighter top face, a slot and a green light.
    auto disk = [](double x, double y) { return InRoundRect(x, y, 294, 52, 374, 80, 5, 5); };
    canvas.Paint(290, 48, 378, 84, disk, [](double) { return Rgb{104, 108, 116}; });
    canvas.Paint(290, 48, 378, 84, [](double x, double y) { return InRoundRect(x, y, 295, 53, 373, 79, 4, 4); },
                 [](double y) { return Mix(Rgb{214, 216, 221}, Rgb{146, 150, 158}, (y - 53) / 26); });
    canvas.Paint(296, 54, 372, 61, [](double x, double y) { return InRoundRect(x, y, 296, 54, 372, 60, 3, 3); },
                 [](double) { return Rgb{234, 236, 239}; });
    canvas.Paint(300, 68, 350, 71, [](double x, double y) { return x >= 301 && x < 348 && y >= 68.5 && y < 70.5; },
                 [](double) { return Rgb{88, 92, 100}; });
    canvas.Paint(358, 65, 368, 74, [](double x, double y) { return (x - 362.5) * (x - 362.5) + (y - 69.5) * (y - 69.5) <= 7.0; },
                 [](double) { return Rgb{70, 205, 85}; });

    // The green arrow pointing down onto the disk.
    canvas.Paint(310, 6, 358, 50, InDownArrow, [](double y) { return Mix(Rgb{120, 206, 92}, Rgb{38, 140, 42}, (y - 8) / 40); });
    return canvas.Bytes();
}

}  // namespace

const std::string& WaitPictureRgb() {
    static const std::string picture = DrawPicture();
    return picture;
}

std::string RoundRectRegionBits(int w, int h, int cornerW, int cornerH) {
    const int rowBytes = (w + 7) / 8;
    std::string bits(static_cast<std::size_t>(rowBytes) * h, '\0');
    // The region ends one pixel before its right and bottom coordinates.
    const double right = w - 1, bottom = h - 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!InRoundRect(x + 0.5, y + 0.5, 0, 0, right, bottom, cornerW / 2.0, cornerH / 2.0)) continue;
            bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<char>(1 << (x % 8));
        }
    }
    return bits;
}

}  // namespace launcher
