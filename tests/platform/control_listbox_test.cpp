/*
 * Drives the list box model through its three selection modes, then its ordering, scrolling and
 * the combo model built on it. Items and selection live in the model, and the calls answer with an
 * index, a count, 0 for success or kListError, so the tests compare return values as well as the
 * state left behind. Selection, caret and top row are tied together: clicks and inserts move them,
 * and later queries must agree.
 */
#include <gtest/gtest.h>

#include "platform/win/control_models.h"

namespace {

using plat::kListError;
using plat::ListBoxModel;
using plat::ListSelectMode;

// Builds a list of n rows named "item 0" upwards, in the given mode and with nothing selected yet.
ListBoxModel Filled(ListSelectMode mode, int n) {
    ListBoxModel m;
    m.mode = mode;
    for (int i = 0; i < n; ++i) m.Add("item " + std::to_string(i));
    return m;
}

TEST(ListBoxModel, QueriesPastTheEndReturnTheErrorValue) {
    for (ListSelectMode mode : {ListSelectMode::Single, ListSelectMode::Multiple, ListSelectMode::Extended}) {
        ListBoxModel m = Filled(mode, 3);
        EXPECT_EQ(m.GetSel(3), kListError);
        EXPECT_EQ(m.GetSel(127), kListError);
        EXPECT_EQ(m.GetSel(-1), kListError);
        EXPECT_EQ(m.GetSel(2), 0);
        // A failed read must leave the caller's string untouched, so it starts with a recognisable
        // value.
        std::string text = "kept";
        EXPECT_FALSE(m.Text(3, text));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(m.GetData(3), kListError);
        EXPECT_EQ(m.SetData(3, 7), kListError);
        EXPECT_EQ(m.Delete(3), kListError);
        // Index 3 would be the place just behind the last row, so 4 is the first one that leaves a
        // gap.
        EXPECT_EQ(m.Insert(4, "x"), kListError);
        EXPECT_EQ(m.SetCaret(3), kListError);
        EXPECT_EQ(m.SetTop(3), kListError);
        EXPECT_EQ(m.Count(), 3);
    }
}

TEST(ListBoxModel, SingleSelection) {
    ListBoxModel m = Filled(ListSelectMode::Single, 4);
    EXPECT_EQ(m.GetCurSel(), kListError);
    EXPECT_EQ(m.SetCurSel(2), 2);
    EXPECT_EQ(m.GetCurSel(), 2);
    EXPECT_EQ(m.GetSel(2), 1);
    EXPECT_EQ(m.GetSel(1), 0);
    EXPECT_EQ(m.GetCaret(), 2);
    // Multiple-selection calls are refused.
    EXPECT_EQ(m.SetSel(true, 1), kListError);
    EXPECT_EQ(m.SelCount(), kListError);
    // An index out of range clears the selection and reports the error value.
    EXPECT_EQ(m.SetCurSel(9), kListError);
    EXPECT_EQ(m.GetCurSel(), kListError);
    EXPECT_EQ(m.SetCurSel(1), 1);
    EXPECT_EQ(m.SetCurSel(-1), kListError);
    EXPECT_EQ(m.GetCurSel(), kListError);
    // A click selects; clicking the selected item again changes nothing.
    EXPECT_TRUE(m.ClickItem(3));
    EXPECT_EQ(m.GetCurSel(), 3);
    EXPECT_FALSE(m.ClickItem(3));
}

TEST(ListBoxModel, MultipleSelectionTogglesEachClick) {
    ListBoxModel m = Filled(ListSelectMode::Multiple, 4);
    // SetCurSel belongs to single selection, just as SetSel and SelCount are refused there.
    EXPECT_EQ(m.SetCurSel(1), kListError);
    EXPECT_TRUE(m.ClickItem(1));
    EXPECT_TRUE(m.ClickItem(3));
    EXPECT_EQ(m.SelItems(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m.GetCaret(), 3);
    EXPECT_EQ(m.GetCurSel(), 3);  // the caret, as the multiple modes report it
    EXPECT_TRUE(m.ClickItem(1));
    EXPECT_EQ(m.SelItems(), (std::vector<int>{3}));
    // Index -1 addresses every row at once, and 0 means success here, not a row number.
    EXPECT_EQ(m.SetSel(true, -1), 0);
    EXPECT_EQ(m.SelCount(), 4);
    EXPECT_EQ(m.SetSel(false, -1), 0);
    EXPECT_EQ(m.SelCount(), 0);
    EXPECT_EQ(m.SetSel(true, 4), kListError);
}

TEST(ListBoxModel, ExtendedSelectionWithShiftAndCtrl) {
    ListBoxModel m = Filled(ListSelectMode::Extended, 6);
    m.ClickItem(1);
    m.ClickItem(4, /*shift=*/true);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{1, 2, 3, 4}));
    // Ctrl adds row 0 without dropping the range 1 to 4 that the shift-click made.
    m.ClickItem(0, false, /*ctrl=*/true);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{0, 1, 2, 3, 4}));
    // A plain click selects that item alone.
    m.ClickItem(5);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{5}));
    EXPECT_EQ(m.GetCaret(), 5);
    // Shift-click from the anchor 5 back to 3.
    m.ClickItem(3, true);
    EXPECT_EQ(m.SelItems(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(m.GetCaret(), 3);
}

TEST(ListBoxModel, SortedAddAndPlainInsert) {
    ListBoxModel m;
    m.sorted = true;
    // Sorting ignores case. "Alpha" goes before "delta", then "charlie" and "bravo" each land at
    // 1, and "BRAVO" goes behind its equal at 2.
    EXPECT_EQ(m.Add("delta"), 0);
    EXPECT_EQ(m.Add("Alpha"), 0);
    EXPECT_EQ(m.Add("charlie"), 1);
    EXPECT_EQ(m.Add("bravo"), 1);
    EXPECT_EQ(m.Add("BRAVO"), 2);  // equal texts keep their adding order
    EXPECT_EQ(m.Add("ブラシ"), 5);   // after the ASCII texts
    // Insert puts the item where it is told to, even in a sorted list.
    EXPECT_EQ(m.Insert(0, "zulu"), 0);
    // Index -1 appends: seven rows exist by then, so the new one gets index 7.
    EXPECT_EQ(m.Insert(-1, "aaa"), 7);
    std::vector<std::string> texts;
    for (const auto& item : m.items) texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"zulu", "Alpha", "bravo", "BRAVO", "charlie", "delta", "ブラシ", "aaa"}));
    EXPECT_EQ(m.FindExact("CHARLIE"), 4);
    EXPECT_EQ(m.FindExact("echo"), kListError);
}

