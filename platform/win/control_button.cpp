// Button class: push, default push, check box, radio button, group box.
#include "platform/win/control_internal.h"

namespace plat::detail {

namespace {
// Turns mouse, key and control messages into changes of a button's record and reports them to the
// parent. ButtonProc lets CommonControlMessage create or free the record, then works on it through
// GetState. Mouse release, Space and bm::Click all end in ButtonClickAction, which updates the
// check state, clears the rest of an auto radio group and then notifies the parent. StaticProc
// shares the record handling but has no model to set up.
ButtonKind KindFromStyle(std::uint32_t style) {
    switch (style & bs::TypeMask) {
    case bs::DefPush: return ButtonKind::DefPush;
    case bs::CheckBox: return ButtonKind::CheckBox;
    case bs::AutoCheckBox: return ButtonKind::AutoCheckBox;
    case bs::Radio: return ButtonKind::Radio;
    case bs::AutoRadio: return ButtonKind::AutoRadio;
    case bs::GroupBox: return ButtonKind::GroupBox;
    default: return ButtonKind::Push;
    }
}

// An auto radio button that becomes checked unchecks the other auto radio buttons of its group.
void UncheckGroupSiblings(Window w) {
    const Window parent = GetParent(w);
    if (!parent) return;
    const std::vector<Window> siblings = GetChildren(parent);
    std::vector<std::uint32_t> styles;
    int index = -1;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        // Each child goes in, button or not, so a position in styles is the same position in
        // siblings and a ws::Group on another kind of control still bounds the group.
        styles.push_back(GetWindowStyle(siblings[i]));
        if (siblings[i] == w) index = static_cast<int>(i);
    }
    if (index < 0) return;
    int first, last;
    GroupBounds(styles, index, first, last);
    for (int i = first; i <= last; ++i) {
        if (i == index) continue;
        // The kind test skips labels and other controls inside the group. The mark is cleared
        // straight in the record, so no notification goes out for the siblings.
        ControlState* s = GetState(siblings[i], ControlKind::Button);
        if (s && s->button.kind == ButtonKind::AutoRadio) s->button.check = 0;
    }
}
}  // namespace

void ButtonClickAction(Window w) {
    ControlState* s = GetState(w, ControlKind::Button);
    if (!s || s->button.kind == ButtonKind::GroupBox) return;
    // The state changes first, so the parent's command handler reads the new state.
    if (s->button.Click() && s->button.kind == ButtonKind::AutoRadio) UncheckGroupSiblings(w);
    // This stays last: the parent's handler may destroy the button, and s would then dangle.
    NotifyCommand(w, bn::Clicked);
}

LResult ButtonProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    // On msg::Create this stores the record and returns false, so the GetState below already finds
    // it.
    if (CommonControlMessage(w, ControlKind::Button, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::Button);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    switch (message) {
    case msg::Create:
        s->button.kind = KindFromStyle(s->style);
        return 0;
    case ctl::GetDlgCode: {
        const ButtonKind k = s->button.kind;
        if (k == ButtonKind::GroupBox) return dlgc::Static;
        LResult code = dlgc::Button;
        if (k == ButtonKind::Push || k == ButtonKind::DefPush) code |= dlgc::PushButton;
        if (k == ButtonKind::DefPush) code |= dlgc::DefPushButton;
        if (k == ButtonKind::AutoRadio) code |= dlgc::AutoRadio;
        return code;
    }
    case bm::GetCheck:
        return s->button.check;
    // Any nonzero wParam counts as 1. Unlike bm::Click, this neither clears the group nor notifies
    // the parent.
    case bm::SetCheck:
        s->button.SetCheck(wParam ? 1 : 0);
        return 0;
    case bm::Click:
        ButtonClickAction(w);
        return 0;
    case msg::LButtonDown:
        if (s->button.kind == ButtonKind::GroupBox) return 0;
        SetFocus(w);
        SetCapture(w);
        s->pressed = true;
        return 0;
    case msg::LButtonUp: {
        if (!s->pressed) return 0;
        // The press ends and the capture goes before the action, so the parent's handler runs with
        // the mouse free. A release outside the client area drops the click.
        s->pressed = false;
        ReleaseCapture();
        const Rect client = GetClientRect(w);
        if (client.Contains(PointX(lParam), PointY(lParam))) ButtonClickAction(w);
        return 0;
    }
    case msg::KeyDown:
        if (wParam == static_cast<WParam>(key::Space)) {
            ButtonClickAction(w);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

// Static: text and etched lines; never takes the focus or sends anything.
LResult StaticProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::Static, message, wParam, lParam, out)) return out;
    if (message == msg::Create) return 0;
    if (message == ctl::GetDlgCode) return dlgc::Static;
    return DefaultWindowProc(w, message, wParam, lParam);
}

}  // namespace plat::detail
