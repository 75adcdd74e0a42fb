// The installer's main window under the display: start-up, pages, the cancel questions, the
// close picture, dragging, the path box and the status line. Dialogs are answered through the
// modal-shown hook by events injected into their buttons.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Tree.H>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui_events.h"
#include "installer/install_context.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/resource_section.h"
#include "shell/application.h"
#include "shell/base_form.h"
#include "shell/folder_chooser.h"
#include "shell/install_location.h"
#include "shell/main_form.h"
#include "shell/message_forms.h"
#include "support/temp_machine.h"

namespace {

using installer::TForm1;
using testing_support::TempMachine;

constexpr unsigned long long kGig = 1ull << 30;

// The resource section this test program carries (the installer's version block), as a file of
// its own: each test reads its build settings from its own copy.
std::string OwnResourceSection() {
    // On Linux /proc/self/exe opens the running program itself, whatever its path. The section is
    // found from the end of the file: a trailer of fixed size holds where it starts and how long
    // it is.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is unsigned, so for a file shorter than the trailer the subtraction on the next
    // line would wrap round to a huge offset. The empty result is what SetUp asserts against.
    if (bytes.size() < win::res::kTrailerSize) return "";
    const char* trailer = bytes.data() + bytes.size() - win::res::kTrailerSize;
    // The magic follows two 8-byte numbers, hence byte 16. Both sides are built with an explicit
    // length of 8, so a zero byte within them would still be compared.
    if (std::string(trailer + 16, 8) != std::string(win::res::kTrailerMagic, 8)) return "";
    std::uint64_t offset = 0, size = 0;
    // Copied with memcpy because the trailer can start at any address in the buffer, where reading
    // a 64-bit number through a cast pointer is undefined when misaligned. The bytes are taken in
    // the order of the machine running the test.
    std::memcpy(&offset, trailer, 8);
    std::memcpy(&size, trailer + 8, 8);
    // The offset counts from the start of the whole file. substr cuts a size that runs past the
    // end and throws std::out_of_range for an offset beyond it.
    return bytes.substr(offset, size);
}

// Gives each test its own temporary machine and a form that is built but not yet shown, so a test
// can still add drives, registry values or another file name before ShowReady. What the form does
// outward ends up in members: exit codes, closed connections and the text of each message dialog.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // These are globals of the process and outlive a test. Without clearing them, a value read
        // by one test could satisfy or break the checks of the next, such as the one that
        // DbServiceName stays empty after a failed read.
        installer::ShortCompanyName.clear();
        installer::DefaultInstallDir.clear();
        installer::DbServiceName.clear();
        installer::SetApplicationTitle("");  // FormShow gives the title
        std::string section = OwnResourceSection();
        ASSERT_FALSE(section.empty()) << "the test program carries no version block";
        // The bare section stands in for the installer's program file; OwnFileName below points
        // the form at it, so the path has to be the same in both places.
        machine.WriteFile("C:\\Inst\\Brennic.exe", section);
        form = std::make_unique<TForm1>();
        form->OwnFileName = "C:\\Inst\\Brennic.exe";
        // Exits are recorded instead of carried out, since a real one would end the test program.
        // The list shows both the code and how often an exit was asked for.
        form->ExitProcess = [this](int code) { exitCodes.push_back(code); };
        form->CloseConnections = [this] { ++disconnects; };
        // Any dialog not answered by a test is a failure; close it so the test goes on.
        installer::SetModalShownHook([this](Fl_Double_Window& w) {
            if (auto* d = dynamic_cast<installer::TfrmMessage*>(&w)) {
                // The text is noted before the dialog is answered, so questions holds the messages
                // in the order they appeared, error messages included.
                questions.push_back(d->lblMsg->Caption());
                gui::Settle(*d);
                // Yes presses btnOK. No presses btnCancel where there is one; the error dialog has
                // none, its btnCancel is null, and so it is closed with btnOK under either answer.
                if (answer == Reply::Yes) gui::Click(*d, *d->btnOK);
                else if (d->btnCancel) gui::Click(*d, *d->btnCancel);
                else gui::Click(*d, *d->btnOK);
            } else {
                w.hide();
            }
        });
    }

    void TearDown() override {
        // The hook captures the fixture, so it is taken away first. The form goes next, and
        // Fl::check then lets FLTK finish pending work, such as deferred deletions, before the
        // next test starts.
        installer::SetModalShownHook(nullptr);
        form.reset();
        Fl::check();
    }

    // Returns with the start-up timer still armed. Tests that need the default folder or the links
    // call imerMake1Timer themselves afterwards.
    void ShowReady() {
        form->Show();
        gui::Settle(*form);
    }

    void AddDrive(char letter, win::UINT type, unsigned long long freeBytes) {
        win::machine::Drive d;
        d.letter = letter;
        d.type = type;
        // The host folder takes the lower-case letter: 'D' gives "drive_d".
        d.hostPath = std::string("drive_") + static_cast<char>(std::tolower(letter));
        d.freeBytes = freeBytes;
        ASSERT_TRUE(win::machine::SetDrive(d));
    }

    enum class Reply { Yes, No };
    gui::IgnoreRealPointer ignorePointer;
    TempMachine machine;
    // The form's callbacks write to members declared after it, which are destroyed before it.
    // TearDown therefore resets the form explicitly rather than leaving it to the destructor.
    std::unique_ptr<TForm1> form;
    std::vector<int> exitCodes;
    int disconnects = 0;
    std::vector<std::string> questions;
    // With No as the default, a question the test did not expect leaves the window open and the
    // exit list empty.
    Reply answer = Reply::No;
};

