// The message dialogs, shown for real under the display and answered by events injected into
// their widgets from the modal-shown hook.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <functional>
#include <string>

#include "startup/code_page_check.h"
#include "dbupgrade/db_upgrade.h"
#include "gui_events.h"
#include "installer/install_context.h"
#include "pipeline/previous_installation.h"
#include "pipeline/rollback.h"
#include "shell/application.h"
#include "shell/colors.h"
#include "shell/fonts.h"
#include "shell/message_dialogs.h"
#include "shell/message_forms.h"

namespace {

using installer::TfrmMessage;

// Lets a test answer a dialog that blocks its caller. AnswerWith installs a hook, the test then
// calls one of the Show functions, the hook runs while the dialog is open and has to close it, and
// only then does the call return with its result. What the dialog displayed is kept in the
// members, to be checked afterwards.
class MessageDialogs : public ::testing::Test {
protected:
    gui::IgnoreRealPointer ignorePointer;

    // The title belongs to the whole process, so it is set anew for each test instead of relying
    // on what an earlier one left.
    void SetUp() override { installer::SetApplicationTitle("离线安装程序"); }
    void TearDown() override {
        // The hook may hold references to local variables of a test that has ended, so it must not
        // outlive it.
        installer::SetModalShownHook(nullptr);
        Fl::check();  // lets the dialogs handed to deferred destruction go
    }

    // Runs `answer` on the dialog once it shows; records what it showed.
    void AnswerWith(std::function<void(TfrmMessage&)> answer) {
        // The answer is captured by value because the hook runs after AnswerWith has returned and
        // its parameter is gone.
        installer::SetModalShownHook([this, answer](Fl_Double_Window& window) {
            auto* dialog = dynamic_cast<TfrmMessage*>(&window);
            ASSERT_NE(dialog, nullptr);
            // Expectations inside the hook are silently skipped if no dialog appears; checking
            // this count is how a test notices. It keeps adding up over several dialogs in one
            // test.
            ++shown;
            // Read before the answer runs, while the dialog is certain to exist; after the answer
            // it may already be on its way to destruction.
            title = dialog->lblTitle->Caption();
            message = dialog->lblMsg->Caption();
            gui::Settle(*dialog);
            answer(*dialog);
        });
    }

    int shown = 0;
    std::string title, message;
};

enum class Answer { Yes, No, ClosePicture, WindowManagerClose };

// yesNoLayout selects which of the two question functions is called; expected is the value that
// function must return.
struct AnswerCase {
    const char* name;
    bool yesNoLayout;
    Answer answer;
    bool expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConfirmationAnswers : public MessageDialogs, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConfirmationAnswers, TrueOnlyForYes) {
    const AnswerCase& c = GetParam();
    // Capturing by reference is enough here: the hook runs inside the Show call below, while the
    // case is still in scope.
    AnswerWith([&](TfrmMessage& d) {
        switch (c.answer) {
            // btnOK is the affirmative button in both layouts, whatever its caption.
            case Answer::Yes: gui::Click(d, *d.btnOK); break;
            case Answer::No: gui::Click(d, *d.btnCancel); break;
            case Answer::ClosePicture:
                gui::MoveOnto(d, *d.rzpnlCloseWhile);  // the hot picture comes up under the pointer
                gui::Click(d, *d.rzpnlCloseRed);
                break;
            // This is the callback FLTK invokes when the window manager asks for a window to be
            // closed.
            case Answer::WindowManagerClose: d.do_callback(); break;
        }
    });
    bool result = c.yesNoLayout ? installer::ShowConfirmYesNoMsg("是否取消安装？")
                                : installer::ShowConfirmMsg("是否取消安装？");
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, "离线安装程序");
    EXPECT_EQ(message, "是否取消安装？");
}

