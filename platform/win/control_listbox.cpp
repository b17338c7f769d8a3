// List box and combo box classes.
#include <algorithm>

#include "platform/win/control_internal.h"

namespace plat::detail {

namespace {
// A null address in lParam reads as empty text, so adding or inserting without a text still
// creates an item, and the string view made from the result is never built on a null pointer.
const char* TextParam(LParam lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? text : "";
}

bool Notifies(const ControlState& s) {
    return s.style & lbs::Notify;
}

// Partly shown rows are not counted, and both the divisor and the result are held at 1 or more. A
// height of 100 with 16-pixel items gives 100 / 16 = 6 rows; a height of 0 gives 1.
void SetVisibleRows(ControlState& s, int clientHeight) {
    s.list.visibleRows = std::max(1, clientHeight / std::max(1, s.list.itemHeight));
}

// Messages that list boxes and combo boxes answer alike, on the list model.
bool ListMessage(ListBoxModel& list, std::uint32_t message, WParam wParam, LParam lParam, bool combo, LResult& out) {
    // Going through a signed pointer-sized integer lets a caller's -1 arrive as index -1, which
    // Insert takes as "append".
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    const std::uint32_t base = combo ? cbm::AddString : lbm::AddString;
    // Both message families place these operations at the same offsets from their AddString, so
    // one switch serves both. The subtraction is unsigned: a message below the base wraps to a
    // huge value and ends in the default case.
    switch (message - base) {
    case 0x00: out = list.Add(TextParam(lParam)); return true;
    case 0x01: out = list.Insert(index, TextParam(lParam)); return true;
    case 0x02: out = list.Delete(index); return true;
    case 0x03: list.Reset(); out = 0; return true;
    case 0x04: out = list.Count(); return true;
    case 0x05: {
        std::string text;
        if (!list.Text(index, text)) {
            out = kListError;
            return true;
        }
        // For this message lParam is the address of a std::string, not of a character buffer. When
        // it is null the caller still gets the length, which counts UTF-8 bytes.
        if (auto* dest = reinterpret_cast<std::string*>(lParam)) *dest = text;
        out = static_cast<LResult>(text.size());
        return true;
    }
    case 0x06: {
        std::string text;
        out = list.Text(index, text) ? static_cast<LResult>(text.size()) : kListError;
        return true;
    }
    default: return false;
    }
}
}  // namespace

// Mouse clicks and arrow keys both end here. The model changes before the notification goes out,
// so a parent that queries the list while handling SelChange reads the new selection. An index
// outside the list, as from a click below the last item, returns false and reports nothing.
bool ListBoxClickAction(Window w, int index, bool shift, bool ctrl) {
    ControlState* s = GetState(w, ControlKind::ListBox);
    if (!s || index < 0 || index >= s->list.Count()) return false;
    s->list.ClickItem(index, shift, ctrl);
    // Every click that lands on an item is reported, as a selection change, to a notify parent.
    if (Notifies(*s)) NotifyCommand(w, lbn::SelChange);
    return true;
}

LResult ListBoxProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::ListBox, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::ListBox);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    ListBoxModel& list = s->list;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    // The return value of ListMessage can be ignored, because a message it declines leaves `out`
    // at its initial 0.
    if (message >= lbm::AddString && message <= lbm::GetTextLen) {
        ListMessage(list, message, wParam, lParam, false, out);
        return out;
    }
    switch (message) {
    case msg::Create: {
        // ExtendedSel is tested first, so it wins when both style bits are set.
        list.mode = (s->style & lbs::ExtendedSel)   ? ListSelectMode::Extended
                    : (s->style & lbs::MultipleSel) ? ListSelectMode::Multiple
                                                     : ListSelectMode::Single;
        list.sorted = s->style & lbs::Sort;
        const auto* desc = reinterpret_cast<const WindowDesc*>(lParam);
        SetVisibleRows(*s, desc ? desc->height : 0);
        return 0;
    }
    case msg::Size:
        // The new size is packed in lParam like a point, so PointY yields the height. The break
        // lets the default procedure see the message as well.
        SetVisibleRows(*s, PointY(lParam));
        break;
    // Tells a dialog to leave the arrow keys to the list, whose KeyDown case needs them; otherwise
    // they would move the focus between controls.
    case ctl::GetDlgCode: return dlgc::WantArrows;
    case lbm::SetCurSel: return list.SetCurSel(index);
    case lbm::GetCurSel: return list.GetCurSel();
    // Here wParam is the select flag and the item index comes in lParam, so `index` is not used.
    case lbm::SetSel: return list.SetSel(wParam != 0, static_cast<int>(lParam));
    case lbm::GetSel: return list.GetSel(index);
    case lbm::GetSelCount: return list.SelCount();
    case lbm::SetCaretIndex: return list.SetCaret(index);
    case lbm::GetCaretIndex: return list.GetCaret();
    case lbm::SetTopIndex: return list.SetTop(index);
    case lbm::GetTopIndex: return list.top;
    case lbm::SetItemHeight:
        // A height outside 1 to 255 is refused before anything changes. The accepted one must be
        // stored before SetVisibleRows runs, as that divides by it.
        if (lParam < 1 || lParam > 255) return kListError;
        list.itemHeight = static_cast<int>(lParam);
        SetVisibleRows(*s, GetClientRect(w).Height());
        return 0;
    case lbm::GetItemHeight: return list.itemHeight;
    case lbm::SetItemData: return list.SetData(index, lParam);
    case lbm::GetItemData: return list.GetData(index);
    case lbm::FindStringExact: return list.FindExact(TextParam(lParam), index);
    case msg::LButtonDown: {
        SetFocus(w);
        // With the top index at 3, 16-pixel items and a click at y = 40, the row is 3 + 40 / 16 =
        // 5.
        const int row = list.top + PointY(lParam) / std::max(1, list.itemHeight);
        ListBoxClickAction(w, row, wParam & mk::Shift, wParam & mk::Control);
        return 0;
    }
    case msg::LButtonDoubleClick:
        if (Notifies(*s)) NotifyCommand(w, lbn::DoubleClick);
        return 0;
    case msg::KeyDown: {
        const int k = static_cast<int>(wParam);
        if (list.Count() == 0 || (k != key::Up && k != key::Down)) break;
        // In single mode a SetCaretIndex message can part the caret from the selection, and the
        // selection then wins: with item 4 selected and the caret at 0, Down goes to 5.
        const int from = list.mode == ListSelectMode::Single && list.selection >= 0 ? list.selection : list.caret;
        const int to = std::clamp(from + (k == key::Down ? 1 : -1), 0, list.Count() - 1);
        if (list.mode == ListSelectMode::Multiple) {
            list.SetCaret(to);  // moving the caret does not select in multiple mode
            return 0;
        }
        // The arrow acts as a click on the target row. In extended mode Shift therefore stretches
        // the range from the anchor, and without it the row is selected alone. At either end of
        // the list the clamped target is the same row again, and it is still reported.
        ListBoxClickAction(w, to, IsKeyDown(key::Shift), false);
        return 0;
    }
    case msg::SetFocus:
        if (Notifies(*s)) NotifyCommand(w, lbn::SetFocus);
        return 0;
    case msg::KillFocus:
        if (Notifies(*s)) NotifyCommand(w, lbn::KillFocus);
        return 0;
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Combo box (drop-down list): the window text follows the selected item.

namespace {
// With nothing selected SelectedText is empty, so this also clears the window text.
void ShowSelectedText(Window w, const ControlState& s) {
    SetWindowText(w, s.combo.SelectedText());
}
}  // namespace

// The selection and window text are updated before any notification, so the parent reads the new
// choice in both of them. An open list reports CloseUp ahead of SelChange, and `dropped` is
// cleared first so that a query from the CloseUp handler sees it closed.
bool ComboSelectAction(Window w, int index) {
    ControlState* s = GetState(w, ControlKind::ComboBox);
    if (!s || index < 0 || index >= s->combo.list.Count()) return false;
    s->combo.list.SetCurSel(index);
    ShowSelectedText(w, *s);
    if (s->combo.dropped) {
        s->combo.dropped = false;
        NotifyCommand(w, cbn::CloseUp);
    }
    NotifyCommand(w, cbn::SelChange);
    return true;
}

LResult ComboBoxProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::ComboBox, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::ComboBox);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    ListBoxModel& list = s->combo.list;
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    if (message >= cbm::AddString && message <= cbm::GetLBTextLen) {
        // Deleting the selected item drops the selection to -1, and inserting above it shifts its
        // index; comparing before and after catches both. A reset refreshes the text regardless,
        // since the selection may have been -1 already.
        const int before = list.GetCurSel();
        ListMessage(list, message, wParam, lParam, true, out);
        if (list.GetCurSel() != before || message == cbm::ResetContent) ShowSelectedText(w, *s);
        return out;
    }
    switch (message) {
    case msg::Create:
        list.mode = ListSelectMode::Single;
        list.sorted = s->style & cbs::Sort;
        return 0;
    case ctl::GetDlgCode: return dlgc::WantArrows;
    case cbm::SetCurSel: {
        const LResult r = list.SetCurSel(index);
        // Needed on failure too: an index of -1 or out of range clears the selection, and the
        // shown text has to go with it.
        ShowSelectedText(w, *s);
        return r;
    }
    case cbm::GetCurSel: return list.GetCurSel();
    case cbm::SetItemData: return list.SetData(index, lParam);
    case cbm::GetItemData: return list.GetData(index);
    case cbm::ShowDropDown: {
        const bool open = wParam != 0;
        // Opening an open list or closing a closed one sends no notification; the answer is 1
        // either way.
        if (open != s->combo.dropped) {
            s->combo.dropped = open;
            NotifyCommand(w, open ? cbn::DropDown : cbn::CloseUp);
        }
        return 1;
    }
    case cbm::GetDroppedState: return s->combo.dropped ? 1 : 0;
    case msg::LButtonDown:
        SetFocus(w);
        // A click toggles the list by way of the ShowDropDown case, so it gives the same
        // notifications as the message.
        return ComboBoxProc(w, cbm::ShowDropDown, s->combo.dropped ? 0 : 1, 0);
    case msg::KeyDown: {
        const int k = static_cast<int>(wParam);
        if (list.Count() == 0 || (k != key::Up && k != key::Down)) break;
        const int from = list.GetCurSel();
        // With nothing selected `from` is -1, so Down gives 0 and Up gives -2 clamped to 0: both
        // pick the first item.
        const int to = std::clamp(from + (k == key::Down ? 1 : -1), 0, list.Count() - 1);
        if (to != from) ComboSelectAction(w, to);
        return 0;
    }
    case msg::KillFocus:
        if (s->combo.dropped) ComboBoxProc(w, cbm::ShowDropDown, 0, 0);
        return 0;
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

}  // namespace plat::detail
