// A link label: a text label with a hand cursor that takes its hover colour under the pointer
// and reports a click (press and release over it).
#pragma once

#include <functional>

#include "shell/text_label.h"

namespace installer {

class LinkLabel : public TextLabel {
public:
    LinkLabel(int x, int y, const std::string& gbkCaption);

    void SetHoverColor(unsigned winColor) { hoverColor_ = winColor; }
    unsigned HoverColor() const { return hoverColor_; }
    bool Hot() const { return hot_; }

    std::function<void()> OnClick;

    int handle(int event) override;

protected:
    unsigned DrawColor() const override { return hot_ ? hoverColor_ : FontColor(); }

private:
    unsigned hoverColor_ = 0;
    bool hot_ = false;
};

}  // namespace installer