// Four answers for each of two layouts. Closing the dialog in either way counts as No, so only the
// two Yes cases expect true.
INSTANTIATE_TEST_SUITE_P(
    Both, ConfirmationAnswers,
    ::testing::Values(AnswerCase{"ConfirmYes", false, Answer::Yes, true},
                      AnswerCase{"ConfirmNo", false, Answer::No, false},
                      AnswerCase{"ConfirmClosePicture", false, Answer::ClosePicture, false},
                      AnswerCase{"ConfirmWindowManagerClose", false, Answer::WindowManagerClose, false},
                      AnswerCase{"YesNoYes", true, Answer::Yes, true},
                      AnswerCase{"YesNoNo", true, Answer::No, false},
                      AnswerCase{"YesNoClosePicture", true, Answer::ClosePicture, false},
                      AnswerCase{"YesNoWindowManagerClose", true, Answer::WindowManagerClose, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageDialogs, ErrorDialogReturnsWhenClosedAndAnEmptyMessageStillAsks) {
    AnswerWith([](TfrmMessage& d) {
        // The error dialog has nothing to choose, so the pointer is null, and code that handles
        // the dialogs in general must test it before use.
        EXPECT_EQ(d.btnCancel, nullptr);
        gui::Click(d, *d.btnOK);
    });
    installer::ShowErrMsg("读取文件信息失败，请重新下载安装！");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(message, "读取文件信息失败，请重新下载安装！");

    // Replaces the first hook. The message recorded before was not empty, so finding it empty
    // below proves that a second dialog really opened.
    AnswerWith([](TfrmMessage& d) { gui::Click(d, *d.btnOK); });
    EXPECT_TRUE(installer::ShowConfirmMsg(""));
    EXPECT_EQ(message, "");
}

TEST_F(MessageDialogs, LayoutsOfTheThreeDialogs) {
    // Each row is one dialog's geometry in pixels; a cancelX of -1 marks the dialog without a
    // Cancel button. In the other two the buttons are 12 pixels apart: 97 + 76 = 173 and 185 - 173
    // = 12, and likewise 94 + 76 = 170 and 182 - 170 = 12.
    struct Layout {
        std::function<TfrmMessage*()> make;
        int w, h, iconX, iconY, iconSize, msgX, msgW, sepX, sepW, okX, cancelX;
    } layouts[] = {
        {[] { return new installer::TfrmErrMsg; }, 368, 211, 47, 68, 35, 88, 233, 8, 351, 145, -1},
        {[] { return new installer::TfrmConfirmMsg; }, 354, 223, 31, 68, 32, 64, 265, 9, 340, 97, 185},
        {[] { return new installer::TfrmConfirmYesNoMsg; }, 357, 219, 31, 68, 32, 64, 265, 9, 340, 94, 182},
    };
    for (const Layout& l : layouts) {
        // The dialogs are only built, never shown, so no hook is needed and the unique_ptr deletes
        // each at the end of its round.
        std::unique_ptr<TfrmMessage> d(l.make());
        EXPECT_EQ(d->w(), l.w);
        EXPECT_EQ(d->h(), l.h);
        EXPECT_EQ(d->img1->x(), l.iconX);
        EXPECT_EQ(d->img1->y(), l.iconY);
        EXPECT_EQ(d->img1->w(), l.iconSize);
        EXPECT_EQ(d->lblMsg->x(), l.msgX);
        EXPECT_EQ(d->lblMsg->y(), 80);
        EXPECT_EQ(d->lblMsg->w(), l.msgW);
        EXPECT_EQ(d->lblMsg->h(), 73);
        EXPECT_EQ(d->shp2->x(), l.sepX);
        EXPECT_EQ(d->shp2->y(), 168);
        EXPECT_EQ(d->shp2->w(), l.sepW);
        EXPECT_EQ(d->btnOK->x(), l.okX);
        EXPECT_EQ(d->btnOK->y(), 176);
        EXPECT_EQ(d->btnOK->w(), 76);
        EXPECT_EQ(d->btnOK->h(), 27);
        if (l.cancelX >= 0) {
            EXPECT_EQ(d->btnCancel->x(), l.cancelX);
        }
        // Title bar inside the border; close images at the width less 43 within it.
        EXPECT_EQ(d->rzpnlTop->x(), 1);
        EXPECT_EQ(d->rzpnlTop->y(), 1);
        // One pixel of border on either side: a dialog 368 wide has a title bar of 366.
        EXPECT_EQ(d->rzpnlTop->w(), l.w - 2);
        EXPECT_EQ(d->rzpnlTop->h(), 30);
        // Widget positions count from the window, so the bar's own position is taken off. In the
        // dialog 368 wide the white and the hot picture stand at 325 and the pressed one at 326.
        EXPECT_EQ(d->rzpnlCloseWhile->x() - d->rzpnlTop->x(), l.w - 43);
        EXPECT_EQ(d->rzpnlCloseRed->x() - d->rzpnlTop->x(), l.w - 43);
        EXPECT_EQ(d->rzpnlCloseRed2->x() - d->rzpnlTop->x(), l.w - 42);
        EXPECT_EQ(d->rzpnlCloseRed->y(), d->rzpnlCloseWhile->y() + 1);
        EXPECT_EQ(d->lblTitle->x() - d->rzpnlTop->x(), 8);
        EXPECT_EQ(d->lblTitle->y() - d->rzpnlTop->y(), 6);
    }
}

TEST_F(MessageDialogs, LongMessageWrapsBetweenChineseCharactersAndIsCutAtTheBottomOfTheBox) {
    // The first line break ends the heading and the second makes an empty line, so the long text
    // begins at lines[2].
    std::string longMessage = "数据库升级失败。\r\n\r\n";
    // Twelve times 26 characters make 312. At about 13 pixels each a line of 265 holds some 20,
    // which gives around 16 lines, far more than a box 73 pixels high can show.
    for (int i = 0; i < 12; ++i) longMessage += "请检查磁盘空间与数据库服务的状态后重新运行安装程序。";
    AnswerWith([](TfrmMessage& d) {
        installer::TextLabel& box = *d.lblMsg;
        std::vector<std::string> lines = box.Lines();
        // The cut can only be judged if there is more text than room, so the rest is pointless
        // without this.
        ASSERT_GT(static_cast<int>(lines.size()), box.VisibleLineCount());
        EXPECT_EQ(lines[1], "");  // the empty line stays
        // Chinese text fills each wrapped line to the box's width, with no spaces to break at.
        fl_font(installer::kTextFont, 13);
        // A full line can lack at most about one character. Two are allowed for, so in a box of
        // 265 the line must be wider than 239. Wrapping only at spaces would fail this.
        EXPECT_GT(fl_width(lines[2].c_str()), box.w() - 2 * 13);
        for (const std::string& line : lines) EXPECT_LE(fl_width(line.c_str()), box.w());
        // A line that fits only in part counts as visible, so the lines reach the bottom edge or
        // pass it. With lines of 17 pixels, for example, a height of 73 would take 5 lines, 85
        // pixels, the last of them cut.
        EXPECT_GE(box.VisibleLineCount() * box.LineHeight(), box.h());

        // Text is drawn inside the box, nothing below it down to the separator.
        gui::Snapshot shot(d);
        // Searches the middle row of the first line for a dark pixel; without it, a box that drew
        // nothing at all would pass the check for white below.
        bool inkInBox = false;
        for (int x = box.x(); x < box.x() + box.w() && !inkInBox; ++x)
            inkInBox = shot.At(x, box.y() + box.LineHeight() / 2)[0] < 128;
        EXPECT_TRUE(inkInBox);
        // The box ends at 80 + 73 = 153 and the separator lies at 168, so 15 rows must be pure
        // white. Text not clipped to the box would leave ink there.
        for (int y = box.y() + box.h(); y < d.shp2->y(); ++y)
            for (int x = box.x(); x < box.x() + box.w(); ++x)
                ASSERT_EQ(shot.At(x, y), (gui::Rgb{255, 255, 255})) << x << "," << y;
        gui::Click(d, *d.btnOK);
    });
    EXPECT_TRUE(installer::ShowConfirmMsg(longMessage));
}

// The code-page refusal (Chinese and English) in the error dialog made as tall as it needs:
// every line lies inside the box, the box above the separator, the button below it and inside
// the dialog; a message of the run keeps the dialog's size.
TEST_F(MessageDialogs, WholeErrorDialogGrowsUntilEveryLineShows) {
    int shortHeight = 0;
    AnswerWith([&](TfrmMessage& d) {
        shortHeight = d.h();
        gui::Click(d, *d.btnOK);
    });
    installer::ShowErrMsgWhole("解压安装程序失败");
    EXPECT_EQ(shortHeight, 211);

    AnswerWith([&](TfrmMessage& d) {
        const installer::TextLabel& box = *d.lblMsg;
        const int lines = static_cast<int>(box.Lines().size());
        EXPECT_GT(lines * box.LineHeight(), 73);  // more than the box of the run's errors holds
        EXPECT_EQ(box.VisibleLineCount(), lines);
        EXPECT_LE(box.y() + box.h(), d.shp2->y());
        EXPECT_GT(d.btnOK->y(), d.shp2->y());
        EXPECT_LE(d.btnOK->y() + d.btnOK->h(), d.h());
        EXPECT_EQ(d.h() - d.btnOK->y(), 211 - 176);  // the button keeps its distance to the bottom
        EXPECT_EQ(d.rzpnlMain->h(), d.h());
        gui::Snapshot shot(d);
        if (const char* dir = std::getenv("KANVIO_SCREENSHOT_DIR")) shot.SavePpm(std::string(dir) + "/WrongCodePage.ppm");
        const int top = box.y() + (lines - 1) * box.LineHeight();
        int ink = 0;
        for (int y = top; y < top + box.LineHeight(); ++y)
            for (int x = box.x(); x < box.x() + box.w(); ++x) ink += shot.At(x, y)[0] < 128 ? 1 : 0;
        EXPECT_GT(ink, 0) << "the last line is not drawn";
        gui::Click(d, *d.btnOK);
    });
    installer::ShowErrMsgWhole(installer::WrongCodePageMessage(1252));
    EXPECT_EQ(shown, 2);
}

// ErrOfTheRun: the error dialog as the window shows a run's error, which ends with the line that
// names the run's log (made as tall as it needs).
enum class Dialog { Err, ErrOfTheRun, Confirm, ConfirmYesNo };

const std::string kLogLine = "\r\n日志：C:\\ProgramData\\Velmora\\Kanvio\\Logs\\2027-01-04 21.30.15-2 install.log";

// The text is a std::string rather than a pointer because one of the cases is put together at run
// time.
struct ShownMessage {
    const char* name;
    Dialog dialog;
    std::string text;  // GBK, as the installer passes it
};

void PrintTo(const ShownMessage& m, std::ostream* os) { *os << m.name; }

class EveryMessageFits : public MessageDialogs, public ::testing::WithParamInterface<ShownMessage> {};

// Each message the installer shows, in the dialog that shows it, is drawn whole: its last line
// with ink lies inside the message box, nothing is cut at the bottom. Set
// KANVIO_SCREENSHOT_DIR to keep a picture of each dialog.
TEST_P(EveryMessageFits, InItsDialog) {
    const ShownMessage& m = GetParam();
    AnswerWith([&](TfrmMessage& d) {
        const installer::TextLabel& box = *d.lblMsg;
        std::vector<std::string> lines = box.Lines();
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        ASSERT_FALSE(lines.empty());
        const int lineHeight = box.LineHeight();
        const int used = static_cast<int>(lines.size()) * lineHeight;
        EXPECT_LE(used, box.h()) << lines.size() << " lines of " << lineHeight << " px";

        gui::Snapshot shot(d);
        if (const char* dir = std::getenv("KANVIO_SCREENSHOT_DIR"))
            shot.SavePpm(std::string(dir) + "/" + m.name + ".ppm");
        // The last line is on the screen: ink in its band, inside the box.
        const int top = box.y() + used - lineHeight;
        int ink = 0;
        for (int y = top; y < std::min(top + lineHeight, box.y() + box.h()); ++y)
            for (int x = box.x(); x < box.x() + box.w(); ++x) ink += shot.At(x, y)[0] < 128 ? 1 : 0;
        EXPECT_GT(ink, 0) << "the last line \"" << lines.back() << "\" is not drawn";
        gui::Click(d, *d.btnOK);
    });
    switch (m.dialog) {
        case Dialog::Err: installer::ShowErrMsg(m.text); break;
        case Dialog::ErrOfTheRun: installer::ShowErrMsgWhole(m.text); break;
        case Dialog::Confirm: installer::ShowConfirmMsg(m.text); break;
        case Dialog::ConfirmYesNo: installer::ShowConfirmYesNoMsg(m.text); break;
    }
    EXPECT_EQ(shown, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Installer, EveryMessageFits,
    ::testing::Values(
        ShownMessage{"BuildSettingsUnreadable", Dialog::Err, "读取文件信息失败，请重新下载安装！"},
        ShownMessage{"PackageMissing", Dialog::Err, "安装包文件损坏，请重新下载安装！"},
        ShownMessage{"ExtractionFailed", Dialog::Err, "解压安装程序失败"},
        ShownMessage{"ConnectionFailed", Dialog::Err, "连接数据库失败！更新数据库失败！"},
        ShownMessage{"UpgradeFailed", Dialog::Err, "更新数据库脚本失败！"},
        ShownMessage{"UnknownError", Dialog::Err, "安装过程中出现未知错误"},
        ShownMessage{"RollbackFailed", Dialog::Err, "程序安装失败"},
        ShownMessage{"BackupFailed", Dialog::Err,
                     "进行智能备份失败！ 错误：\r\ncannot create the archive "
                     "D:\\VelmoraBack\\Kanvio_42907_20240315_093012.zip: No space left on device\r\n"},
        ShownMessage{"QueryFailed", Dialog::Err,
                     "[GetData]SQL语句错误：\r\nTable 'Kanvio.sys_updatescript' doesn't exist\r\n" +
                         std::string(dbupgrade::kUpgradeLevelSql)},
        ShownMessage{"UpgradeFailedWithItsLog", Dialog::ErrOfTheRun, "更新数据库脚本失败！" + kLogLine},
        ShownMessage{"QueryFailedWithItsLog", Dialog::ErrOfTheRun,
                     "[GetData]SQL语句错误：\r\nTable 'Kanvio.sys_updatescript' doesn't exist\r\n" +
                         std::string(dbupgrade::kUpgradeLevelSql) + kLogLine},
        ShownMessage{"ContinueInstall", Dialog::Confirm, installer::kContinueInstallQuestion},
        ShownMessage{"FreshInstallWarning", Dialog::Confirm, installer::kFreshInstallWarning},
        ShownMessage{"UpgradeQuestion", Dialog::ConfirmYesNo, installer::kUpgradeQuestion},
        ShownMessage{"RollbackQuestion", Dialog::ConfirmYesNo, installer::kRollbackQuestion},
        ShownMessage{"CancelQuestion", Dialog::ConfirmYesNo, "是否取消安装？"},
        ShownMessage{"CancelQuestionOnSetDirPage", Dialog::ConfirmYesNo, "是否取消安装！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageDialogs, ClosePictureStatesFollowThePointer) {
    AnswerWith([](TfrmMessage& d) {
        // Before the pointer arrives only the plain picture shows; the hot and the pressed one are
        // separate widgets that are switched on and off.
        EXPECT_TRUE(d.rzpnlCloseWhile->visible());
        EXPECT_FALSE(d.rzpnlCloseRed->visible());

        gui::MoveOnto(d, *d.rzpnlCloseWhile);
        EXPECT_TRUE(d.rzpnlCloseRed->visible());

        // A press alone, so that the pressed picture can be seen before the release decides
        // whether the dialog closes.
        gui::Send(d, FL_PUSH, gui::CentreX(*d.rzpnlCloseRed), gui::CentreY(*d.rzpnlCloseRed));
        EXPECT_TRUE(d.rzpnlCloseRed2->visible());
        // Released away from the picture: the pressed look goes, the dialog stays.
        gui::Send(d, FL_RELEASE, 100, 120);
        EXPECT_FALSE(d.rzpnlCloseRed2->visible());
        EXPECT_TRUE(d.shown());

        // Down into the body: the hot look stays until the pointer crosses the title bar.
        gui::MoveTo(d, 100, 120);
        EXPECT_TRUE(d.rzpnlCloseRed->visible());
        gui::MoveTo(d, 150, 15);
        EXPECT_FALSE(d.rzpnlCloseRed->visible());
        EXPECT_FALSE(d.rzpnlCloseRed2->visible());
        gui::Click(d, *d.btnCancel);
    });
    EXPECT_FALSE(installer::ShowConfirmYesNoMsg("是否取消安装！"));
}

TEST_F(MessageDialogs, ButtonColoursFollowTheirState) {
    using installer::AppearanceFor;
    using installer::ButtonState;
    const unsigned t = installer::kThemeColor, h = installer::kHighlightColor;
    // Hot runs from the highlight to the theme colour in both halves, while Down is the highlight
    // throughout. Disabled differs from Down in its border alone, which is silver.
    struct Case {
        ButtonState state;
        installer::ButtonAppearance expected;
    } cases[] = {
        {ButtonState::Normal, {t, t, t, t, t}},
        {ButtonState::Hot, {h, h, t, h, t}},
        {ButtonState::Down, {h, h, h, h, h}},
        {ButtonState::Checked, {t, h, h, h, h}},
        {ButtonState::Disabled, {installer::kSilverColor, h, h, h, h}},
    };
    for (const Case& c : cases) {
        installer::ButtonAppearance a = AppearanceFor(c.state, t, h);
        EXPECT_EQ(a.border, c.expected.border);
        EXPECT_EQ(a.upperFrom, c.expected.upperFrom);
        EXPECT_EQ(a.upperTo, c.expected.upperTo);
        EXPECT_EQ(a.lowerFrom, c.expected.lowerFrom);
        EXPECT_EQ(a.lowerTo, c.expected.lowerTo);
    }

    // On the display: border and face in the theme colour, the highlight under the pointer.
    AnswerWith([](TfrmMessage& d) {
        installer::GlowButton& yes = *d.btnOK;
        // The top row of the button is its border and the row two below belongs to the face; in
        // the normal state both have the same colour.
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y()), gui::RgbOf(installer::kThemeColor));
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y() + 2), gui::RgbOf(installer::kThemeColor));
        gui::MoveOnto(d, yes);
        EXPECT_EQ(yes.State(), ButtonState::Hot);
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y()), gui::RgbOf(installer::kHighlightColor));
        // The first row under the border is where the upper half starts, in the highlight; the
        // last row above the bottom border, checked next, is where the lower half ends, in the
        // theme colour.
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y() + 1), gui::RgbOf(installer::kHighlightColor));
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y() + yes.h() - 2), gui::RgbOf(installer::kThemeColor));
        gui::Send(d, FL_PUSH, gui::CentreX(yes), gui::CentreY(yes));
        EXPECT_EQ(yes.State(), ButtonState::Down);
        // This row is what tells the two states apart: it had the theme colour under the pointer
        // and takes the highlight once the button is pressed.
        EXPECT_EQ(gui::PixelAt(d, yes.x() + 20, yes.y() + yes.h() - 2), gui::RgbOf(installer::kHighlightColor));
        // The release over the button completes the click and closes the dialog, so no separate
        // click follows.
        gui::Send(d, FL_RELEASE, gui::CentreX(yes), gui::CentreY(yes));
    });
    EXPECT_TRUE(installer::ShowConfirmMsg("是否升级？"));
}

