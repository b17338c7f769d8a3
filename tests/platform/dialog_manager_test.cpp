// Dialogs from templates: default behaviour, init focus, item helpers, keyboard navigation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/resource_text.h"

namespace plat {
namespace {

// Dialog template used by the whole fixture. The ids, styles and order matter: tab stops follow
// the order of the CONTROL lines, "group" starts a new group for the arrow keys and radio buttons,
// and the disabled check box and the static are there to be skipped.
const char* kTemplates = R"(
MENU DM_MENU
    POPUP "View"
        ITEM 40077 "Front"
    END
END
DIALOG DM_TEST_DLG
    CAPTION "オプション"
    FONT 9 "ＭＳ 明朝"
    RECT 10 20 193 177
    STYLE popup caption sysmenu visible
    MENU DM_MENU
    CONTROL button 77 "標準描画" 7 7 60 10 autoradio tabstop group
    CONTROL button 78 "シェーダー描画" 7 19 60 10 autoradio
    CONTROL button 1346 "グリッド" 7 40 120 10 autocheckbox tabstop group
    CONTROL button 1347 "２Ｄシャドウ" 7 52 120 10 autocheckbox tabstop disabled
    CONTROL button 1100 "プレビュー" 7 64 56 15 autocheckbox pushlike tabstop
    CONTROL static -1 "※ 再起動" 7 90 150 8 group
    CONTROL edit 1012 "" 7 100 40 12 number tabstop group
    CONTROL listbox 1373 "" 60 100 60 40 notify tabstop group
    CONTROL button 1 "ＯＫ" 100 150 40 14 defpush tabstop group
    CONTROL button 1344 "閉じる" 145 150 40 14 tabstop
END
)";

// One message as the dialog procedure received it.
struct Seen {
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
    int checkedAtCommand;  // state of the command's button when the command arrived
};
std::vector<Seen> gSeen;
// What the procedure returns for the init message. Nonzero accepts the default focus, zero says
// that the procedure has set it.
LResult gInitAnswer = 1;
bool gHandleCommands = false;

// Records each message before acting on it, so the log also holds those it leaves to the default
// handling by returning 0.
LResult TestDialogProc(Window dialog, std::uint32_t message, WParam wParam, LParam lParam) {
    Seen s{message, wParam, lParam, -1};
    // Read at arrival, since later the state could have changed again. This is how a test proves
    // that a button toggles before its command is sent.
    if (message == msg::Command) s.checkedAtCommand = IsDlgButtonChecked(dialog, static_cast<int>(LowWord(wParam)));
    gSeen.push_back(s);
    if (message == msg::InitDialog) {
        // A procedure answering 0 sets the focus itself.
        if (!gInitAnswer) SetFocus(GetDlgItem(dialog, 1012));
        return gInitAnswer;
    }
    if (message == msg::Command && gHandleCommands) return 1;
    return 0;
}

// Filters the log down to commands, keeping their order, so that focus and paint traffic doesn't
// disturb the counts.
std::vector<Seen> Commands() {
    std::vector<Seen> out;
    for (const Seen& s : gSeen) {
        if (s.message == msg::Command) out.push_back(s);
    }
    return out;
}

// Loads the template and creates an owner window for each test.
class DialogManager : public ::testing::Test {
protected:
    HeadlessHost host;
    Window owner;
    void SetUp() override {
        std::string error;
        // The resource text has to be loaded before CreateDialog can find the template by name. A
        // parse error stops the setup and shows its message.
        ASSERT_TRUE(LoadResourceText(kTemplates, "dm", error)) << error;
        // The log and the two switches are globals that outlive a single test, so each one starts
        // from the defaults.
        gSeen.clear();
        gInitAnswer = 1;
        gHandleCommands = false;
        WindowDesc d;
        d.className = "DmOwner";
        RegisterWindowClass({"DmOwner", DefaultWindowProc, 0, 0});
        d.style = ws::Overlapped | ws::Visible;
        d.width = 800;
        d.height = 600;
        owner = CreateWindow(d);
    }
    // Opens the dialog with the init parameter 42, which the first test looks for again. The
    // messages sent during creation are logged too, so tests clear gSeen before the action they
    // study.
    Window Open() {
        const Window dialog = CreateDialog("DM_TEST_DLG", 0, owner, TestDialogProc, 42);
        EXPECT_TRUE(IsDialog(dialog));
        return dialog;
    }
};

TEST_F(DialogManager, BuiltFromTheTemplateWithInitFocusAndMenu) {
    const Window dialog = Open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(GetWindowText(dialog), "オプション");
    EXPECT_EQ(GetOwner(dialog), owner);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(GetMenu(dialog));
    // Client size by the unit rule (9 points: 6 x 12 base units).
    EXPECT_EQ(GetClientRect(dialog).Width(), 290);
    EXPECT_EQ(GetClientRect(dialog).Height(), 266);
    const Window grid = GetDlgItem(dialog, 1346);
    ASSERT_TRUE(grid);
    EXPECT_EQ(GetWindowText(grid), "グリッド");
    // 120 units * 6 / 4 = 180 pixels.
    EXPECT_EQ(GetWindowRect(grid).Width(), 180);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1347)));
    // One child per CONTROL line, the static with id -1 included.
    EXPECT_EQ(GetChildren(dialog).size(), 10u);

    // Init-dialog came once with the parameter and the first tab stop, which got the focus.
    int inits = 0;
    for (const Seen& s : gSeen) {
        if (s.message != msg::InitDialog) continue;
        ++inits;
        EXPECT_EQ(s.lParam, 42);
        // The wParam names the control about to get the focus, here the first radio button.
        EXPECT_EQ(WindowFromParam(s.wParam), GetDlgItem(dialog, 77));
    }
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 77));

    // An unknown template name gives no window instead of a half-built dialog.
    EXPECT_FALSE(CreateDialog("NO_SUCH_DLG", 0, owner, TestDialogProc));
}

