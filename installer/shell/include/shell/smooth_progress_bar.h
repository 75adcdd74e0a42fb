// A smooth progress bar: a rounded track, a fill in the fill colour up to the position, and
// the value as text ("%.0f%%" of the position) in the middle.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>

namespace installer {

class SmoothProgressBar : public Fl_Widget {
public:
    SmoothProgressBar(int x, int y, int w, int h);

    double Maximum = 100;
    double Step = 10;
    std::string ValueFormat = "%.0f%%";
    unsigned FillColor = 0;

    // The position is kept between 0 and Maximum.
    void SetPosition(double position);
    double Position() const { return position_; }
    std::string ValueText() const;

protected:
    void draw() override;

private:
    double position_ = 0;
};

}  // namespace installer
