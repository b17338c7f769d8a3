// Tree view class. Every change of the selection, by the user or the program, is reported to the
// parent as tvn::SelChanged, as the editors expect when they refill a tree.
#include <algorithm>

#include "platform/win/control_internal.h"

namespace plat::detail {

namespace {
// Turns tree view messages into calls on a TreeModel and tells the parent when the selection
// changes. Selections by message, mouse or keyboard go through TreeSelectAction, which updates the
// model, scrolls the item into view and then notifies; a deletion that moves the selection
// notifies by itself. Clicks and arrow keys find their item by its index in the list from
// VisibleRows, and this height converts pixels to rows.
constexpr int kRowHeight = 16;

void NotifySelChanged(Window w, TreeItem oldItem, TreeItem newItem, std::uint32_t action) {
    ControlState* s = GetState(w, ControlKind::TreeView);
    const Window parent = GetParent(w);
    if (!s || !parent) return;
    TreeNotify n;
    // The record lives on this stack frame and is gone once SendMessage returns, so a parent that
    // needs it later must copy it.
    n.header = {w, GetWindowId(w), tvn::SelChanged};
    n.action = action;
    n.oldItem = oldItem;
    n.newItem = newItem;
    // The old item may be gone already (deleted); its data then reads 0.
    if (const TreeNode* node = s->tree.Node(oldItem)) n.oldData = node->data;
    if (const TreeNode* node = s->tree.Node(newItem)) n.newData = node->data;
    SendMessage(parent, msg::Notify, static_cast<WParam>(GetWindowId(w)), reinterpret_cast<LParam>(&n));
}
}  // namespace

bool TreeSelectAction(Window w, TreeItem item, std::uint32_t action) {
    ControlState* s = GetState(w, ControlKind::TreeView);
    if (!s) return false;
    const TreeItem old = s->tree.Selection();
    bool changed = false;
    // A stale handle stops here with nothing changed, while tvi::None passes and clears the
    // selection. Selecting the current item again still scrolls to it and returns true, but sends
    // no notification.
    if (!s->tree.Select(item, &changed)) return false;
    if (item != tvi::None) s->tree.EnsureVisible(item);
    if (changed) NotifySelChanged(w, old, item, action);
    return true;
}

LResult TreeViewProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::TreeView, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::TreeView);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    TreeModel& tree = s->tree;
    // This is a real handle only for messages that carry an item in lParam; the cases where lParam
    // is a pointer or a point do not use it.
    const TreeItem item = static_cast<TreeItem>(lParam);
    switch (message) {
    case msg::Create: {
        const auto* desc = reinterpret_cast<const WindowDesc*>(lParam);
        // Only whole rows count: a height of 100 gives 100 / 16 = 6. The minimum of 1 covers a
        // tree created without a height.
        tree.visibleRows = std::max(1, (desc ? desc->height : 0) / kRowHeight);
        return 0;
    }
    case msg::Size:
        tree.visibleRows = std::max(1, PointY(lParam) / kRowHeight);
        break;
    case ctl::GetDlgCode: return dlgc::WantArrows;
    case tvm::InsertItem: {
        const auto* ins = reinterpret_cast<const TreeInsert*>(lParam);
        if (!ins) return 0;
        return tree.Insert(ins->parent, ins->after, ins->text, ins->data);
    }
    case tvm::DeleteItem: {
        // Read before Delete, which overwrites the selection when it lies in the deleted branch.
        const TreeItem old = tree.Selection();
        bool moved = false;
        if (!tree.Delete(item, &moved)) return 0;
        if (moved) NotifySelChanged(w, old, tree.Selection(), tvc::Unknown);
        return 1;
    }
    case tvm::Expand: {
        const auto how = static_cast<TreeExpand>(wParam);
        // The cast accepts any number, and the model's Expand would return true for an unknown
        // value without doing anything, so such values are refused here.
        if (how != TreeExpand::Expand && how != TreeExpand::Collapse && how != TreeExpand::Toggle) return 0;
        return tree.Expand(item, how) ? 1 : 0;
    }
    case tvm::EnsureVisible: return tree.EnsureVisible(item) ? 1 : 0;
    case tvm::SelectItem:
        if (wParam != tvgn::Caret) return 0;
        return TreeSelectAction(w, item, tvc::Unknown) ? 1 : 0;
    case tvm::GetNextItem:
        switch (wParam) {
        case tvgn::Root: return tree.FirstTop();
        case tvgn::Next: return tree.Next(item);
        case tvgn::Previous: return tree.Prev(item);
        case tvgn::Parent: return tree.Parent(item);
        case tvgn::Child: return tree.Child(item);
        case tvgn::Caret: return tree.Selection();
        case tvgn::FirstVisible: {
            const std::vector<TreeItem> rows = tree.VisibleRows();
            return tree.TopRow() < static_cast<int>(rows.size()) ? rows[tree.TopRow()] : tvi::None;
        }
        default: return tvi::None;
        }
    case tvm::GetItem: {
        auto* info = reinterpret_cast<TreeItemInfo*>(lParam);
        const TreeNode* node = info ? tree.Node(info->item) : nullptr;
        if (!node) return 0;
        info->text = node->text;
        info->data = node->data;
        info->expanded = node->expanded;
        return 1;
    }
    case tvm::SetItem: {
        const auto* info = reinterpret_cast<const TreeItemInfo*>(lParam);
        // SetText doubles as the check that the item exists. All three fields are then written, so
        // a caller that wants to change only the text must fill in the current data and expanded
        // flag too.
        if (!info || !tree.SetText(info->item, info->text)) return 0;
        tree.SetData(info->item, info->data);
        tree.Expand(info->item, info->expanded ? TreeExpand::Expand : TreeExpand::Collapse);
        return 1;
    }
    case tvm::GetCount: return tree.Count();
    case msg::LButtonDown: {
        SetFocus(w);
        const std::vector<TreeItem> rows = tree.VisibleRows();
        // With row 3 at the top, a click at y = 40 gives 3 + 40 / 16 = row 5. A click below the
        // last row takes the focus but leaves the selection alone.
        const int row = tree.TopRow() + PointY(lParam) / kRowHeight;
        if (row >= 0 && row < static_cast<int>(rows.size())) TreeSelectAction(w, rows[row], tvc::ByMouse);
        return 0;
    }
    case msg::KeyDown: {
        const int k = static_cast<int>(wParam);
        const TreeItem sel = tree.Selection();
        if (k == key::Right && sel) {
            tree.Expand(sel, TreeExpand::Expand);
            return 0;
        }
        if (k == key::Left && sel) {
            tree.Expand(sel, TreeExpand::Collapse);
            return 0;
        }
        if (k != key::Up && k != key::Down) break;
        const std::vector<TreeItem> rows = tree.VisibleRows();
        if (rows.empty()) return 0;
        const auto at = std::find(rows.begin(), rows.end(), sel);
        // Without a selection, or with one hidden in a collapsed branch, either key goes to the
        // first row. At the ends the clamp holds: Down on row 4 of 5 gives 5, then 4 again, and no
        // change is reported.
        int row = at == rows.end() ? 0 : static_cast<int>(at - rows.begin()) + (k == key::Down ? 1 : -1);
        row = std::clamp(row, 0, static_cast<int>(rows.size()) - 1);
        TreeSelectAction(w, rows[row], tvc::ByKeyboard);
        return 0;
    }
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

}  // namespace plat::detail
