// Control classes: registration, per-window state, notifications, and the user's hand.
#include <cstring>

#include "platform/win/control_internal.h"

namespace plat {

namespace detail {

// Keeps one ControlState per control window and gives the rest of the program checked access to
// it. CommonControlMessage hangs the record on the window at creation and frees it at destruction;
// GetState is the way back to it and answers null when the window is not a live control. The
// functions in hand act as a user would: they refuse a control that is not Reachable, then run the
// same actions as the window procedures, so the parent receives the usual notifications.
ControlState* GetState(Window w) {
    auto* s = reinterpret_cast<ControlState*>(GetWindowClassData(w));
    // The class name is checked before the pointer is followed, because a window of some other
    // class may keep anything in its class data. The magic is read only after that.
    if (!s || !IsWindow(w) || GetControlKindFromClass(w) == ControlKind::None) return nullptr;
    return s->magic == ControlState::kMagic ? s : nullptr;
}

ControlState* GetState(Window w, ControlKind kind) {
    ControlState* s = GetState(w);
    return s && s->kind == kind ? s : nullptr;
}

bool CommonControlMessage(Window w, ControlKind kind, std::uint32_t message, WParam, LParam lParam, LResult& out) {
    if (message == msg::Create) {
        auto state = std::make_unique<ControlState>();
        state->kind = kind;
        const auto* desc = reinterpret_cast<const WindowDesc*>(lParam);
        // The style comes from the creation description when there is one, otherwise from the
        // window itself.
        state->style = desc ? desc->style : GetWindowStyle(w);
        // Ownership passes from the unique_ptr to the window's class data; the msg::Destroy branch
        // below deletes the record.
        SetWindowClassData(w, reinterpret_cast<LParam>(state.release()));
        out = 0;
        return false;  // the class goes on to set its model up
    }
    if (message == msg::Destroy) {
        if (ControlState* s = GetState(w)) {
            // The slot is cleared before the delete, so a later GetState returns null instead of a
            // freed record.
            SetWindowClassData(w, 0);
            delete s;
        }
        out = 0;
        return true;
    }
    return false;
}

// The control's id goes in the low half of wParam and the code in the high half, with the sender
// in lParam. Without a parent the notification is dropped.
void NotifyCommand(Window w, std::uint32_t code) {
    const Window parent = GetParent(w);
    if (parent) SendMessage(parent, msg::Command, MakeWParam(static_cast<std::uint32_t>(GetWindowId(w)), code), ToParam(w));
}

// Here the code takes the low half and the position the high half, the other way round from
// NotifyCommand.
void NotifyScroll(Window w, bool vertical, std::uint32_t code, int position) {
    const Window parent = GetParent(w);
    if (parent) {
        SendMessage(parent, vertical ? msg::VScroll : msg::HScroll,
                    MakeWParam(code, static_cast<std::uint32_t>(position)), ToParam(w));
    }
}

bool Reachable(Window w) {
    if (!IsWindow(w) || !IsWindowVisible(w)) return false;
    // A disabled ancestor blocks its children although their own enabled flag stays set, so the
    // whole parent chain is walked, starting with the control itself.
    for (Window p = w; p; p = GetParent(p)) {
        if (!IsWindowEnabled(p)) return false;
    }
    return true;
}

// With ws::Group on entries 0 and 3 of five, index 1 gives first 0 and last 2, and index 3 gives 3
// and 4. The forward scan starts after index, so the control's own ws::Group does not end its
// group. The caller must pass an index within styles.
void GroupBounds(const std::vector<std::uint32_t>& styles, int index, int& first, int& last) {
    const int n = static_cast<int>(styles.size());
    first = index;
    while (first > 0 && !(styles[first] & ws::Group)) --first;
    last = index + 1;
    while (last < n && !(styles[last] & ws::Group)) ++last;
    --last;
}

}  // namespace detail

using namespace detail;

namespace {
struct ClassEntry {
    const char* name;
    ControlKind kind;
    WindowProc proc;
};
// Both registration and the lookup from class name to kind read this table, so one new row serves
// both. GetState returns null for a window whose class is not listed here.
const ClassEntry kClasses[] = {
    {controlclass::Button, ControlKind::Button, ButtonProc},
    {controlclass::Static, ControlKind::Static, StaticProc},
    {controlclass::Edit, ControlKind::Edit, EditProc},
    {controlclass::ListBox, ControlKind::ListBox, ListBoxProc},
    {controlclass::ComboBox, ControlKind::ComboBox, ComboBoxProc},
    {controlclass::TreeView, ControlKind::TreeView, TreeViewProc},
    {controlclass::ScrollBar, ControlKind::ScrollBar, ScrollBarProc},
    {controlclass::TrackBar, ControlKind::TrackBar, TrackBarProc},
};

bool SameName(const std::string& a, const char* b) {
    // The equal lengths make the bounded comparison cover both names in full, so a mere prefix
    // does not match.
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}
}  // namespace

namespace detail {
ControlKind GetControlKindFromClass(Window w) {
    const std::string name = GetWindowClassName(w);
    for (const ClassEntry& c : kClasses) {
        if (SameName(name, c.name)) return c.kind;
    }
    return ControlKind::None;
}
}  // namespace detail

void RegisterControlClasses() {
    for (const ClassEntry& c : kClasses) {
        WindowClassDesc desc;
        desc.name = c.name;
        desc.proc = c.proc;
        desc.style = c.kind == ControlKind::ListBox ? cs::DoubleClicks : 0;
        desc.background = 0xFFF0F0F0u;
        RegisterWindowClass(desc);
    }
}

ControlKind GetControlKind(Window w) {
    const ControlState* s = GetState(w);
    return s ? s->kind : ControlKind::None;
}

// The pointer leads into the window's own record, so it must not be kept beyond the life of the
// window. The same holds for the other model getters below.
const ButtonModel* GetButtonModel(Window w) {
    const ControlState* s = GetState(w, ControlKind::Button);
    return s ? &s->button : nullptr;
}
const ListBoxModel* GetListBoxModel(Window w) {
    const ControlState* s = GetState(w, ControlKind::ListBox);
    return s ? &s->list : nullptr;
}
const ComboModel* GetComboModel(Window w) {
    const ControlState* s = GetState(w, ControlKind::ComboBox);
    return s ? &s->combo : nullptr;
}
const TreeModel* GetTreeModel(Window w) {
    const ControlState* s = GetState(w, ControlKind::TreeView);
    return s ? &s->tree : nullptr;
}
const RangeModel* GetRangeModel(Window w) {
    const ControlState* s = GetState(w);
    // Scroll bars and track bars share the range model, so the kind is tested here rather than
    // passed to GetState.
    return s && (s->kind == ControlKind::ScrollBar || s->kind == ControlKind::TrackBar) ? &s->range : nullptr;
}

EditInteger GetEditInteger(Window edit, bool isSigned) {
    if (!IsWindow(edit)) return {};
    return ParseEditInteger(GetWindowText(edit), isSigned);
}

// ---------------------------------------------------------------------------------------------
// The hand

namespace hand {

// Labels and group boxes refuse the click. Controls other than buttons just take the focus, and
// that counts as success.
bool Click(Window w) {
    if (!Reachable(w)) return false;
    const ControlState* s = GetState(w);
    if (!s) return false;
    if (s->kind == ControlKind::Static) return false;
    if (s->kind == ControlKind::Button && s->button.kind == ButtonKind::GroupBox) return false;
    SetFocus(w);
    if (s->kind == ControlKind::Button) ButtonClickAction(w);
    return true;
}

bool Check(Window w, bool checked) {
    const ButtonModel* b = GetButtonModel(w);
    if (!b || !b->HasCheck() || !Reachable(w)) return false;
    // A button already in the wanted state is left alone, so its parent gets no bn::Clicked.
    if ((b->check == 1) == checked) return true;
    return Click(w);
}

bool SetText(Window edit, std::string_view utf8) {
    if (!Reachable(edit) || !GetState(edit, ControlKind::Edit)) return false;
    // The text is tried on an empty scratch model with the edit's own number and line rules. A
    // refusal therefore leaves the window's text and the focus as they were, and success replaces
    // the old text whole.
    EditModel model;
    const std::uint32_t style = GetState(edit)->style;
    model.numberOnly = style & es::Number;
    model.multiLine = style & es::MultiLine;
    if (!model.TypeText(utf8)) return false;
    SetFocus(edit);
    SetWindowText(edit, model.text);
    return true;
}

bool Type(Window edit, char32_t c) {
    if (!Reachable(edit) || !GetState(edit, ControlKind::Edit)) return false;
    SetFocus(edit);
    return EditTypeAction(edit, c);
}

// The modifiers matter only for a list box; a combo box ignores them.
bool Select(Window w, int index, bool shift, bool ctrl) {
    if (!Reachable(w)) return false;
    if (GetState(w, ControlKind::ListBox)) {
        SetFocus(w);
        return ListBoxClickAction(w, index, shift, ctrl);
    }
    if (GetState(w, ControlKind::ComboBox)) {
        SetFocus(w);
        return ComboSelectAction(w, index);
    }
    return false;
}

bool DoubleClick(Window listBox, int index) {
    // The first click of the pair selects the item, so any notification from that comes before
    // lbn::DoubleClick.
    if (!Select(listBox, index)) return false;
    if (GetState(listBox)->style & lbs::Notify) NotifyCommand(listBox, lbn::DoubleClick);
    return true;
}

bool SelectItem(Window tree, TreeItem item) {
    ControlState* s = GetState(tree, ControlKind::TreeView);
    // A stale item is turned down before the focus moves, so a failed call changes nothing.
    if (!s || !Reachable(tree) || !s->tree.Valid(item)) return false;
    SetFocus(tree);
    return TreeSelectAction(tree, item, tvc::ByMouse);
}

bool ToggleItem(Window tree, TreeItem item) {
    ControlState* s = GetState(tree, ControlKind::TreeView);
    if (!s || !Reachable(tree)) return false;
    return s->tree.Expand(item, TreeExpand::Toggle);
}

bool Scroll(Window scrollBar, std::uint32_t code, int thumb) {
    ControlState* s = GetState(scrollBar, ControlKind::ScrollBar);
    if (!s || !Reachable(scrollBar) || code > sb::EndScroll) return false;
    const bool vertical = s->style & sbs::Vert;
    // Only the two thumb codes carry a position, clamped to the range; the others send 0. The
    // range itself is not moved here: that is left to whoever handles the notification.
    const int pos = (code == sb::ThumbPosition || code == sb::ThumbTrack) ? s->range.Clamp(thumb) : 0;
    NotifyScroll(scrollBar, vertical, code, pos);
    // One call stands for a complete gesture, so an end follows the code. ThumbTrack is the
    // exception, since the thumb is still held.
    if (code != sb::EndScroll && code != sb::ThumbTrack) NotifyScroll(scrollBar, vertical, sb::EndScroll, 0);
    return true;
}

bool Drag(Window trackBar, int position) {
    if (!GetState(trackBar, ControlKind::TrackBar) || !Reachable(trackBar)) return false;
    SetFocus(trackBar);
    TrackBarMoveAction(trackBar, position, sb::ThumbTrack);
    const ControlState* s = GetState(trackBar);
    const bool vertical = s->style & tbs::Vert;
    // The drag ends with the position read back from the record, not the requested one, so the
    // parent hears where the thumb really stopped.
    NotifyScroll(trackBar, vertical, sb::ThumbPosition, s->range.pos);
    NotifyScroll(trackBar, vertical, sb::EndScroll, s->range.pos);
    return true;
}

}  // namespace hand

}  // namespace plat