TEST(ListBoxModel, SelectionAndCaretFollowInsertsAndDeletes) {
    ListBoxModel single = Filled(ListSelectMode::Single, 4);
    single.SetCurSel(2);
    // The selection stays with its item, not its index. "item 2" moves from 2 to 3 when a row goes
    // in above it, and back to 2 when row 1 is deleted.
    single.Insert(0, "new");
    EXPECT_EQ(single.GetCurSel(), 3);
    // Delete returns the number of rows left.
    EXPECT_EQ(single.Delete(1), 4);
    EXPECT_EQ(single.GetCurSel(), 2);
    EXPECT_EQ(single.Delete(2), 3);  // the selected item goes: no selection
    EXPECT_EQ(single.GetCurSel(), kListError);

    ListBoxModel multi = Filled(ListSelectMode::Extended, 3);
    multi.ClickItem(2);
    EXPECT_EQ(multi.Delete(2), 2);
    EXPECT_EQ(multi.GetCaret(), 1);  // stays on an existing item
    EXPECT_EQ(multi.SelCount(), 0);
    multi.Reset();
    EXPECT_EQ(multi.Count(), 0);
    // An emptied list still reports caret 0, although row 0 no longer exists.
    EXPECT_EQ(multi.GetCaret(), 0);
    EXPECT_EQ(multi.GetSel(0), kListError);
}

TEST(ListBoxModel, TopIndexKeepsTheCaretInView) {
    ListBoxModel m = Filled(ListSelectMode::Single, 20);
    m.visibleRows = 5;
    m.SetCurSel(12);
    // Scrolls only as far as needed: with 5 rows in view, row 12 becomes the last one shown, so
    // the top is 12 - 5 + 1 = 8. Going up to row 3 makes that row the top.
    EXPECT_EQ(m.top, 8);
    m.SetCurSel(3);
    EXPECT_EQ(m.top, 3);
    EXPECT_EQ(m.SetTop(10), 0);
    // An explicit SetTop may scroll the caret, still on row 3, out of view.
    EXPECT_EQ(m.top, 10);
}

TEST(ComboModel, SelectedTextIsTheBoxText) {
    plat::ComboModel c;
    c.list.Add(" ボーン　モーション");
    c.list.Add("グループ モーション");
    EXPECT_EQ(c.Selection(), kListError);
    EXPECT_EQ(c.SelectedText(), "");
    c.list.SetCurSel(1);
    EXPECT_EQ(c.SelectedText(), "グループ モーション");
}

}  // namespace
