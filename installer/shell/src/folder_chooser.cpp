/*
 * Shows a modal folder tree that reads the disk level by level as branches are opened. The
 * constructor adds the drives; opening an item makes TreeChanged call Populate, which lists that
 * folder's children through AddFolder. paths_ ties each real item to its Windows path and
 * populated_ marks those already listed. OK is active only while an item with a path is selected,
 * and Run returns that path, or nothing if the window closes any other way.
 */
#include "shell/folder_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Tree.H>

#include <algorithm>
#include <vector>

#include "platform/drives.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "shell/application.h"
#include "shell/base_form.h"
#include "shell/fonts.h"
#include "shell/text_label.h"

namespace installer {

namespace {

std::string DriveCaption(char letter) {
    std::string root = std::string(1, letter) + ":\\";
    const char* kind = "本地磁盘";
    switch (win::GetDriveTypeA(root.c_str())) {
        case win::DRIVE_CDROM: kind = "CD 驱动器"; break;
        case win::DRIVE_REMOVABLE: kind = "可移动磁盘"; break;
        case win::DRIVE_REMOTE: kind = "网络驱动器"; break;
        default: break;
    }
    return std::string(kind) + " (" + letter + ":)";
}

// The visible subfolders of a folder (path ends with a backslash), sorted by name.
std::vector<std::string> Subfolders(const std::string& folder) {
    std::vector<std::string> names;
    win::TSearchRec rec;
    // Zero means an entry was found, and only then is there a search to close. The attribute check
    // in the loop is still needed because the mask admits plain files too.
    if (win::FindFirst(folder + "*", win::faDirectory | win::faReadOnly | win::faArchive, rec) == 0) {
        do {
            if ((rec.Attr & win::faDirectory) && rec.Name != "." && rec.Name != "..") names.push_back(rec.Name);
        } while (win::FindNext(rec) == 0);
        win::FindClose(rec);
    }
    // Compares with ASCII letters in upper case, so "apps" comes before "Bin"; a plain byte
    // comparison would put every capital first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return win::text::UpperAscii(a) < win::text::UpperAscii(b);
    });
    return names;
}

std::string WithBackslash(const std::string& path) {
    return (!path.empty() && path.back() == '\\') ? path : path + "\\";
}

}  // namespace

FolderChooser::FolderChooser(const std::string& gbkPrompt) : Fl_Double_Window(340, 400) {
    SetupFonts();
    copy_label(win::text::GbkToUtf8(ApplicationTitle()).c_str());
    color(FL_WHITE);
    prompt_ = new TextLabel(14, 12, 312, 20, gbkPrompt);
    prompt_->SetFont(kTextFont, 13);
    tree = new Fl_Tree(14, 38, 312, 308);
    tree->showroot(0);
    tree->item_labelfont(kTextFont);
    tree->item_labelsize(13);
    tree->selectmode(FL_TREE_SELECT_SINGLE);
    tree->callback([](Fl_Widget*, void* self) { static_cast<FolderChooser*>(self)->TreeChanged(); }, this);
    btnOK = new Fl_Button(160, 358, 76, 27);
    btnOK->copy_label(win::text::GbkToUtf8("确定").c_str());
    btnOK->labelfont(kTextFont);
    btnOK->labelsize(13);
    // Nothing is selected at first; TreeChanged activates the button once a folder is.
    btnOK->deactivate();
    btnOK->callback([](Fl_Widget*, void* self) {
        auto* chooser = static_cast<FolderChooser*>(self);
        chooser->accepted_ = true;
        chooser->hide();
    }, this);
    btnCancel = new Fl_Button(250, 358, 76, 27);
    btnCancel->copy_label(win::text::GbkToUtf8("取消").c_str());
    btnCancel->labelfont(kTextFont);
    btnCancel->labelsize(13);
    btnCancel->callback([](Fl_Widget*, void* self) { static_cast<FolderChooser*>(self)->hide(); }, this);
    end();
    AddDrives();
}

