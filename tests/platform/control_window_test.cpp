// Control windows through their messages and the user's hand, as the editors create them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/controls.h"

namespace plat {
namespace {

// One message that reached the parent. The code and the tree data are copied while the message is
// handled, because lParam points at data owned by the sender.
struct Received {
    std::uint32_t message;
    WParam wParam;
    std::uint32_t notifyCode = 0;
    TreeNotify tree{};
};
// Filled by ParentProc in arrival order. Tests clear it just before the action they want to
// observe, so that setup messages don't count.
std::vector<Received> gGot;

// Parent window procedure that records what the controls report and then still passes each message
// to the default handling.
LResult ParentProc(Window w, std::uint32_t m, WParam wp, LParam lp) {
    if (m == msg::Command || m == msg::HScroll || m == msg::VScroll) gGot.push_back({m, wp});
    if (m == msg::Notify) {
        Received r{m, wp};
        r.notifyCode = reinterpret_cast<const NotifyHeader*>(lp)->code;
        // Only a selection change is read as a TreeNotify here; for other codes just the common
        // header is read.
        if (r.notifyCode == tvn::SelChanged) r.tree = *reinterpret_cast<const TreeNotify*>(lp);
        gGot.push_back(r);
    }
    return DefaultWindowProc(w, m, wp, lp);
}

// Gives each test a fresh headless host and a visible parent window that records notifications.
class ControlWindow : public ::testing::Test {
protected:
    HeadlessHost host;
    Window parent;
    void SetUp() override {
        // The classes must be registered before windows of those classes are created, and the
        // parent before the controls that name it.
        RegisterControlClasses();
        RegisterWindowClass({"CwParent", ParentProc, 0, 0});
        WindowDesc d;
        d.className = "CwParent";
        d.style = ws::Overlapped | ws::Visible;
        d.width = 640;
        d.height = 480;
        parent = CreateWindow(d);
        // Drops what creating the parent may have recorded.
        gGot.clear();
    }
    // Creates a visible child of the recording parent. The id matters to the tests because it
    // comes back in the wParam of the control's notifications.
    Window Make(const char* cls, std::uint32_t style, int id = 1, int height = 160) {
        WindowDesc d;
        d.className = cls;
        d.style = ws::Child | ws::Visible | style;
        d.width = 200;
        d.height = height;
        d.parent = parent;
        d.id = id;
        return CreateWindow(d);
    }
    // Passes a string pointer through lParam, as the text messages expect.
    static LParam Text(const char* t) { return reinterpret_cast<LParam>(t); }
};

TEST_F(ControlWindow, ListBoxSelectionQueriesAndTheErrorValue) {
    const Window list = Make(controlclass::ListBox, lbs::Notify | lbs::ExtendedSel | ws::VScroll);
    ASSERT_EQ(GetControlKind(list), ControlKind::ListBox);
    for (const char* t : {" 0  親ボーン", " 1  腕", " 2  脚"}) SendMessage(list, lbm::AddString, 0, Text(t));
    EXPECT_EQ(SendMessage(list, lbm::GetCount, 0, 0), 3);
    // The bone-selection read of the shell: rows past the end answer -1.
    for (int i = 0; i < 128; ++i) {
        // Rows 0 to 2 exist but are unselected and answer 0; the other 125 give the error value,
        // so a caller can tell "not selected" from "no such row".
        EXPECT_EQ(SendMessage(list, lbm::GetSel, static_cast<WParam>(i), 0), i < 3 ? 0 : kListError) << i;
    }
    EXPECT_EQ(SendMessage(list, lbm::SetSel, 1, 2), 0);
    EXPECT_EQ(SendMessage(list, lbm::GetSel, 2, 0), 1);
    EXPECT_EQ(SendMessage(list, lbm::SetSel, 1, 7), kListError);
    EXPECT_EQ(SendMessage(list, lbm::SetCurSel, 1, 0), kListError);  // not for multiple modes
    std::string text;
    // Returns the length in UTF-8 bytes: four ASCII characters plus three bytes for the kanji make
    // 7.
    EXPECT_EQ(SendMessage(list, lbm::GetText, 1, reinterpret_cast<LParam>(&text)), 7);
    EXPECT_EQ(text, " 1  腕");
    EXPECT_EQ(SendMessage(list, lbm::GetText, 3, reinterpret_cast<LParam>(&text)), kListError);
    EXPECT_EQ(SendMessage(list, lbm::SetItemHeight, 0, 18), 0);
    EXPECT_EQ(SendMessage(list, lbm::GetItemHeight, 0, 0), 18);

    // A click selects and reports; the caret is the clicked row.
    gGot.clear();
    ASSERT_TRUE(hand::Select(list, 1));
    EXPECT_EQ(SendMessage(list, lbm::GetCaretIndex, 0, 0), 1);
    // Row 2 was selected by SetSel above, and the plain click leaves row 1 alone selected.
    EXPECT_EQ(SendMessage(list, lbm::GetSelCount, 0, 0), 1);
    ASSERT_FALSE(gGot.empty());
    // The low word carries the control id and the high word the notification code.
    EXPECT_EQ(gGot.back().wParam, MakeWParam(1, lbn::SelChange));
    EXPECT_FALSE(hand::Select(list, 3));
    SendMessage(list, lbm::ResetContent, 0, 0);
    EXPECT_EQ(SendMessage(list, lbm::GetSel, 0, 0), kListError);
}

TEST_F(ControlWindow, ListBoxWithoutNotifyStaysQuietAndSortedKeepsOrder) {
    const Window list = Make(controlclass::ListBox, lbs::Sort);
    SendMessage(list, lbm::AddString, 0, Text("b"));
    EXPECT_EQ(SendMessage(list, lbm::AddString, 0, Text("a")), 0);
    // Index 5 lies beyond the two rows, and a sorted list does not turn an explicit insert into a
    // sorted add.
    EXPECT_EQ(SendMessage(list, lbm::InsertString, 5, Text("z")), kListError);
    gGot.clear();
    ASSERT_TRUE(hand::Select(list, 1));
    // Without the Notify style the selection changes, but the parent hears nothing.
    EXPECT_TRUE(gGot.empty());
    EXPECT_EQ(SendMessage(list, lbm::GetCurSel, 0, 0), 1);
    // A mouse press on the second row (16-pixel rows).
    SendMessage(list, lbm::SetCurSel, 0, 0);
    SendMessage(list, msg::LButtonDown, mk::Left, MakePointParam(5, 20));
    EXPECT_EQ(SendMessage(list, lbm::GetCurSel, 0, 0), 1);
}

TEST_F(ControlWindow, TreeInsertionAndSelectionNotifications) {
    const Window tree = Make(controlclass::TreeView, tvs::HasButtons | tvs::HasLines | tvs::LinesAtRoot, 7);
    // The parent is left at its default for the first two items, which puts both at the top level.
    // The same struct is reused, so a field keeps its value until it is overwritten.
    TreeInsert ins;
    ins.text = " 0  親ボーン";
    const auto root = static_cast<TreeItem>(SendMessage(tree, tvm::InsertItem, 0, reinterpret_cast<LParam>(&ins)));
    ins.text = " 1  腕";
    ins.data = 1;
    const auto arm = static_cast<TreeItem>(SendMessage(tree, tvm::InsertItem, 0, reinterpret_cast<LParam>(&ins)));
    ins.parent = arm;
    ins.text = " 2  手";
    ins.data = 2;
    const auto hand2 = static_cast<TreeItem>(SendMessage(tree, tvm::InsertItem, 0, reinterpret_cast<LParam>(&ins)));
    // A failed insert answers 0, which is no item.
    ASSERT_TRUE(root && arm && hand2);
    EXPECT_EQ(SendMessage(tree, tvm::Expand, static_cast<WParam>(TreeExpand::Expand), arm), 1);
    EXPECT_EQ(static_cast<TreeItem>(SendMessage(tree, tvm::GetNextItem, tvgn::Root, 0)), root);
    EXPECT_EQ(static_cast<TreeItem>(SendMessage(tree, tvm::GetNextItem, tvgn::Next, root)), arm);
    EXPECT_EQ(static_cast<TreeItem>(SendMessage(tree, tvm::GetNextItem, tvgn::Child, arm)), hand2);
    EXPECT_EQ(SendMessage(tree, tvm::GetCount, 0, 0), 3);

    // Selecting by the program reports too, with the old and new items.
    gGot.clear();
    EXPECT_EQ(SendMessage(tree, tvm::EnsureVisible, 0, hand2), 1);
    EXPECT_EQ(SendMessage(tree, tvm::SelectItem, tvgn::Caret, hand2), 1);
    // Exactly one notification: making the item visible reports nothing, only the selection does.
    ASSERT_EQ(gGot.size(), 1u);
    EXPECT_EQ(gGot[0].message, msg::Notify);
    EXPECT_EQ(gGot[0].wParam, 7u);
    EXPECT_EQ(gGot[0].tree.header.from, tree);
    EXPECT_EQ(gGot[0].tree.header.code, tvn::SelChanged);
    EXPECT_EQ(gGot[0].tree.oldItem, tvi::None);
    EXPECT_EQ(gGot[0].tree.newItem, hand2);
    // The data set at insertion travels with the notification, so a receiver need not query the
    // item.
    EXPECT_EQ(gGot[0].tree.newData, 2);
    EXPECT_EQ(gGot[0].tree.action, tvc::Unknown);
    // Selecting the same item again says nothing; a click on another reports by mouse.
    SendMessage(tree, tvm::SelectItem, tvgn::Caret, hand2);
    ASSERT_TRUE(hand::SelectItem(tree, root));
    // Still just one more entry, so the repeated selection added none. The action field is what
    // separates a click from a selection made by the program.
    ASSERT_EQ(gGot.size(), 2u);
    EXPECT_EQ(gGot[1].tree.oldItem, hand2);
    EXPECT_EQ(gGot[1].tree.action, tvc::ByMouse);
    TreeItemInfo info;
    info.item = static_cast<TreeItem>(SendMessage(tree, tvm::GetNextItem, tvgn::Caret, 0));
    ASSERT_EQ(SendMessage(tree, tvm::GetItem, 0, reinterpret_cast<LParam>(&info)), 1);
    EXPECT_EQ(info.text, " 0  親ボーン");

    // Deleting everything clears the selection and reports it; old handles are refused.
    gGot.clear();
    EXPECT_EQ(SendMessage(tree, tvm::DeleteItem, 0, static_cast<LParam>(tvi::Root)), 1);
    // One report for the whole deletion, not one per item.
    ASSERT_EQ(gGot.size(), 1u);
    EXPECT_EQ(gGot[0].tree.newItem, tvi::None);
    EXPECT_EQ(SendMessage(tree, tvm::GetCount, 0, 0), 0);
    EXPECT_EQ(SendMessage(tree, tvm::SelectItem, tvgn::Caret, arm), 0);
    info.item = arm;
    EXPECT_EQ(SendMessage(tree, tvm::GetItem, 0, reinterpret_cast<LParam>(&info)), 0);
    // An insert without a description is refused with 0.
    EXPECT_EQ(SendMessage(tree, tvm::InsertItem, 0, 0), 0);
}

TEST_F(ControlWindow, TrackBarMovesAndReportsScrollBarOnlyReports) {
    const Window track = Make(controlclass::TrackBar, tbs::Horz, 113, 24);
    SendMessage(track, tbm::SetRange, 0, 300);
    SendMessage(track, tbm::SetPos, 1, 150);
    EXPECT_EQ(SendMessage(track, tbm::GetPos, 0, 0), 150);
    gGot.clear();
    ASSERT_TRUE(hand::Drag(track, 999));  // clamped to the range
    EXPECT_EQ(SendMessage(track, tbm::GetPos, 0, 0), 300);
    // One drag gives three messages in this order: tracking, the final position and the end of the
    // scroll. Each carries the clamped 300, not the requested 999.
    ASSERT_EQ(gGot.size(), 3u);
    EXPECT_EQ(gGot[0].message, msg::HScroll);
    EXPECT_EQ(gGot[0].wParam, MakeWParam(sb::ThumbTrack, 300));
    EXPECT_EQ(gGot[1].wParam, MakeWParam(sb::ThumbPosition, 300));
    EXPECT_EQ(gGot[2].wParam, MakeWParam(sb::EndScroll, 300));
    gGot.clear();
    SetFocus(track);
    // The arrow key goes to the focused control, and nothing is handled until Pump runs. The move
    // is one step, 300 to 299, and the message already carries the new position.
    host.PressKey(key::Left);
    host.Pump();
    EXPECT_EQ(SendMessage(track, tbm::GetPos, 0, 0), 299);
    ASSERT_FALSE(gGot.empty());
    EXPECT_EQ(gGot[0].wParam, MakeWParam(sb::LineUp, 299));

    const Window bar = Make(controlclass::ScrollBar, sbs::Horz, 1, 18);
    SendMessage(bar, sbm::SetRange, 0, 60);
    // The position travels in wParam here, but in lParam for the track bar. 75 is clamped to the
    // maximum 60.
    EXPECT_EQ(SendMessage(bar, sbm::SetPos, 75, 0), 0);  // returns the old position
    EXPECT_EQ(SendMessage(bar, sbm::GetPos, 0, 0), 60);
    gGot.clear();
    ASSERT_TRUE(hand::Scroll(bar, sb::ThumbPosition, 20));
    // Unlike the track bar, the scroll bar keeps its position at 60 and only tells the parent that
    // 20 was asked for.
    EXPECT_EQ(SendMessage(bar, sbm::GetPos, 0, 0), 60);  // its owner moves it
    ASSERT_EQ(gGot.size(), 2u);
    EXPECT_EQ(gGot[0].wParam, MakeWParam(sb::ThumbPosition, 20));
    EXPECT_EQ(gGot[1].wParam, MakeWParam(sb::EndScroll, 0));
}

TEST_F(ControlWindow, ComboBoxDropDownList) {
    const Window combo = Make(controlclass::ComboBox, cbs::DropDownList, 72);
    SendMessage(combo, cbm::AddString, 0, Text(" ボーン　モーション"));
    SendMessage(combo, cbm::AddString, 0, Text("グループ モーション"));
    EXPECT_EQ(SendMessage(combo, cbm::GetCurSel, 0, 0), kListError);
    EXPECT_EQ(SendMessage(combo, cbm::SetCurSel, 1, 0), 1);
    EXPECT_EQ(GetWindowText(combo), "グループ モーション");
    // An index out of range also clears the selection, so the box text becomes empty.
    EXPECT_EQ(SendMessage(combo, cbm::SetCurSel, 5, 0), kListError);
    EXPECT_EQ(GetWindowText(combo), "");
    gGot.clear();
    ASSERT_TRUE(hand::Select(combo, 0));
    EXPECT_EQ(SendMessage(combo, cbm::GetCurSel, 0, 0), 0);
    ASSERT_FALSE(gGot.empty());
    EXPECT_EQ(gGot.back().wParam, MakeWParam(72, cbn::SelChange));
    EXPECT_FALSE(hand::Select(combo, 2));
}

TEST_F(ControlWindow, StaleAndDisabledControlsRefuseTheHand) {
    const Window button = Make(controlclass::Button, bs::AutoCheckBox);
    const Window edit = Make(controlclass::Edit, es::Number, 2);
    // The simulated user must be refused like a real one: a disabled button neither clicks nor
    // changes its check state.
    EnableWindow(button, false);
    EXPECT_FALSE(hand::Click(button));
    EXPECT_FALSE(hand::Check(button, true));
    EXPECT_EQ(SendMessage(button, bm::GetCheck, 0, 0), 0);
    // The number style refuses the whole text because of one letter.
    EXPECT_FALSE(hand::SetText(edit, "12a"));
    EXPECT_TRUE(hand::SetText(edit, "12"));
    EXPECT_EQ(GetEditInteger(edit, false).value, 12);
    // From here on the handle is stale, and each call must answer with its failure value.
    ASSERT_TRUE(DestroyWindow(edit));
    EXPECT_FALSE(hand::SetText(edit, "1"));
    EXPECT_EQ(GetControlKind(edit), ControlKind::None);
    EXPECT_FALSE(GetEditInteger(edit, true).ok);
    EXPECT_EQ(GetListBoxModel(button), nullptr);  // wrong class
}

}  // namespace
}  // namespace plat