TEST_F(DialogManager, TheTemplatesCornerCountsFromTheOwnersClientOriginBelowItsMenuBar) {
    // DM_TEST_DLG: x, y = 10, 20 units (15, 30 pixels at 9 points), a caption, a menu bar and a
    // client of 290 x 266 pixels.
    RegisterWindowClass({"DmMain", DefaultWindowProc, 0, 0});
    // One owner arrangement and the corner expected for it. The sums are left written out to show
    // their parts: owner position, frame and bars, template offset. With a menu bar this gives
    // 119, 128.
    struct Case {
        const char* what;
        bool owned, ownerMenu;
        Point corner;  // expected outer corner on the screen
    } cases[] = {
        // An owner at (100, 50) with a thick frame (4), a caption (24) and a menu bar (20).
        {"owner with a menu bar", true, true, {100 + 4 + 15, 50 + 48 + 30}},
        {"owner without a menu bar", true, false, {100 + 4 + 15, 50 + 28 + 30}},
        {"no owner", false, false, {15, 30}},
    };
    for (const Case& c : cases) {
        // Stays an empty handle in the case without an owner, and the corner then counts from the
        // screen origin.
        Window main;
        if (c.owned) {
            WindowDesc d;
            d.className = "DmMain";
            d.style = ws::Overlapped | ws::Visible;
            d.x = 100, d.y = 50, d.width = 640, d.height = 480;
            main = CreateWindow(d);
            // The menu must be set before the dialog is created, because the menu bar shifts the
            // owner's client origin down by 20.
            if (c.ownerMenu) SetMenu(main, LoadMenu("DM_MENU"));
        }
        const Window dialog = CreateDialog("DM_TEST_DLG", 0, main, TestDialogProc);
        ASSERT_TRUE(dialog) << c.what;
        const Rect r = GetWindowRect(dialog);
        EXPECT_EQ(r.left, c.corner.x) << c.what;
        EXPECT_EQ(r.top, c.corner.y) << c.what;
        if (main) {
            EXPECT_GE(r.top, ClientOriginOnScreen(main).y) << c.what << ": over the owner's menu bar";
        }
        EXPECT_EQ(GetClientRect(dialog).Width(), 290) << c.what;
        EXPECT_EQ(GetClientRect(dialog).Height(), 266) << c.what;
        // The dialog goes first, then its owner, so that the next case starts without leftovers
        // from this one.
        DestroyWindow(dialog);
        if (main) DestroyWindow(main);
    }
}