void FolderChooser::AddDrives() {
    win::DWORD mask = win::GetLogicalDrives();
    // Z: is the host's own root: not a drive of the machine the product is installed on.
    for (char letter = 'A'; letter < 'Z'; ++letter) {
        // Bit 0 stands for A, so C is bit 2 and a mask of 0x0C offers C and D.
        if (!(mask & (1u << (letter - 'A')))) continue;
        AddFolder(tree->root(), DriveCaption(letter), std::string(1, letter) + ":\\");
    }
}

Fl_Tree_Item* FolderChooser::AddFolder(Fl_Tree_Item* parent, const std::string& gbkName, const std::string& path) {
    Fl_Tree_Item* item = tree->add(parent, win::text::GbkToUtf8(gbkName).c_str());
    paths_[item] = path;
    populated_[item] = false;
    // Offer the open sign only where there is something to open.
    if (!Subfolders(WithBackslash(path)).empty()) {
        // This placeholder child gives the item its open sign. It gets no entry in paths_, so
        // SelectedFolder and ItemFor pass over it, and Populate removes it.
        tree->add(item, "");
        item->close();
    }
    return item;
}

// Replaces the placeholder with the real subfolders, once per item; later calls keep the children
// and their paths_ entries. The item must already be in paths_. Each child added is itself
// searched for subfolders, so opening a folder reads one level further than it shows.
void FolderChooser::Populate(Fl_Tree_Item* item) {
    if (populated_[item]) return;
    populated_[item] = true;
    item->clear_children();
    // Drive roots are stored as "C:\" and folders without a final backslash, so both forms are
    // evened out before a name is appended.
    std::string folder = WithBackslash(paths_[item]);
    for (const std::string& name : Subfolders(folder)) AddFolder(item, name, folder + name);
}

void FolderChooser::TreeChanged() {
    Fl_Tree_Item* item = tree->callback_item();
    if (tree->callback_reason() == FL_TREE_REASON_OPENED && item && paths_.count(item)) {
        Populate(item);
        tree->redraw();
    }
    // Runs for every reason the tree reports, so a deselection turns the button off again.
    if (SelectedFolder()) btnOK->activate();
    else btnOK->deactivate();
}

std::optional<std::string> FolderChooser::SelectedFolder() const {
    Fl_Tree_Item* item = tree->first_selected_item();
    if (!item) return std::nullopt;
    auto found = paths_.find(item);
    if (found == paths_.end()) return std::nullopt;
    return found->second;
}

// Finds the item for a path, ignoring case, and loads branches on the way. For "C:\A\B" the item
// "C:\" is a prefix and gets populated, the walk then steps into its new children, "C:\A" is
// opened likewise, and "C:\A\B" matches. Null when no such folder is listed.
Fl_Tree_Item* FolderChooser::ItemFor(const std::string& windowsPath) {
    for (Fl_Tree_Item* item = tree->first(); item; item = tree->next(item)) {
        auto found = paths_.find(item);
        if (found == paths_.end()) continue;
        const std::string& path = found->second;
        if (win::text::EqualsIgnoreCase(path, windowsPath)) return item;
        // Open the way down to the wanted folder.
        std::string prefix = WithBackslash(path);
        if (windowsPath.size() > prefix.size() &&
            win::text::EqualsIgnoreCase(windowsPath.substr(0, prefix.size()), prefix)) {
            // Opening an item directly does not run the tree's callback, so its children must be
            // loaded here.
            Populate(item);
            item->open();
        }
    }
    return nullptr;
}

std::optional<std::string> FolderChooser::Run() {
    // Only the OK button sets this, so Cancel and closing the window both end as no choice.
    accepted_ = false;
    if (Fl_Window* main = ApplicationMainWindow()) {
        position(main->x() + (main->w() - w()) / 2, main->y() + (main->h() - h()) / 2);
    }
    set_modal();
    show();
    NotifyModalShown(*this);
    while (shown()) Fl::wait();
    if (!accepted_) return std::nullopt;
    return SelectedFolder();
}

std::optional<std::string> BrowseForFolder(const std::string& gbkPrompt) {
    auto* chooser = new FolderChooser(gbkPrompt);
    std::optional<std::string> chosen = chooser->Run();
    // FLTK deletes the widget later, from its event loop, so events still pending for the closed
    // window do not meet a freed object. The result is already copied out.
    Fl::delete_widget(chooser);
    return chosen;
}

}  // namespace installer
