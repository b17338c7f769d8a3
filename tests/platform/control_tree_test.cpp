/*
 * Exercises the tree model through the handles that its inserts return. Items are placed relative
 * to a parent and a sibling position, and the display rows come from walking the expanded ones.
 * Deleting, selecting and scrolling work on the same handles, so the tests follow how the
 * selection moves on a deletion, when a handle stops being valid and how the top row changes.
 */
#include <gtest/gtest.h>

#include "platform/win/control_models.h"

namespace {

using plat::TreeItem;
using plat::TreeModel;
namespace tvi = plat::tvi;

// Turns handles into texts so that an order can be compared readably. Node's result is used
// unchecked, so the handles must be valid.
std::vector<std::string> Texts(const TreeModel& t, const std::vector<TreeItem>& items) {
    std::vector<std::string> out;
    for (TreeItem i : items) out.push_back(t.Node(i)->text);
    return out;
}

// The bone tree of a model: bone 0 and the root's own children at the top level, the rest under
// their parents, each parent expanded after its child is inserted.
TEST(TreeModel, InsertUnderParentsAndRoot) {
    TreeModel t;
    // Entry 0 means the top level, even for bone 0's own children. A parent must come before its
    // children, because its handle is read from items while the loop runs: bone 4 uses items[3].
    const int parents[] = {0, 0, 1, 1, 3, 0};
    TreeItem items[6];
    for (int b = 0; b < 6; ++b) {
        const std::string text = b == 0 ? " 0  親ボーン" : " " + std::to_string(b) + "  bone";
        const TreeItem parent = (parents[b] == 0) ? tvi::Root : items[parents[b]];
        items[b] = t.Insert(parent, tvi::Last, text, b);
        ASSERT_NE(items[b], tvi::None);
        // Without this the deeper bones would exist but be missing from VisibleRows. The root
        // itself needs no expanding.
        if (parent != tvi::Root) t.Expand(parent, plat::TreeExpand::Expand);
    }
    EXPECT_EQ(t.Count(), 6);
    EXPECT_EQ(t.FirstTop(), items[0]);
    EXPECT_EQ(t.Next(items[0]), items[1]);
    EXPECT_EQ(t.Next(items[1]), items[5]);
    EXPECT_EQ(t.Child(items[1]), items[2]);
    EXPECT_EQ(t.Next(items[2]), items[3]);
    EXPECT_EQ(t.Prev(items[3]), items[2]);
    EXPECT_EQ(t.Parent(items[4]), items[3]);
    EXPECT_EQ(t.Parent(items[1]), tvi::None);
    EXPECT_EQ(t.Node(items[4])->data, 4);
    // Display order: pre-order through expanded items.
    EXPECT_EQ(t.VisibleRows(), (std::vector<TreeItem>{items[0], items[1], items[2], items[3], items[4], items[5]}));
    // Collapsing bone 1 hides its whole subtree, including bone 4 two levels down, while its
    // sibling bone 5 stays.
    t.Expand(items[1], plat::TreeExpand::Collapse);
    EXPECT_EQ(t.VisibleRows(), (std::vector<TreeItem>{items[0], items[1], items[5]}));
}

TEST(TreeModel, InsertFirstAfterAndSorted) {
    TreeModel t;
    const TreeItem b = t.Insert(tvi::Root, tvi::Last, "b");
    const TreeItem a = t.Insert(tvi::Root, tvi::First, "a");
    const TreeItem d = t.Insert(tvi::Root, tvi::Last, "d");
    t.Insert(tvi::Root, b, "b2");
    // Sort finds the place by text: "c" goes between "b2" and "d".
    t.Insert(tvi::Root, tvi::Sort, "c");
    EXPECT_EQ(Texts(t, t.VisibleRows()), (std::vector<std::string>{"a", "b", "b2", "c", "d"}));
    // `after` must be a child of the given parent; stale or foreign handles are refused.
    const TreeItem child = t.Insert(a, tvi::Last, "a1");
    EXPECT_EQ(t.Insert(d, child, "x"), tvi::None);
    EXPECT_EQ(t.Insert(12345, tvi::Last, "x"), tvi::None);
    // Five top-level items plus "a1"; the two refused inserts added nothing.
    EXPECT_EQ(t.Count(), 6);
}

TEST(TreeModel, DeleteMovesTheSelectionAndHandlesGoStale) {
    TreeModel t;
    const TreeItem a = t.Insert(tvi::Root, tvi::Last, "a");
    const TreeItem a1 = t.Insert(a, tvi::Last, "a1");
    const TreeItem a2 = t.Insert(a, tvi::Last, "a2");
    const TreeItem b = t.Insert(tvi::Root, tvi::Last, "b");
    bool changed = false;
    ASSERT_TRUE(t.Select(a1, &changed));
    EXPECT_TRUE(changed);
    // Selecting the selected item again succeeds, but the flag is written as false.
    t.Select(a1, &changed);
    EXPECT_FALSE(changed);

    bool moved = false;
    ASSERT_TRUE(t.Delete(a1, &moved));  // to the next sibling
    EXPECT_TRUE(moved);
    EXPECT_EQ(t.Selection(), a2);
    ASSERT_TRUE(t.Delete(a2, &moved));  // no sibling left: to the parent
    EXPECT_EQ(t.Selection(), a);
    EXPECT_FALSE(t.Valid(a1));
    EXPECT_EQ(t.Node(a1), nullptr);
    EXPECT_FALSE(t.Select(a1));
    EXPECT_FALSE(t.Delete(a1));
    // A fresh insert never gets a used handle back.
    const TreeItem c = t.Insert(tvi::Root, tvi::Last, "c");
    EXPECT_NE(c, a1);
    EXPECT_NE(c, a2);

    // The flag still holds true from the last deletion, so this also shows that Delete resets it.
    ASSERT_TRUE(t.Delete(b, &moved));  // not selected: nothing moves
    EXPECT_FALSE(moved);
    // Deleting the root handle empties the tree. It counts as a move because "a" was selected.
    ASSERT_TRUE(t.Delete(tvi::Root, &moved));
    EXPECT_TRUE(moved);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Selection(), tvi::None);
    EXPECT_EQ(t.FirstTop(), tvi::None);
    EXPECT_FALSE(t.Valid(a));
}

TEST(TreeModel, EnsureVisibleExpandsAncestorsAndScrolls) {
    TreeModel t;
    t.visibleRows = 3;
    TreeItem parent = tvi::Root;
    std::vector<TreeItem> chain;
    for (int i = 0; i < 6; ++i) {
        parent = t.Insert(parent, tvi::Last, "level " + std::to_string(i));
        chain.push_back(parent);
    }
    // No level is expanded yet, so only "level 0" has a row.
    EXPECT_EQ(t.VisibleRows().size(), 1u);
    ASSERT_TRUE(t.EnsureVisible(chain[5]));
    EXPECT_EQ(t.VisibleRows().size(), 6u);
    // The last of 6 rows must fit into a view of 3, so the top becomes 5 - 3 + 1 = 3. Row 1 then
    // lies above the view and becomes the top itself.
    EXPECT_EQ(t.TopRow(), 3);  // rows 3, 4, 5 shown
    ASSERT_TRUE(t.EnsureVisible(chain[1]));
    EXPECT_EQ(t.TopRow(), 1);
    EXPECT_FALSE(t.EnsureVisible(999));
}

}  // namespace