TEST_F(MainWindow, StartUpReadsTheBuildSettingsAndLeavesNoInstIni) {
    ShowReady();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(installer::ApplicationTitle(), "离线安装程序");  // no ShortCompanyName in the block
    EXPECT_EQ(form->lblVer->Caption(), "版本：6.4.9.42907");
    // The build number is the last of the version's four parts: 42907 out of 6.4.9.42907.
    EXPECT_EQ(form->Context.FBuildVersion, "42907");
    EXPECT_EQ(form->Context.FFileVersion, "6.4.9.42907");
    EXPECT_EQ(form->Context.FPackName, "VelmoraKanvio");
    EXPECT_EQ(form->Context.FAppName, "Kanvio");
    EXPECT_EQ(installer::DbServiceName, "Kanvio");
    // C:\Inst is the folder of OwnFileName, and no ini file may remain there once the window is
    // up.
    EXPECT_FALSE(win::FileExists("C:\\Inst\\inst.ini"));

    EXPECT_EQ(form->w(), 549);
    EXPECT_EQ(form->h(), 354);
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, 0);
    // Centred on the first screen with whole-number division: on a screen of 1024 by 768 the
    // window stands at (475 / 2, 414 / 2) = (237, 207).
    EXPECT_EQ(form->x(), (sw - 549) / 2);
    EXPECT_EQ(form->y(), (sh - 354) / 2);
    EXPECT_EQ(form->nbMain->ActivePage(), "Welcome");
    EXPECT_TRUE(form->rzpnlTop->visible());
    EXPECT_TRUE(form->imgLogo->visible());
    EXPECT_FALSE(form->AdvSmoothProgressBar1->visible());
    EXPECT_TRUE(form->TimerEnabled());
    EXPECT_EQ(form->btnInst->FontColor(), installer::kThemeColor);
    EXPECT_EQ(form->pnl5->HoverColor(), installer::kThemeColor);
    EXPECT_EQ(gui::PixelAt(*form, 300, 10), gui::RgbOf(installer::kThemeColor));
}

