// The read-only path box: holds its text as GBK and shows it on a light-yellow ground.
#pragma once

#include <FL/Fl_Output.H>

#include <string>

namespace installer {

class PathEdit : public Fl_Output {
public:
    PathEdit(int x, int y, int w, int h);

    void SetText(const std::string& gbk);
    const std::string& Text() const { return gbk_; }

private:
    std::string gbk_;
};

}  // namespace installer
