// Tree view state: linked items with handles that are never reused, expansion and selection.
#include "platform/win/control_models.h"

#include <algorithm>

namespace plat {

// Keeps a tree in a flat vector of slots whose nodes refer to each other by handle, a handle being
// the slot's index plus one. Lookups go through Get, which answers null for tvi::None, a number
// past the end or a freed slot, and the public calls turn that into false or tvi::None. Freed
// slots stay in the vector, so an old handle goes stale instead of naming a newer item. Expansion
// decides which items VisibleRows lists, and the top row is an index into that list.
TreeModel::Slot* TreeModel::Get(TreeItem item) {
    if (item == tvi::None || item > slots_.size()) return nullptr;
    Slot& s = slots_[item - 1];
    return s.used ? &s : nullptr;
}

const TreeModel::Slot* TreeModel::Get(TreeItem item) const {
    return const_cast<TreeModel*>(this)->Get(item);
}

bool TreeModel::Valid(TreeItem item) const {
    return Get(item) != nullptr;
}

const TreeNode* TreeModel::Node(TreeItem item) const {
    const Slot* s = Get(item);
    return s ? &s->node : nullptr;
}

// Checks the parent and the sibling before a slot is added, so a refused call changes nothing. To
// become the first child an item needs tvi::First; tvi::None as the sibling is refused.
TreeItem TreeModel::Insert(TreeItem parent, TreeItem after, std::string_view text, std::intptr_t data) {
    if (parent != tvi::Root && !Valid(parent)) return tvi::None;
    const TreeItem parentLink = parent == tvi::Root ? tvi::None : parent;
    TreeItem& head = parentLink == tvi::None ? firstTop_ : Get(parentLink)->node.firstChild;

    // Find the sibling the new item follows (None: it becomes the first child).
    TreeItem prev = tvi::None;
    if (after == tvi::First) {
        prev = tvi::None;
    } else if (after == tvi::Last || after == tvi::Sort) {
        for (TreeItem i = head; i != tvi::None; i = Get(i)->node.nextSibling) {
            // Stops before the first sibling with a greater text, so equal texts keep their order
            // of insertion. Between "a" and "c", a new "b" stops at "c" and follows "a". This
            // relies on the siblings being in order already.
            if (after == tvi::Sort && Get(i)->node.text > text) break;
            prev = i;
        }
    } else {
        const Slot* a = Get(after);
        if (!a || a->node.parent != parentLink) return tvi::None;
        prev = after;
    }

    slots_.push_back(Slot{});
    const TreeItem item = static_cast<TreeItem>(slots_.size());
    // Handles stay below the special values; a tree never gets that many items in practice.
    if (item >= tvi::Root) {
        slots_.pop_back();
        return tvi::None;
    }
    TreeNode& node = slots_.back().node;
    slots_.back().used = true;
    node.parent = parentLink;
    node.text = std::string(text);
    node.data = data;
    node.prevSibling = prev;
    if (prev == tvi::None) {
        // The list head is looked up again because push_back may have moved the slots, which
        // leaves the reference taken above dangling.
        TreeItem& first = parentLink == tvi::None ? firstTop_ : Get(parentLink)->node.firstChild;
        node.nextSibling = first;
        first = item;
    } else {
        node.nextSibling = Get(prev)->node.nextSibling;
        Get(prev)->node.nextSibling = item;
    }
    // Both branches have set nextSibling by now, so one line repairs the back link of the item
    // that follows.
    if (node.nextSibling != tvi::None) Get(node.nextSibling)->node.prevSibling = item;
    ++count_;
    return item;
}

// Takes an item out of its sibling list and leaves its children attached. With siblings A, B and
// C, unlinking B joins A and C; unlinking A makes B the first child, or the first top item. The
// handle must be valid.
void TreeModel::Unlink(TreeItem item) {
    TreeNode& n = Get(item)->node;
    if (n.prevSibling != tvi::None) Get(n.prevSibling)->node.nextSibling = n.nextSibling;
    else if (n.parent != tvi::None) Get(n.parent)->node.firstChild = n.nextSibling;
    else firstTop_ = n.nextSibling;
    if (n.nextSibling != tvi::None) Get(n.nextSibling)->node.prevSibling = n.prevSibling;
    n.prevSibling = n.nextSibling = tvi::None;
}

// Frees an item and all below it, children first. It does not repair links from outside the
// branch, so Delete either unlinks the item before or drops the whole top list after.
void TreeModel::Free(TreeItem item) {
    Slot* s = Get(item);
    for (TreeItem c = s->node.firstChild; c != tvi::None;) {
        // Read before Free, which resets the child's node and its links.
        const TreeItem next = Get(c)->node.nextSibling;
        Free(c);
        c = next;
    }
    s->used = false;
    s->node = TreeNode{};
    --count_;
}

// Climbs the parent links from the item, so an item also contains itself.
bool TreeModel::Contains(TreeItem ancestor, TreeItem item) const {
    for (TreeItem i = item; i != tvi::None; i = Get(i)->node.parent) {
        if (i == ancestor) return true;
    }
    return false;
}

bool TreeModel::Delete(TreeItem item, bool* moved) {
    if (moved) *moved = false;
    if (item == tvi::Root) {
        // Clearing an empty selection is no move, so the caller has nothing to report.
        if (moved) *moved = selection_ != tvi::None;
        for (TreeItem i = firstTop_; i != tvi::None;) {
            const TreeItem next = Get(i)->node.nextSibling;
            Free(i);
            i = next;
        }
        firstTop_ = tvi::None;
        selection_ = tvi::None;
        topRow_ = 0;
        return true;
    }
    if (!Valid(item)) return false;
    if (selection_ != tvi::None && Contains(item, selection_)) {
        const TreeNode& n = Get(item)->node;
        // Prefers the next sibling, then the previous one, then the parent; the only top item
        // leaves tvi::None. This must come before Unlink, which clears the sibling links.
        selection_ = n.nextSibling != tvi::None ? n.nextSibling : n.prevSibling != tvi::None ? n.prevSibling : n.parent;
        if (moved) *moved = true;
    }
    Unlink(item);
    Free(item);
    // Fewer rows may be left than the top row's index: with 7 on top and 5 rows remaining it
    // becomes 4, and an empty tree gives 0.
    topRow_ = std::min(topRow_, std::max(0, static_cast<int>(VisibleRows().size()) - 1));
    return true;
}

// Changes the flag alone, also on an item without children. The selection stays where it is even
// when a collapse hides it.
bool TreeModel::Expand(TreeItem item, TreeExpand how) {
    Slot* s = Get(item);
    if (!s) return false;
    switch (how) {
    case TreeExpand::Expand: s->node.expanded = true; break;
    case TreeExpand::Collapse: s->node.expanded = false; break;
    case TreeExpand::Toggle: s->node.expanded = !s->node.expanded; break;
    }
    return true;
}

std::vector<TreeItem> TreeModel::VisibleRows() const {
    std::vector<TreeItem> rows;
    // Depth-first pre-order, entering only expanded items.
    std::vector<TreeItem> stack;
    if (firstTop_ != tvi::None) stack.push_back(firstTop_);
    while (!stack.empty()) {
        const TreeItem i = stack.back();
        stack.pop_back();
        const TreeNode& n = Get(i)->node;
        rows.push_back(i);
        // The sibling is pushed before the child so that the child is popped first. With A
        // expanded over A1 and followed by B, the rows come out as A, A1, B.
        if (n.nextSibling != tvi::None) stack.push_back(n.nextSibling);
        if (n.expanded && n.firstChild != tvi::None) stack.push_back(n.firstChild);
    }
    return rows;
}

bool TreeModel::EnsureVisible(TreeItem item) {
    if (!Valid(item)) return false;
    // The ancestors must be open before the rows are built, or the search below would not find the
    // item.
    for (TreeItem p = Get(item)->node.parent; p != tvi::None; p = Get(p)->node.parent) Get(p)->node.expanded = true;
    const std::vector<TreeItem> rows = VisibleRows();
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), item) - rows.begin());
    const int shown = std::max(1, visibleRows);
    if (row < topRow_) topRow_ = row;
    else if (row >= topRow_ + shown) topRow_ = row - shown + 1;
    return true;
}

