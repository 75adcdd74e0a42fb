/*
 * Stacks equally sized pages in creation order and shows one at a time.
 */
#include "shell/notebook.h"

namespace installer {

Notebook::Notebook(int x, int y, int w, int h) : Fl_Group(x, y, w, h) { box(FL_NO_BOX); }

Fl_Group* Notebook::NewPage(const std::string& name) {
    begin();
    auto* page = new Fl_Group(x(), y(), w(), h());
    page->box(FL_FLAT_BOX);
    page->color(FL_WHITE);
    pages_.emplace_back(name, page);
    // The first page starts as the active one; SetActivePage can change that later.
    if (pages_.size() == 1) active_ = name;
    else page->hide();
    return page;  // left open: the caller adds the page's children and calls end()
}

void Notebook::SetActivePage(const std::string& name) {
    // An unknown name changes nothing; without this test the loop would hide every page and leave
    // the notebook blank.
    if (Page(name) == nullptr) return;
    active_ = name;
    for (auto& [pageName, page] : pages_) {
        if (pageName == name) page->show();
        else page->hide();
    }
    redraw();
}

Fl_Group* Notebook::Page(const std::string& name) const {
    for (auto& [pageName, page] : pages_)
        if (pageName == name) return page;
    return nullptr;
}

}  // namespace installer
