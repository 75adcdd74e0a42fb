// The installer's main window: a borderless wizard with a welcome page and a custom-install
// page, the status line and progress bar every install step reports through, and the install
// context of the run. The install logic reaches it only as an installer::UserInterface and
// through its InstallContext.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <functional>
#include <optional>
#include <string>

#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "pipeline/install_run.h"
#include "shell/close_picture.h"
#include "shell/drag_panel.h"
#include "shell/link_label.h"
#include "shell/notebook.h"
#include "shell/path_edit.h"
#include "shell/picture_box.h"
#include "shell/smooth_progress_bar.h"
#include "shell/text_label.h"

namespace installer {

extern const char* const kPageWelcome;
extern const char* const kPageSetDir;

class TForm1 : public Fl_Double_Window, public UserInterface, public InstallWindow {
public:
    TForm1();  // FormCreate: the layout, centred on the screen
    ~TForm1() override;

    // Shows the window: FormShow's start-up work, then the window fades in.
    void Show();

    // UserInterface
    void ShowStatus(const std::string& text) override;
    void SetProgress(double percent) override;
    void ShowProgressBar() override;
    void ShowErrMsg(const std::string& message) override;
    bool ShowConfirmMsg(const std::string& message) override;
    bool ShowConfirmYesNoMsg(const std::string& message) override;
    void ProcessMessages() override;
    void HideProgressBar() override;

    // InstallWindow: what the install run does to this window.
    void ShowSetDirPage() override;
    void SetInstallFolder(const std::string& folder) override;
    void HideInstallLinks() override;
    void HideForwardLinks() override;
    void Terminate() override;
    void SetConnectionRelease(std::function<void()> release) override { CloseConnections = std::move(release); }

    // The install context; its path box text comes from edtFileDir.
    InstallContext Context;

    // The executable whose version block holds the build settings (the running program).
    std::string OwnFileName;
    // Asks the application to end after an install run: every window goes, so the message loop
    // returns and the process exits with 0 (no fade-out). Tests replace it.
    std::function<void()> TerminateApplication;
    // Ends the process (the last step of FormClose). Tests replace it.
    std::function<void(int)> ExitProcess;
    // Disconnects the database connections of the run, if any (the first step of FormClose);
    // the install run sets it while it holds them.
    std::function<void()> CloseConnections;
    // The folder browser; the chosen folder or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& prompt)> BrowseFolder;

    // What a start with switches changes; left unset, the window is the wizard as ever.
    // The interface the start-up error reports through (null: the window's own dialog).
    UserInterface* StartupInterface = nullptr;
    // The install run of the install links, in place of the window's own.
    std::function<void()> RunInstall;
    // Runs once the default folder is in the path box (the end of imerMake1Timer).
    std::function<void()> DefaultFolderChosen;
    // The exit code of the process when the window closes (0 when unset).
    std::function<int()> ClosingExitCode;
    // The welcome page with its status line and progress bar only: no link, no close picture.
    void ShowProgressPageOnly();

    bool TimerEnabled() const { return timerEnabled_; }

    // Handlers.
    void FormShow();
    void FormClose();
    void lblNextClick();
    void pnl5Click();
    void btnInstClick();
    void btnInst2Click();
    void LabelCancelClick();
    void lblCancelClick();
    void imgCloseRedClick();
    void rzpnlTopMouseMove();
    void imgCloseWhileMouseMove();
    void imgCloseRedMouseDown();
    void imgCloseRedMouseUp();
    void btn1Click();
    void pnl4Click();
    void imerMake1Timer();

    // Components.
    DragPanel* rzpnlTop;
    PictureBox* imgLogo;
    TextLabel* lblVer;
    ClosePicture* rzpnlCloseWhile;
    ClosePicture* rzpnlCloseRed;
    ClosePicture* rzpnlCloseRed2;
    Notebook* nbMain;
    // Welcome page
    PictureBox* img1;
    TextLabel* lbl5;
    TextLabel* lbl2;
    TextLabel* pnlInfo;
    SmoothProgressBar* AdvSmoothProgressBar1;
    Fl_Box* shp1;
    LinkLabel* btnInst;
    LinkLabel* lblNext;
    LinkLabel* LabelCancel;
    // SetDir page
    TextLabel* pnl3;
    TextLabel* pnl2;
    PathEdit* edtFileDir;
    Fl_Button* btn1;
    LinkLabel* pnl4;
    Fl_Box* shp2;
    LinkLabel* pnl5;
    LinkLabel* btnInst2;
    LinkLabel* lblCancel;

private:
    void BuildTopBar();
    void BuildWelcomePage();
    void BuildSetDirPage();
    void ReadBuildSettings();
    static void TimerCallback(void* self);

    bool timerEnabled_ = false;
    bool closing_ = false;
};

}  // namespace installer