TEST_F(MessageDialogs, DraggingByFreeAreasMovesTheDialogButNotByLabelsOrButtons) {
    AnswerWith([](TfrmMessage& d) {
        int x0 = d.x(), y0 = d.y();
        // A press on a label does not drag.
        gui::Send(d, FL_PUSH, gui::CentreX(*d.lblMsg), gui::CentreY(*d.lblMsg));
        gui::Send(d, FL_DRAG, gui::CentreX(*d.lblMsg) + 40, gui::CentreY(*d.lblMsg) + 40);
        gui::Send(d, FL_RELEASE, gui::CentreX(*d.lblMsg) + 40, gui::CentreY(*d.lblMsg) + 40);
        EXPECT_EQ(d.x(), x0);
        EXPECT_EQ(d.y(), y0);

        // The title bar and the body's free area do.
        struct Grab {
            // The first point lies in the title bar, which covers rows 1 to 30. The second is
            // under the separator and well left of the error dialog's button, which starts at x =
            // 145.
            int x, y;
        } grabs[] = {{150, 12}, {20, 190}};
        for (const Grab& g : grabs) {
            // Read again for each grab, as the first has already moved the dialog; after both it
            // stands 50 to the right of and 30 below its first place.
            int startX = d.x(), startY = d.y();
            gui::Send(d, FL_PUSH, g.x, g.y);
            // The pointer's place on the screen is advanced by hand while its place in the window
            // stays that of the press, so the distance moved comes from the root coordinates.
            Fl::e_x_root += 25;
            Fl::e_y_root += 15;
            Fl::handle(FL_DRAG, &d);
            gui::Send(d, FL_RELEASE, g.x, g.y);
            EXPECT_EQ(d.x(), startX + 25);
            EXPECT_EQ(d.y(), startY + 15);
        }
        gui::Click(d, *d.btnOK);
    });
    installer::ShowErrMsg("提示");
}

}  // namespace
