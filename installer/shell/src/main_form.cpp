#include "shell/main_form.h"

#include <FL/Fl.H>

#include "common/exit_record.h"
#include "common/own_executable.h"
#include "installer/installer_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "shell/application.h"
#include "shell/colors.h"
#include "shell/folder_chooser.h"
#include "shell/fonts.h"
#include "shell/install_location.h"
#include "shell/message_dialogs.h"
#include "shell/window_fade.h"

namespace installer {

const char* const kPageWelcome = "Welcome";
const char* const kPageSetDir = "SetDir";

namespace {

constexpr int kWidth = 549;
constexpr int kHeight = 354;
constexpr int kTopHeight = 81;
constexpr unsigned kHeadingColor = 0x333333;
constexpr unsigned kBodyColor = 0x666666;
constexpr unsigned kStatusColor = 0x505050;
constexpr unsigned kLineColor = 0xD8D8D8;
// Shared by both pages so that their link rows line up: 81 + 240 = 321, which leaves 33 pixels
// above the bottom edge.
constexpr int kLinkRow = kTopHeight + 240;

// The introduction on the welcome page.
const char* const kIntroduction =
    "Kanvio诊所管家是为诊所打造的一体化管理软件，涵盖挂号、门诊、药房、收费与会员管理。"
    "安装程序将自动完成软件、数据库服务及数据升级的配置，整个过程只需几分钟。";

// The new box joins the FLTK group that is open at the time, which then owns it, so call this
// before the page's end().
Fl_Box* GreyLine(int x, int y, int w) {
    auto* line = new Fl_Box(FL_FLAT_BOX, x, y, w, 1, nullptr);
    line->color(ToFlColor(kLineColor));
    return line;
}

}  // namespace

TForm1::TForm1() : Fl_Double_Window(kWidth, kHeight) {
    SetupFonts();
    clear_border();
    color(FL_WHITE);
    xclass("Brennic");

    BuildTopBar();
    nbMain = new Notebook(0, kTopHeight, kWidth, kHeight - kTopHeight);
    // The pages in the notebook's order: "SetDir" first, "Welcome" second.
    BuildSetDirPage();
    BuildWelcomePage();
    nbMain->end();
    end();

    // FormCreate: the screen centre (integer division).
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    position((sw - w()) / 2, (sh - h()) / 2);

    Context.PathBoxText = [this] { return edtFileDir->Text(); };
    OwnFileName = common::OwnExecutablePath();
    ExitProcess = [](int code) { common::EndProcessNow(code); };
    BrowseFolder = [](const std::string& prompt) { return BrowseForFolder(prompt); };

    // The window manager's close command closes the window without a question; Escape does
    // nothing on this window.
    callback([](Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<TForm1*>(w)->FormClose();
    });
    SetApplicationMainWindow(this);
}

TForm1::~TForm1() {
    // The timeout holds a raw pointer to this form and would fire on a destroyed object if it were
    // still pending.
    Fl::remove_timeout(TimerCallback, this);
    // Another window may have been registered since, and its entry must stay.
    if (ApplicationMainWindow() == this) SetApplicationMainWindow(nullptr);
}

void TForm1::BuildTopBar() {
    rzpnlTop = new DragPanel(0, 0, kWidth, kTopHeight, kThemeColor);
    imgLogo = new PictureBox(20, 18, 260, 44, Picture::LogoEmblem, kThemeColor);
    imgLogo->SetSideText(win::text::GbkToUtf8("Kanvio诊所管家"), 22, kWhiteColor);
    imgLogo->hide();
    lblVer = new TextLabel(kWidth - 232, 56, 220, 18);
    lblVer->SetFont(kTextFont, 12);
    lblVer->SetFontColor(kWhiteColor);
    lblVer->SetBackColor(kThemeColor);
    lblVer->SetAlignment(TextAlign::Right);
    // The close pictures at the top right; the hot one a pixel lower, the pressed one a pixel
    // to the right, each above the one before.
    rzpnlCloseWhile = new ClosePicture(kWidth - 43, 1, Picture::CloseNormal);
    rzpnlCloseRed = new ClosePicture(kWidth - 43, 2, Picture::CloseHot);
    rzpnlCloseRed2 = new ClosePicture(kWidth - 42, 1, Picture::ClosePressed);
    rzpnlCloseRed->hide();
    rzpnlCloseRed2->hide();
    // Makes the window the current group again; otherwise the notebook built next would become a
    // child of this panel.
    rzpnlTop->end();
    rzpnlTop->hide();

    // The stacked pictures work as one button: moving over the normal one uncovers the hot one,
    // pressing that adds the pressed one, and moving over the bare panel hides both again.
    rzpnlTop->OnMouseMove = [this] { rzpnlTopMouseMove(); };
    rzpnlCloseWhile->OnMouseMove = [this] { imgCloseWhileMouseMove(); };
    rzpnlCloseRed->OnMouseDown = [this] { imgCloseRedMouseDown(); };
    rzpnlCloseRed->OnMouseUp = [this] { imgCloseRedMouseUp(); };
    rzpnlCloseRed->OnClick = [this] { imgCloseRedClick(); };
}

void TForm1::BuildWelcomePage() {
    Fl_Group* page = nbMain->NewPage(kPageWelcome);
    int top = kTopHeight;
    img1 = new PictureBox(30, top + 22, 150, 140, Picture::Illustration);
    lbl5 = new TextLabel(200, top + 34, 330, 26, "欢迎使用Kanvio诊所管家！");
    lbl5->SetFont(kBoldFont, 18);
    lbl5->SetFontColor(kHeadingColor);
    lbl2 = new TextLabel(200, top + 72, 320, 84, kIntroduction);
    lbl2->SetFont(kTextFont, 13);
    lbl2->SetFontColor(kBodyColor);
    lbl2->SetWordWrap(true);
    pnlInfo = new TextLabel(20, top + 172, 465, 18);
    pnlInfo->SetFont(kTextFont, 13);
    pnlInfo->SetFontColor(kStatusColor);
    AdvSmoothProgressBar1 = new SmoothProgressBar(17, top + 194, 514, 16);
    AdvSmoothProgressBar1->Maximum = 100;
    AdvSmoothProgressBar1->Step = 10;
    AdvSmoothProgressBar1->ValueFormat = "%.0f%%";
    AdvSmoothProgressBar1->FillColor = kThemeColor;
    AdvSmoothProgressBar1->hide();
    shp1 = GreyLine(0, kLinkRow - 14, kWidth);
    lblNext = new LinkLabel(20, kLinkRow, "自定义安装>>");
    btnInst = new LinkLabel(410, kLinkRow, "快速安装");
    LabelCancel = new LinkLabel(494, kLinkRow, "取消");
    // Held back until the default folder is in the path box: an install must never start
    // from an empty path box.
    shp1->hide();
    lblNext->hide();
    btnInst->hide();
    LabelCancel->hide();
    page->end();

    lblNext->OnClick = [this] { lblNextClick(); };
    btnInst->OnClick = [this] { btnInstClick(); };
    LabelCancel->OnClick = [this] { LabelCancelClick(); };
}

void TForm1::BuildSetDirPage() {
    Fl_Group* page = nbMain->NewPage(kPageSetDir);
    int top = kTopHeight;
    pnl3 = new TextLabel(30, top + 30, 300, 24, "自定义安装");
    pnl3->SetFont(kBoldFont, 16);
    pnl3->SetFontColor(kHeadingColor);
    pnl2 = new TextLabel(30, top + 84, 75, 20, "安装路径：");
    pnl2->SetFont(kTextFont, 13);
    pnl2->SetFontColor(kHeadingColor);
    edtFileDir = new PathEdit(105, top + 79, 340, 26);
    btn1 = new Fl_Button(455, top + 79, 64, 26);
    // The converted text is a temporary, so the button needs its own copy; label() would keep a
    // pointer to freed memory.
    btn1->copy_label(win::text::GbkToUtf8("更改").c_str());
    btn1->labelfont(kTextFont);
    btn1->labelsize(13);
    btn1->box(FL_THIN_UP_BOX);
    btn1->color(fl_rgb_color(245, 245, 245));
    pnl4 = new LinkLabel(105, top + 116, "恢复默认目录");
    shp2 = GreyLine(0, kLinkRow - 14, kWidth);
    pnl5 = new LinkLabel(20, kLinkRow, "<<返回");
    btnInst2 = new LinkLabel(438, kLinkRow, "安装");
    lblCancel = new LinkLabel(494, kLinkRow, "取消");
    page->end();

    // FLTK takes a plain function pointer here, so the lambda cannot capture and the form travels
    // as the user data.
    btn1->callback([](Fl_Widget*, void* self) { static_cast<TForm1*>(self)->btn1Click(); }, this);
    pnl4->OnClick = [this] { pnl4Click(); };
    pnl5->OnClick = [this] { pnl5Click(); };
    btnInst2->OnClick = [this] { btnInst2Click(); };
    lblCancel->OnClick = [this] { lblCancelClick(); };
}

void TForm1::Show() { FormShow(); }

void TForm1::FormShow() {
    Context.FThemeColor = kThemeColor;
    Context.FLinkHoverColor = kThemeColor;

    rzpnlTop->SetPanelColor(Context.FThemeColor);
    LinkLabel* links[] = {lblNext, btnInst, lblCancel, LabelCancel, pnl4, btnInst2, pnl5};
    for (LinkLabel* link : links) link->SetFontColor(Context.FThemeColor);
    for (LinkLabel* link : links) link->SetHoverColor(Context.FLinkHoverColor);

    // A failed read is reported but does not stop the start: the service name, the timer and the
    // page are still set up with whatever Context holds by then.
    try {
        ReadBuildSettings();
    } catch (...) {
        // StartupInterface, when set, receives the message in place of this form's own dialog.
        UserInterface& ui = StartupInterface ? *StartupInterface : *this;
        ui.ShowErrMsg("读取文件信息失败，请重新下载安装！");
    }
    // Must be set before the timer fires: ChooseDefaultFolder looks up this service's folder when
    // the registry holds no install directory.
    DbServiceName = Context.FAppName;

    timerEnabled_ = true;
    Fl::add_timeout(1.0, TimerCallback, this);

    nbMain->SetActivePage(kPageWelcome);
    AdvSmoothProgressBar1->hide();

    FadeIn(*this, 800);
    // The bar was hidden by BuildTopBar and appears only once the fade is over.
    rzpnlTop->show();
    take_focus();
}

void TForm1::ReadBuildSettings() {
    // The logo stays hidden unless this callback runs, and the title and version texts are put
    // together here as well.
    ReadInstallerSettings(OwnFileName, Context, [this] {
        imgLogo->show();
        SetApplicationTitle(ShortCompanyName + "离线安装程序");
        lblVer->SetCaption("版本：" + Context.FFileVersion);
    });
}

void TForm1::FormClose() {
    // Blocks a second entry: another close request handled while the connections close or the
    // window fades would otherwise run the whole sequence again.
    if (closing_) return;
    closing_ = true;
    if (CloseConnections) CloseConnections();
    FadeOut(*this, 300);
    // Without a ClosingExitCode hook the process ends with code 0.
    ExitProcess(ClosingExitCode ? ClosingExitCode() : 0);
    closing_ = false;  // only reached when the exit is replaced (tests)
}

void TForm1::TimerCallback(void* self) { static_cast<TForm1*>(self)->imerMake1Timer(); }

void TForm1::imerMake1Timer() {
    timerEnabled_ = false;
    Fl::remove_timeout(TimerCallback, this);
    // Emptied first, so that a failure below does not leave the drive of an earlier pass behind.
    Context.FInstallDrive.clear();
    try {
        // With a fixed D: that has 2.01 GB free and no folder found in the registry or from the
        // database service, this yields "d" and "d:\Kanvio\"; at exactly 2.00 GB it yields "c" and
        // "c:\Kanvio\".
        DefaultFolderChoice choice = ChooseDefaultFolder();
        Context.FInstallDrive = choice.installDrive;
        DefaultInstallDir = choice.defaultInstallDir;
        edtFileDir->SetText(AddTrailingBackslash(DefaultInstallDir));
        // Comes after the path box is filled, because an exception above must skip both links.
        btnInst->show();
        lblNext->show();
    } catch (...) {
        // The page still offers the cancel link below.
    }
    shp1->show();
    LabelCancel->show();
    // Runs after a failure too, so a listener cannot take it as proof that the path box is filled.
    if (DefaultFolderChosen) DefaultFolderChosen();
}

void TForm1::btn1Click() {
    // A cancelled chooser and an unset hook both give no value, and the path box keeps its text.
    std::optional<std::string> chosen = BrowseFolder ? BrowseFolder("请选择安装到的路径：") : std::nullopt;
    // A bare drive gets the product folder added: "E:\" becomes "E:\Kanvio\", whereas "E:\Apps\"
    // is kept as it is.
    if (chosen) edtFileDir->SetText(PathForChosenFolder(*chosen));
}

void TForm1::pnl4Click() {
    // Before the default folder was chosen there is nothing to restore (it would give "\").
    if (DefaultInstallDir.empty()) return;
    edtFileDir->SetText(AddTrailingBackslash(DefaultInstallDir));
}

void TForm1::lblNextClick() { nbMain->SetActivePage(kPageSetDir); }

void TForm1::pnl5Click() { nbMain->SetActivePage(kPageWelcome); }

void TForm1::btnInstClick() {
    // The run itself refuses an empty path box (the folder would be the bare "\").
    if (RunInstall) {
        RunInstall();
        return;
    }
    // The form is passed twice because it fills two roles for the run. Run executes inside this
    // click handler, so FLTK's main loop stands still meanwhile; ShowStatus, SetProgress and
    // ProcessMessages therefore pump events themselves.
    InstallRun(Context, *this, *this).Run();
}

void TForm1::btnInst2Click() {
    // The status line and the progress bar are on the welcome page, so it has to be in front
    // before the run begins.
    nbMain->SetActivePage(kPageWelcome);
    btnInstClick();
}

void TForm1::LabelCancelClick() {
    if (installer::ShowConfirmYesNoMsg("是否取消安装？")) FormClose();
}

void TForm1::lblCancelClick() {
    if (installer::ShowConfirmYesNoMsg("是否取消安装！")) FormClose();
}

void TForm1::imgCloseRedClick() { lblCancelClick(); }

void TForm1::rzpnlTopMouseMove() {
    rzpnlCloseRed->hide();
    rzpnlCloseRed2->hide();
}

void TForm1::imgCloseWhileMouseMove() { rzpnlCloseRed->show(); }

void TForm1::imgCloseRedMouseDown() { rzpnlCloseRed2->show(); }

void TForm1::imgCloseRedMouseUp() { rzpnlCloseRed2->hide(); }

void TForm1::ShowStatus(const std::string& text) {
    pnlInfo->SetCaption(text);
    // Draws the new text at once; the check after it also delivers waiting clicks and timers, so
    // other handlers of this form can run in the middle of an install step.
    Fl::flush();
    Fl::check();
}

void TForm1::SetProgress(double percent) {
    AdvSmoothProgressBar1->SetPosition(percent);
    Fl::flush();
    Fl::check();
}

void TForm1::ShowProgressBar() { AdvSmoothProgressBar1->show(); }

void TForm1::HideProgressBar() { AdvSmoothProgressBar1->hide(); }

void TForm1::ShowSetDirPage() { nbMain->SetActivePage(kPageSetDir); }

void TForm1::SetInstallFolder(const std::string& folder) { edtFileDir->SetText(folder); }

void TForm1::HideInstallLinks() {
    btnInst->hide();
    lblNext->hide();
    redraw();
}

void TForm1::ShowProgressPageOnly() {
    nbMain->SetActivePage(kPageWelcome);
    // The element type is spelled out because the pointers have different classes and the compiler
    // could not deduce a common one. The cancel link and the close pictures go too, leaving the
    // status and progress display.
    for (Fl_Widget* w : std::initializer_list<Fl_Widget*>{shp1, btnInst, lblNext, LabelCancel, rzpnlCloseWhile,
                                                          rzpnlCloseRed, rzpnlCloseRed2})
        w->hide();
    redraw();
}

// Takes the forward link from each page: lblNext on the welcome page and btnInst2 on the folder
// page. btnInst is left as it is.
void TForm1::HideForwardLinks() {
    lblNext->hide();
    btnInst2->hide();
    redraw();
}

// Without a hook, hiding the windows one after another ends the program's loop, since Fl::run()
// returns when no window is shown. Each hide() removes the window from FLTK's list, so
// first_window() moves on to the next.
void TForm1::Terminate() {
    if (TerminateApplication) {
        TerminateApplication();
        return;
    }
    while (Fl_Window* w = Fl::first_window()) w->hide();
}

// A run's error ends with the line that names its log: a message that needs more lines than the
// box holds grows the box rather than losing that line.
void TForm1::ShowErrMsg(const std::string& message) { installer::ShowErrMsgWhole(message); }

bool TForm1::ShowConfirmMsg(const std::string& message) { return installer::ShowConfirmMsg(message); }

bool TForm1::ShowConfirmYesNoMsg(const std::string& message) { return installer::ShowConfirmYesNoMsg(message); }

void TForm1::ProcessMessages() { Fl::check(); }

}  // namespace installer