TEST_F(DialogManager, InitReturningZeroKeepsTheFocusTheProcedureChose) {
    // Must be set before Open, because the init message is sent during creation. Control 1012 is
    // not the first tab stop, so the default focus would show up as a failure.
    gInitAnswer = 0;
    const Window dialog = Open();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1012));  // also after the dialog was shown
}

TEST_F(DialogManager, CloseBoxBecomesCancelAndTheDialogStays) {
    const Window dialog = Open();
    // Removes the creation messages, so that the count of one below covers the close box alone.
    gSeen.clear();
    ASSERT_TRUE(hand::CloseBox(dialog));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MakeWParam(dlgid::Cancel, bn::Clicked));
    EXPECT_TRUE(IsWindow(dialog));  // a procedure that ignores Cancel keeps its dialog
}

TEST_F(DialogManager, AutoButtonsChangeBeforeTheCommandArrives) {
    const Window dialog = Open();
    gSeen.clear();
    ASSERT_TRUE(hand::Click(GetDlgItem(dialog, 1346)));
    ASSERT_TRUE(hand::Click(GetDlgItem(dialog, 1100)));  // push-like check box
    ASSERT_TRUE(hand::Click(GetDlgItem(dialog, 78)));
    ASSERT_TRUE(hand::Click(GetDlgItem(dialog, 1346)));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 4u);
    // Control 1346 is clicked first and last, so its state is expected as 1 and then 0, while the
    // push-like check box and the radio button end up checked.
    const int ids[] = {1346, 1100, 78, 1346};
    const int states[] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(commands[i].wParam, MakeWParam(ids[i], bn::Clicked)) << i;  // a click is code 0
        // The lParam carries the window that sent the command, so a procedure can tell the sender
        // without looking up the id.
        EXPECT_EQ(WindowFromParam(static_cast<WParam>(commands[i].lParam)), GetDlgItem(dialog, ids[i]));
        EXPECT_EQ(commands[i].checkedAtCommand, states[i]) << i;
    }
    // Radio buttons of one group exclude each other.
    hand::Click(GetDlgItem(dialog, 77));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 77), 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 78), 0);
    // A disabled button takes no click.
    gSeen.clear();
    EXPECT_FALSE(hand::Click(GetDlgItem(dialog, 1347)));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1347), 0);
}

