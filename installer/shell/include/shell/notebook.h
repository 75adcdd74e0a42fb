// A notebook: named pages over each other, one shown at a time.
#pragma once

#include <FL/Fl_Group.H>

#include <string>
#include <utility>
#include <vector>

namespace installer {

class Notebook : public Fl_Group {
public:
    Notebook(int x, int y, int w, int h);

    // Adds a page filling the notebook and opens it for children (close it with end()).
    Fl_Group* NewPage(const std::string& name);

    void SetActivePage(const std::string& name);
    const std::string& ActivePage() const { return active_; }
    Fl_Group* Page(const std::string& name) const;

private:
    std::vector<std::pair<std::string, Fl_Group*>> pages_;
    std::string active_;
};

}  // namespace installer