bool TreeModel::Select(TreeItem item, bool* changed) {
    if (changed) *changed = false;
    if (item != tvi::None && !Valid(item)) return false;
    if (changed) *changed = item != selection_;
    selection_ = item;
    return true;
}

// The item keeps its place among its siblings, even if it was inserted in sorted order.
bool TreeModel::SetText(TreeItem item, std::string_view text) {
    Slot* s = Get(item);
    if (!s) return false;
    s->node.text = std::string(text);
    return true;
}

bool TreeModel::SetData(TreeItem item, std::intptr_t data) {
    Slot* s = Get(item);
    if (!s) return false;
    s->node.data = data;
    return true;
}

TreeItem TreeModel::Child(TreeItem item) const {
    if (item == tvi::Root) return firstTop_;
    const Slot* s = Get(item);
    return s ? s->node.firstChild : tvi::None;
}

TreeItem TreeModel::Next(TreeItem item) const {
    const Slot* s = Get(item);
    return s ? s->node.nextSibling : tvi::None;
}

TreeItem TreeModel::Prev(TreeItem item) const {
    const Slot* s = Get(item);
    return s ? s->node.prevSibling : tvi::None;
}

// A top item answers tvi::None, not tvi::Root, because Insert stores it that way.
TreeItem TreeModel::Parent(TreeItem item) const {
    const Slot* s = Get(item);
    return s ? s->node.parent : tvi::None;
}

}  // namespace plat
