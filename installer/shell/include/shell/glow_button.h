// The flat buttons of the message dialogs: square corners, a white caption, and a face drawn as
// an upper half and a lower "mirror" half, each a vertical gradient whose colours follow the
// button's state.
#pragma once

#include <FL/Fl_Widget.H>

#include <functional>
#include <string>

namespace installer {

enum class ButtonState { Normal, Hot, Down, Checked, Disabled };

struct ButtonAppearance {
    unsigned border;
    unsigned upperFrom, upperTo;
    unsigned lowerFrom, lowerTo;
};

// The colours of a state, from the theme and highlight colours (Windows colour values).
ButtonAppearance AppearanceFor(ButtonState state, unsigned theme, unsigned highlight);

class GlowButton : public Fl_Widget {
public:
    GlowButton(int x, int y, const std::string& gbkCaption);  // 76 x 27

    void SetColors(unsigned theme, unsigned highlight);
    void SetChecked(bool checked);
    ButtonState State() const;
    ButtonAppearance Appearance() const { return AppearanceFor(State(), theme_, highlight_); }
    const std::string& Caption() const { return caption_; }  // GBK

    std::function<void()> OnClick;

    int handle(int event) override;

protected:
    void draw() override;

private:
    void Click();

    std::string caption_;
    std::string utf8_;
    unsigned theme_ = 0;
    unsigned highlight_ = 0;
    bool hot_ = false;
    bool down_ = false;
    bool checked_ = false;
};

}  // namespace installer