TEST_F(MainWindow, BuildSettingsThatCannotBeWrittenShowTheReadError) {
    // Nothing creates the folder C:\Missing, so the settings cannot be read by way of it. The name
    // must be changed before the form is shown, as the reading happens during start-up.
    form->OwnFileName = "C:\\Missing\\Brennic.exe";
    ShowReady();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "读取文件信息失败，请重新下载安装！");
    EXPECT_EQ(form->Context.FAppName, "");
    EXPECT_EQ(installer::DbServiceName, "");
    // The failure is reported but does not stop the start-up: the window is up and its timer
    // armed, only the names stay empty.
    EXPECT_TRUE(form->shown());
    EXPECT_TRUE(form->TimerEnabled());
}

TEST_F(MainWindow, InstallLinksWaitForTheDefaultFolder) {
    AddDrive('D', win::DRIVE_FIXED, 3 * kGig);
    ShowReady();
    for (Fl_Widget* held : std::initializer_list<Fl_Widget*>{form->btnInst, form->lblNext, form->shp1, form->LabelCancel})
        EXPECT_FALSE(held->visible());
    EXPECT_EQ(form->edtFileDir->Text(), "");

    // Called directly, so the test does not wait for the clock. The handler switches its own timer
    // off, so the timer does not fire again.
    form->imerMake1Timer();
    EXPECT_FALSE(form->TimerEnabled());
    // The drive is kept as a lower-case letter although it was added as 'D'. With FAppName
    // "Kanvio" the folder becomes "d:\Kanvio\", in the box and in the context alike.
    EXPECT_EQ(form->Context.FInstallDrive, "d");
    EXPECT_EQ(form->edtFileDir->Text(), "d:\\Kanvio\\");
    EXPECT_EQ(form->Context.InstallDir(), "d:\\Kanvio\\");
    for (Fl_Widget* shown : std::initializer_list<Fl_Widget*>{form->btnInst, form->lblNext, form->shp1, form->LabelCancel})
        EXPECT_TRUE(shown->visible());
}

TEST_F(MainWindow, EarlierInstallationFolderGetsItsBackslashButNotTheDrive) {
    // The optical drive has as much free space as the fixed one in the test above, yet it is
    // passed over because of its type and the choice stays at "c".
    AddDrive('D', win::DRIVE_CDROM, 3 * kGig);
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, installer::kInstDirKey, 0, nullptr, 0, win::KEY_WRITE,
                                   nullptr, &key, nullptr),
              win::ERROR_SUCCESS);
    const char value[] = "E:\\Old\\Kanvio";
    // The size of REG_SZ data includes the closing zero: 13 characters and the zero make 14 bytes,
    // which is what sizeof gives for the array.
    win::RegSetValueExA(key, "rootdir", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value), sizeof value);
    win::RegCloseKey(key);
    ShowReady();
    form->imerMake1Timer();
    // The registry folder fills only the path box. The drive is chosen apart from it, so the two
    // may name different letters, here "c" and E:.
    EXPECT_EQ(form->Context.FInstallDrive, "c");
    EXPECT_EQ(form->edtFileDir->Text(), "E:\\Old\\Kanvio\\");
}

TEST_F(MainWindow, LinksSwitchThePages) {
    ShowReady();
    form->imerMake1Timer();
    gui::Click(*form, *form->lblNext);
    EXPECT_EQ(form->nbMain->ActivePage(), "SetDir");
    // visible_r also asks the parents, so it is true only when the page holding the box is
    // showing; visible alone would not notice a hidden page.
    EXPECT_TRUE(form->edtFileDir->visible_r());
    gui::Click(*form, *form->pnl5);
    EXPECT_EQ(form->nbMain->ActivePage(), "Welcome");
    gui::Click(*form, *form->lblNext);
    // btnInst2 leads back to the first page just as pnl5 does, and neither of them ends the
    // program.
    gui::Click(*form, *form->btnInst2);
    EXPECT_EQ(form->nbMain->ActivePage(), "Welcome");
    EXPECT_TRUE(exitCodes.empty());
}