TEST_F(DialogManager, OtherNotificationsCarryNonZeroCodes) {
    const Window dialog = Open();
    const Window list = GetDlgItem(dialog, 1373);
    // The rows go in before the log is cleared, so that only the user's actions are compared.
    SendMessage(list, lbm::AddString, 0, reinterpret_cast<LParam>("a"));
    SendMessage(list, lbm::AddString, 0, reinterpret_cast<LParam>("b"));
    gSeen.clear();
    ASSERT_TRUE(hand::SetText(GetDlgItem(dialog, 1012), "9"));
    ASSERT_TRUE(hand::Select(list, 1));
    std::vector<std::uint32_t> codes;
    // Packs the code into the high half and the control id into the low half, so one number
    // compares both.
    for (const Seen& s : Commands()) codes.push_back(HighWord(s.wParam) << 16 | LowWord(s.wParam));
    // Setting the text as a user also takes the focus, so SetFocus comes before Change. Moving on
    // to the list makes the edit report its loss before the list reports its gain and its
    // selection.
    const std::vector<std::uint32_t> want = {en::SetFocus << 16 | 1012, en::Change << 16 | 1012,
                                             en::KillFocus << 16 | 1012, lbn::SetFocus << 16 | 1373,
                                             lbn::SelChange << 16 | 1373};
    EXPECT_EQ(codes, want);
    for (std::uint32_t c : codes) EXPECT_NE(c >> 16, 0u);
    // Writing the same text again is no change.
    gSeen.clear();
    SetDlgItemText(dialog, 1012, "9");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogManager, ItemHelpers) {
    const Window dialog = Open();
    EXPECT_TRUE(CheckDlgButton(dialog, 1346, 1));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1346), 1);
    // The arguments are the first and last id of the range and the one to check.
    EXPECT_TRUE(CheckRadioButton(dialog, 77, 78, 78));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 77), 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 78), 1);

    bool ok = true;
    EXPECT_TRUE(SetDlgItemInt(dialog, 1012, -12, true));
    EXPECT_EQ(GetDlgItemText(dialog, 1012), "-12");
    EXPECT_EQ(GetDlgItemInt(dialog, 1012, &ok), -12);
    EXPECT_TRUE(ok);
    // Read as unsigned, "-12" is refused because of its sign, giving 0 with ok false. The flag is
    // needed to tell this from a real 0.
    EXPECT_EQ(GetDlgItemUInt(dialog, 1012, &ok), 0u);
    EXPECT_FALSE(ok);
    SetDlgItemText(dialog, 1012, "300");
    EXPECT_EQ(GetDlgItemUInt(dialog, 1012, &ok), 300u);
    EXPECT_TRUE(ok);
    SetDlgItemText(dialog, 1012, "abc");
    EXPECT_EQ(GetDlgItemInt(dialog, 1012, &ok), 0);
    EXPECT_FALSE(ok);
    // Reading the number straight from the edit window must fail on the same text.
    EXPECT_EQ(GetEditInteger(GetDlgItem(dialog, 1012), true).ok, false);

    // Text as a 256-byte buffer reads it: 255 CP932 bytes, never half a character.
    std::string longText(200, 'a');
    for (int i = 0; i < 40; ++i) longText += "あ";
    SetDlgItemText(dialog, 1012, longText);
    const std::string read = GetDlgItemText(dialog, 1012);
    EXPECT_EQ(Cp932Length(read), 254u);
    EXPECT_EQ(read.substr(0, 200), std::string(200, 'a'));
    // A size of 6 counts the terminator, which leaves five characters.
    EXPECT_EQ(GetDlgItemText(dialog, 1012, 6), "aaaaa");
}

TEST_F(DialogManager, MissingItemsAndStaleDialogsGiveErrorResults) {
    const Window dialog = Open();
    // Starts as true so that the failed read must write it.
    bool ok = true;
    EXPECT_FALSE(GetDlgItem(dialog, 9999));
    EXPECT_EQ(SendDlgItemMessage(dialog, 9999, bm::GetCheck, 0, 0), 0);
    EXPECT_FALSE(CheckDlgButton(dialog, 9999, 1));
    EXPECT_EQ(GetDlgItemText(dialog, 9999), "");
    EXPECT_EQ(GetDlgItemInt(dialog, 9999, &ok), 0);
    EXPECT_FALSE(ok);
    // Destroying the dialog takes its controls along, so lookups through the old handle fail from
    // here on.
    ASSERT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsDialog(dialog));
    EXPECT_FALSE(GetDlgItem(dialog, 1346));
    EXPECT_FALSE(SetDlgItemText(dialog, 1012, "x"));
    EXPECT_FALSE(hand::CloseBox(dialog));
}

