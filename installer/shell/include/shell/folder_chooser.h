// A small folder browser over the machine's drives and folders (the stand-in's view, not the
// host's): a prompt, a tree of the drives with their folders opened on demand, and the buttons
// "确定" and "取消". Hidden folders are not offered.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <map>
#include <optional>
#include <string>

class Fl_Button;
class Fl_Tree;
class Fl_Tree_Item;

namespace installer {

class TextLabel;

class FolderChooser : public Fl_Double_Window {
public:
    explicit FolderChooser(const std::string& gbkPrompt);

    // Shows the chooser modally; the chosen folder as a Windows path ("D:\" for a drive root,
    // "D:\Apps" for a folder), nothing when cancelled.
    std::optional<std::string> Run();

    // The tree item of a folder, opening its parents on the way (for tests and keyboards).
    Fl_Tree_Item* ItemFor(const std::string& windowsPath);
    // The folder of the selected item, if any.
    std::optional<std::string> SelectedFolder() const;

    Fl_Tree* tree;
    Fl_Button* btnOK;
    Fl_Button* btnCancel;

private:
    void AddDrives();
    void Populate(Fl_Tree_Item* item);
    Fl_Tree_Item* AddFolder(Fl_Tree_Item* parent, const std::string& gbkName, const std::string& path);
    void TreeChanged();

    TextLabel* prompt_;
    std::map<Fl_Tree_Item*, std::string> paths_;
    std::map<Fl_Tree_Item*, bool> populated_;
    bool accepted_ = false;
};

// Shows the folder chooser with the prompt; the chosen folder or nothing.
std::optional<std::string> BrowseForFolder(const std::string& gbkPrompt);

}  // namespace installer