// One way of cancelling together with the exact question it must raise. The wording is the same in
// each case; only the closing mark differs, so the texts have to be compared whole.
struct CancelCase {
    const char* name;
    bool fromSetDir;
    bool byClosePicture;
    const char* question;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelQuestions : public MainWindow, public ::testing::WithParamInterface<CancelCase> {
protected:
    void Cancel() {
        const CancelCase& c = GetParam();
        if (c.fromSetDir) gui::Click(*form, *form->lblNext);
        if (c.byClosePicture) {
            // The red picture is hidden until the pointer is over the white one, so the move has
            // to come before the click.
            gui::MoveOnto(*form, *form->rzpnlCloseWhile);
            gui::Click(*form, *form->rzpnlCloseRed);
        } else {
            gui::Click(*form, c.fromSetDir ? *form->lblCancel : *form->LabelCancel);
        }
    }
};

TEST_P(CancelQuestions, NoKeepsTheWindowYesClosesAndExitsWithZero) {
    ShowReady();
    form->imerMake1Timer();
    std::string page = GetParam().fromSetDir ? "SetDir" : "Welcome";

    // No and Yes are tried on the same window, which also shows that a refused cancel leaves it
    // able to ask again.
    answer = Reply::No;
    Cancel();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], GetParam().question);
    EXPECT_TRUE(exitCodes.empty());
    EXPECT_TRUE(form->shown());
    EXPECT_EQ(form->nbMain->ActivePage(), page);

    answer = Reply::Yes;
    Cancel();
    EXPECT_EQ(questions.size(), 2u);
    // Exactly one exit and one closing of connections over both rounds, so the round answered No
    // caused neither.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(form->shown());
}