TEST_F(DialogManager, KeyboardNavigationThroughTheLoop) {
    const Window dialog = Open();
    ASSERT_EQ(GetFocus(), GetDlgItem(dialog, 77));
    // A key, whether Shift is held, and the id expected to have the focus afterwards. Each step
    // starts where the previous one ended, so their order can't be changed.
    struct Step {
        int key;
        bool shift;
        int focusId;
    };
    const Step steps[] = {
        {key::Down, false, 78},    // arrows stay in the radio group...
        {key::Down, false, 77},    // ...and wrap
        {key::Tab, false, 1346},
        {key::Tab, false, 1100},   // the disabled check box is skipped
        {key::Tab, false, 1012},   // the static is skipped
        {key::Tab, true, 1100},
        {key::Tab, false, 1012},
        {key::Tab, false, 1373},
        {key::Tab, false, 1},
        {key::Right, false, 1344},
        {key::Tab, false, 77},     // wraps to the first tab stop
    };
    for (const Step& s : steps) {
        // The key state is read when the Tab is handled, so Shift stays down over the pump.
        if (s.shift) host.KeyDown(key::Shift);
        host.PressKey(s.key);
        host.Pump();
        if (s.shift) {
            host.KeyUp(key::Shift);
            host.Pump();
        }
        EXPECT_EQ(GetWindowId(GetFocus()), s.focusId) << "key " << s.key;
    }
    // An arrow onto an auto radio button checks it and reports the click.
    gSeen.clear();
    // The steps end on 77, so this Down moves to 78 again and must produce exactly one click
    // command.
    host.PressKey(key::Down);
    host.Pump();
    EXPECT_EQ(IsDlgButtonChecked(dialog, 78), 1);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MakeWParam(78, bn::Clicked));

    // Enter gives the default push button, Esc Cancel; the Char messages never reach a control.
    SetFocus(GetDlgItem(dialog, 1012));
    // The focus change and the new text both cause commands, so they come before the log is
    // cleared.
    SetDlgItemText(dialog, 1012, "5");
    gSeen.clear();
    host.PressKey(key::Return);
    host.PressKey(key::Escape);
    host.Pump();
    std::vector<WParam> got;
    for (const Seen& s : Commands()) got.push_back(s.wParam);
    // Enter pressed in the edit acts as button 1, which the template marks as defpush, and the
    // edit keeps its "5".
    EXPECT_EQ(got, (std::vector<WParam>{MakeWParam(1, bn::Clicked), MakeWParam(dlgid::Cancel, bn::Clicked)}));
    EXPECT_EQ(GetDlgItemText(dialog, 1012), "5");

    // Space on a focused button clicks it; arrows in a list box move its selection instead.
    SetFocus(GetDlgItem(dialog, 1346));
    host.PressKey(key::Space);
    host.Pump();
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1346), 1);
    const Window list = GetDlgItem(dialog, 1373);
    SendMessage(list, lbm::AddString, 0, reinterpret_cast<LParam>("a"));
    SendMessage(list, lbm::AddString, 0, reinterpret_cast<LParam>("b"));
    // Selects row 0 first, so that the Down key has a known row to move from.
    SendMessage(list, lbm::SetCurSel, 0, 0);
    SetFocus(list);
    host.PressKey(key::Down);
    host.Pump();
    // In the list the arrow moves the selection from row 0 to 1 and the focus stays, unlike the
    // arrows on buttons above.
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessage(list, lbm::GetCurSel, 0, 0), 1);
}

TEST_F(DialogManager, TypingIntoANumberEditKeepsDigitsOnly) {
    const Window dialog = Open();
    SetFocus(GetDlgItem(dialog, 1012));
    // The characters arrive one by one, so the refused "a" and "-" don't stop the digits after
    // them, unlike setting a whole text such as "12a".
    host.TypeText("1a2-3");
    host.Pump();
    EXPECT_EQ(GetDlgItemText(dialog, 1012), "123");
    // Backspace removes the last digit, 123 to 12, although it isn't a digit itself: the filter
    // must not swallow editing keys.
    host.PressKey(key::Back);
    host.Pump();
    bool ok = false;
    EXPECT_EQ(GetDlgItemUInt(dialog, 1012, &ok), 12u);
    EXPECT_TRUE(ok);
}

TEST_F(DialogManager, FocusComesBackWhenTheDialogIsActivatedAgain) {
    const Window dialog = Open();
    // A control other than the first tab stop is chosen, so a dialog that merely set its default
    // focus again would fail.
    SetFocus(GetDlgItem(dialog, 1012));
    SetActiveWindow(owner);
    // Activating the owner must really take the focus away, or the last check would prove nothing.
    EXPECT_NE(GetFocus(), GetDlgItem(dialog, 1012));
    SetActiveWindow(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1012));
}

}  // namespace
}  // namespace plat