INSTANTIATE_TEST_SUITE_P(
    Each, CancelQuestions,
    ::testing::Values(CancelCase{"WelcomeLink", false, false, "是否取消安装？"},
                      CancelCase{"SetDirLink", true, false, "是否取消安装！"},
                      CancelCase{"ClosePicture", false, true, "是否取消安装！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, WindowManagerCloseExitsWithoutAQuestionButEscapeDoesNothing) {
    ShowReady();
    // do_callback delivers no event of its own, so the globals the callback can inspect are set by
    // hand. FLTK calls a window's callback for Escape as well as for a close request, and the two
    // must be told apart.
    Fl::e_keysym = FL_Escape;
    Fl::e_number = FL_SHORTCUT;
    form->do_callback();
    EXPECT_TRUE(exitCodes.empty());
    Fl::e_number = FL_CLOSE;
    Fl::e_keysym = 0;
    form->do_callback();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(MainWindow, ClosePictureStatesFollowThePointer) {
    ShowReady();
    EXPECT_FALSE(form->rzpnlCloseRed->visible());
    gui::MoveOnto(*form, *form->rzpnlCloseWhile);
    EXPECT_TRUE(form->rzpnlCloseRed->visible());
    // Pressed without a release, to look at the pressed picture before a click is complete.
    gui::Send(*form, FL_PUSH, gui::CentreX(*form->rzpnlCloseRed), gui::CentreY(*form->rzpnlCloseRed));
    EXPECT_TRUE(form->rzpnlCloseRed2->visible());
    gui::Send(*form, FL_RELEASE, 200, 200);  // away from the picture: no question
    EXPECT_FALSE(form->rzpnlCloseRed2->visible());
    EXPECT_TRUE(form->rzpnlCloseRed->visible());
    EXPECT_TRUE(questions.empty());
    // Down into the page keeps the hot look; the top bar takes it away.
    gui::MoveTo(*form, 300, 200);
    EXPECT_TRUE(form->rzpnlCloseRed->visible());
    gui::MoveTo(*form, 300, 30);
    EXPECT_FALSE(form->rzpnlCloseRed->visible());
    EXPECT_FALSE(form->rzpnlCloseRed2->visible());
}

TEST_F(MainWindow, DraggingTheTopBarMovesTheWindow) {
    ShowReady();
    int x0 = form->x(), y0 = form->y();
    gui::Send(*form, FL_PUSH, 300, 40);
    // Only the root coordinates change. The position within the window stays that of the press, as
    // it does when a window follows the pointer.
    Fl::e_x_root += 30;
    Fl::e_y_root -= 20;
    Fl::handle(FL_DRAG, form.get());
    gui::Send(*form, FL_RELEASE, 300, 40);
    EXPECT_EQ(form->x(), x0 + 30);
    EXPECT_EQ(form->y(), y0 - 20);

    // Not by the page below it.
    gui::Send(*form, FL_PUSH, 300, 150);
    Fl::e_x_root += 30;
    Fl::handle(FL_DRAG, form.get());
    gui::Send(*form, FL_RELEASE, 300, 150);
    // Still 30, not 60: the second drag began on the page and had no effect.
    EXPECT_EQ(form->x(), x0 + 30);
}

TEST_F(MainWindow, TheWindowTakesNoInputWhileADialogIsOpen) {
    ShowReady();
    form->imerMake1Timer();
    // Replaces the fixture's hook, so the question is neither recorded nor answered there; this
    // one has to press a button itself.
    installer::SetModalShownHook([this](Fl_Double_Window& w) {
        auto& d = dynamic_cast<installer::TfrmMessage&>(w);
        gui::Settle(d);
        // The timer handler has already shown lblNext, so a click that got through to the form
        // would turn the page to SetDir. While a modal window is open FLTK keeps mouse events from
        // the others.
        gui::Click(*form, *form->lblNext);
        EXPECT_EQ(form->nbMain->ActivePage(), "Welcome");
        gui::Click(d, *d.btnCancel);
    });
    EXPECT_FALSE(form->ShowConfirmYesNoMsg("是否取消安装？"));
}

TEST_F(MainWindow, StatusLineAndProgressBarPaintAtOnce) {
    ShowReady();
    installer::UserInterface& ui = *form;
    ui.ShowStatus("正在解压安装包...");
    EXPECT_EQ(form->pnlInfo->Caption(), "正在解压安装包...");
    // FLTK's redraw only marks a widget as damaged, and the mark goes when it is drawn. Zero here
    // means the text was painted within ShowStatus, without waiting for the event loop.
    EXPECT_EQ(form->pnlInfo->damage(), 0) << "the status line was not repainted at once";
    gui::Snapshot shot(*form);
    // Looks for one dark pixel along the middle row of the label, within its first 100 pixels; a
    // red channel below 200 counts as ink.
    bool ink = false;
    for (int x = form->pnlInfo->x(); x < form->pnlInfo->x() + 100 && !ink; ++x)
        ink = shot.At(x, gui::CentreY(*form->pnlInfo))[0] < 200;
    EXPECT_TRUE(ink);
    ui.ShowStatus("");
    EXPECT_EQ(form->pnlInfo->Caption(), "");

    ui.ShowProgressBar();
    EXPECT_TRUE(form->AdvSmoothProgressBar1->visible());
    // The position is held within 0 to 100 and keeps its fraction, while the text is rounded: 41.6
    // stays 41.6 but reads "42%", 250 becomes 100 and -3 becomes 0.
    struct Case {
        double percent;
        double position;
        const char* text;
    } cases[] = {{41.6, 41.6, "42%"}, {0, 0, "0%"}, {100, 100, "100%"}, {250, 100, "100%"}, {-3, 0, "0%"}};
    for (const Case& c : cases) {
        ui.SetProgress(c.percent);
        EXPECT_DOUBLE_EQ(form->AdvSmoothProgressBar1->Position(), c.position);
        EXPECT_EQ(form->AdvSmoothProgressBar1->ValueText(), c.text);
    }
    ui.SetProgress(50);
    const auto& bar = *form->AdvSmoothProgressBar1;
    EXPECT_EQ(bar.damage(), 0) << "the progress bar was not repainted at once";
    gui::Snapshot bars(*form);
    // At half way, a point 20 pixels from the left end is filled and one 20 pixels from the right
    // end is not. That needs a bar more than 40 pixels wide.
    EXPECT_EQ(bars.At(bar.x() + 20, bar.y() + bar.h() - 3), gui::RgbOf(installer::kThemeColor));
    EXPECT_NE(bars.At(bar.x() + bar.w() - 20, bar.y() + bar.h() - 3), gui::RgbOf(installer::kThemeColor));
}

// A backup of a large folder takes minutes: all along, the bar fills with the bytes read, painted
// at once, under the backup's status text.
TEST_F(MainWindow, TheProgressBarFollowsTheSmartBackup) {
    AddDrive('D', win::DRIVE_FIXED, 3 * kGig);
    ShowReady();
    form->imerMake1Timer();
    ASSERT_EQ(form->Context.InstallDir(), "d:\\Kanvio\\");
    // A fixed start makes the files the same on every run. The multiplication wraps modulo 2^64,
    // as unsigned arithmetic does, and the numbers are taken from the higher bits because the low
    // bits of such a generator repeat quickly.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (const char* name : {"Kanvio.exe", "VelmoraMySQL\\data\\kanvio\\visit.ibd", "VelmoraMySQL\\data\\ibdata1"}) {
        std::string rows;
        // At least 8 MiB per file, 24 MiB for the three. The seed runs on from file to file, so
        // their contents differ.
        while (rows.size() < (8u << 20)) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            rows += "patient " + std::to_string(seed >> 40) + " visit " + std::to_string((seed >> 20) % 1000) + "\n";
        }
        machine.WriteFile(std::string("D:\\Kanvio\\") + name, rows);
    }

    struct Seen {
        double position;
        bool visible;
        bool painted;
        std::string status;
    };
    std::vector<Seen> seen;
    bool halfway = false, halfFilled = false, rightEmpty = false;
    // Runs from within SmartBackup whenever the backup lets FLTK process events. A backup that
    // never did so would leave the list empty and fail the checks on the positions below.
    auto watch = [&] {
        const auto& bar = *form->AdvSmoothProgressBar1;
        seen.push_back({bar.Position(), bar.visible() != 0, bar.damage() == 0, form->pnlInfo->Caption()});
        // Taken once, at the first position seen from 50 upwards. As long as the steps are small
        // this is just past the middle, with the right end still empty.
        if (!halfway && bar.Position() >= 50) {
            // The window as it paints itself at this moment, offscreen.
            halfway = true;
            Fl_Image_Surface surface(form->w(), form->h());
            surface.set_current();
            surface.draw(form.get(), 0, 0);
            std::unique_ptr<Fl_RGB_Image> image(surface.image());
            // Later painting must go to the display again; until this call everything drawn would
            // land in the offscreen surface.
            Fl_Display_Device::display_device()->set_current();
            auto pixel = [&](int x, int y) {
                // A line length of 0 means the rows follow each other without padding, so a row
                // takes width times depth bytes: 549 * 3 = 1647 for the window at three bytes a
                // pixel.
                int line = image->ld() ? image->ld() : image->w() * image->d();
                const uchar* p = reinterpret_cast<const uchar*>(image->data()[0]) + y * line + x * image->d();
                return gui::Rgb{p[0], p[1], p[2]};
            };
            int y = bar.y() + bar.h() - 3;
            halfFilled = pixel(bar.x() + 20, y) == gui::RgbOf(installer::kThemeColor);
            rightEmpty = pixel(bar.x() + bar.w() - 20, y) != gui::RgbOf(installer::kThemeColor);
        }
    };
    using Watch = decltype(watch);
    // FLTK takes a plain function pointer, to which only a lambda without captures converts. The
    // capturing one travels as the untyped argument and is cast back to its own type.
    Fl_Timeout_Handler check = [](void* w) { (*static_cast<Watch*>(w))(); };
    Fl::add_check(check, &watch);
    bool backedUp = installer::PreviousInstallation(form->Context, *form).SmartBackup();
    // Removed with the same function and argument it was added with. The watcher is a local
    // variable, so it must not stay registered after the test returns.
    Fl::remove_check(check, &watch);

    ASSERT_TRUE(backedUp);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(form->Context.FBackupFile.empty());
    EXPECT_TRUE(win::FileExists(form->Context.FBackupFile));
    std::vector<double> positions;
    for (const Seen& s : seen) {
        // Repeats of the same position are dropped, so the count below is of real moves and not of
        // how often the check ran.
        if (s.visible && (positions.empty() || s.position != positions.back())) positions.push_back(s.position);
        // Observations at 0 are left out, as the check may run before the bar and the status text
        // are up.
        if (s.position > 0) {
            EXPECT_TRUE(s.visible);
            EXPECT_TRUE(s.painted) << "the bar at " << s.position << " % was not repainted at once";
            EXPECT_EQ(s.status, "正在进行智能备份..");
        }
    }
    // Twenty positions over 24 MiB mean a step of about 1.2 MiB at most on average; a bar that
    // moved once per file would show only a handful.
    EXPECT_GE(positions.size(), 20u) << "the bar did not move step by step";
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(halfway && halfFilled && rightEmpty) << "the half-way bar was not painted half filled";
}

TEST_F(MainWindow, BrowsingToADriveRootAddsTheProductFolderAndToAFolderTakesIt) {
    AddDrive('D', win::DRIVE_FIXED, 3 * kGig);
    ASSERT_TRUE(win::ForceDirectories("D:\\Apps"));
    ShowReady();
    form->imerMake1Timer();
    gui::Click(*form, *form->lblNext);

    // The hook holds this by reference and reads it when the chooser opens, so one hook serves all
    // rounds as long as the value is set before the click.
    std::string pick;  // the folder to click in the chooser, "" to cancel
    installer::SetModalShownHook([&](Fl_Double_Window& w) {
        auto& chooser = dynamic_cast<installer::FolderChooser&>(w);
        gui::Settle(chooser);
        if (pick.empty()) {
            gui::Click(chooser, *chooser.btnCancel);
            return;
        }
        Fl_Tree_Item* item = chooser.ItemFor(pick);
        ASSERT_NE(item, nullptr) << pick;
        // FLTK works out where an item's label lies while drawing the tree, so the tree is drawn
        // again before the label's coordinates are used.
        chooser.tree->redraw();
        gui::Settle(chooser);
        gui::MoveTo(chooser, item->label_x() + 4, item->label_y() + item->label_h() / 2);
        gui::Send(chooser, FL_PUSH, item->label_x() + 4, item->label_y() + item->label_h() / 2);
        gui::Send(chooser, FL_RELEASE, item->label_x() + 4, item->label_y() + item->label_h() / 2);
        ASSERT_EQ(chooser.SelectedFolder(), pick);
        ASSERT_TRUE(chooser.btnOK->active());
        gui::Click(chooser, *chooser.btnOK);
    });

    // The rounds build on each other and their order matters: the last one cancels and expects the
    // folder the second one left. A drive root gains the product folder, any other folder just its
    // backslash.
    struct Case {
        const char* pick;
        const char* path;
    } cases[] = {{"D:\\", "D:\\Kanvio\\"}, {"D:\\Apps", "D:\\Apps\\"}, {"", "D:\\Apps\\"}};
    for (const Case& c : cases) {
        pick = c.pick;
        gui::Click(*form, *form->btn1);
        EXPECT_EQ(form->edtFileDir->Text(), c.path) << c.pick;
    }
    // The restore link brings the default back.
    gui::Click(*form, *form->pnl4);
    // The lower-case drive shows that this is the folder worked out by the timer handler, not the
    // "D:" that came from the chooser.
    EXPECT_EQ(form->edtFileDir->Text(), "d:\\Kanvio\\");
}

}  // namespace
