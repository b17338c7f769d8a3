// Dialog manager.
#include "platform/win/dialog.h"

#include <memory>

#include "platform/base/text.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/styles.h"

namespace plat {

namespace {
// a * b / c rounded to nearest, halves away from zero.
int MulDivRound(int a, int b, int c) {
    // The product is formed in 64 bits, since two large int values would overflow before the
    // division.
    const long long p = static_cast<long long>(a) * b;
    // Integer division drops the fraction toward zero, so half the divisor is added to the
    // magnitude and the sign put back after. For -7 * 6 / 4 = -10.5 this gives -((42 + 2) / 4) =
    // -11. The divisor must be positive.
    const long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return static_cast<int>(q);
}
}  // namespace

// Derives the average character cell from the point size, at 4/3 pixel a point as on a 96 dpi
// screen. 9 points give a height of 12 and a width of 6; 8 points give 10.67, rounded to 11, and a
// width of (11 + 1) / 2 = 6. A size of zero or less counts as 9.
DialogBaseUnits DialogBaseUnitsForFont(int points) {
    if (points <= 0) points = 9;
    DialogBaseUnits base;
    base.y = MulDivRound(points, 4, 3);
    base.x = (base.y + 1) / 2;
    return base;
}

// A horizontal unit is a quarter of the base width: 50 units at a width of 6 are 300 / 4 = 75
// pixels.
int DialogUnitsToPixelsX(int units, DialogBaseUnits base) {
    return MulDivRound(units, base.x, 4);
}

// A vertical unit is an eighth of the base height: 14 units at a height of 12 are 168 / 8 = 21
// pixels.
int DialogUnitsToPixelsY(int units, DialogBaseUnits base) {
    return MulDivRound(units, base.y, 8);
}

}  // namespace plat

namespace plat {

namespace {
bool CanFocus(const NavControl& c) {
    return c.enabled && c.visible && !c.isStatic;
}

// The group of control i: from the nearest control at or before i with the Group style (or the
// first control) up to the next control with the Group style.
void GroupBounds(const std::vector<NavControl>& controls, int i, int& first, int& last) {
    const int n = static_cast<int>(controls.size());
    first = i;
    while (first > 0 && !(controls[first].style & ws::Group)) --first;
    // The search starts after i, so the control's own Group style does not end its group. Here
    // last is one past the end, and the decrement below makes it inclusive. With Group on controls
    // 2 and 5, control 3 gets the bounds 2 and 4.
    last = i + 1;
    while (last < n && !(controls[last].style & ws::Group)) ++last;
    --last;
}
}  // namespace

// Decides what a navigation key does from the control list alone and touches no window;
// IsDialogMessage carries out the result. A current index outside the list is treated as no focus.
NavResult NavigateDialog(const std::vector<NavControl>& controls, int current, NavKey key) {
    NavResult r;
    const int n = static_cast<int>(controls.size());
    if (current < -1 || current >= n) current = -1;
    switch (key) {
    case NavKey::Escape:
        r.command = dlgid::Cancel;
        return r;
    case NavKey::Enter: {
        // A focused push button takes Enter ahead of the default button.
        if (current >= 0 && controls[current].isPushButton) {
            r.command = controls[current].id;
            return r;
        }
        // Without a default button Enter means Ok, whether or not a control has that id.
        r.command = dlgid::Ok;
        for (const NavControl& c : controls) {
            if (c.isDefPush) {
                r.command = c.id;
                break;
            }
        }
        // A default button that cannot be pressed gives nothing.
        for (const NavControl& c : controls) {
            if (c.id == r.command && c.isPushButton && !c.enabled) r.command = 0;
        }
        return r;
    }
    case NavKey::Tab:
    case NavKey::ShiftTab: {
        if (n == 0) return r;
        // Going back is a step of n - 1 modulo n, which keeps the index from turning negative:
        // with 4 controls, from 0 it gives (0 + 3) % 4 = 3.
        const int step = key == NavKey::Tab ? 1 : n - 1;
        // Without a focus the walk starts one step outside the list, so Tab tries control 0 first
        // and Shift+Tab tries the last one.
        int i = current < 0 ? (key == NavKey::Tab ? n - 1 : 0) : current;
        for (int k = 0; k < n; ++k) {
            i = (i + step) % n;
            if (CanFocus(controls[i]) && (controls[i].style & ws::TabStop)) {
                // The walk takes n steps and so ends on the current control; if that is the only
                // tab stop, no focus change is asked for.
                if (i != current) r.focus = i;
                return r;
            }
        }
        return r;
    }
    case NavKey::Up:
    case NavKey::Down:
    case NavKey::Left:
    case NavKey::Right: {
        if (current < 0) return r;
        int first, last;
        GroupBounds(controls, current, first, last);
        const int size = last - first + 1;
        const bool forward = key == NavKey::Down || key == NavKey::Right;
        int i = current;
        for (int k = 1; k < size; ++k) {
            // Wraps within the group. In a group from 2 to 4, moving forward from 4 gives 2 + (2 +
            // 1) % 3 = 2, and back from 2 gives 2 + (0 + 2) % 3 = 4. The TabStop style plays no
            // part here, and the loop stops short of the current control.
            i = first + ((i - first + (forward ? 1 : size - 1)) % size);
            if (CanFocus(controls[i])) {
                r.focus = i;
                // Tells the caller to click as well as focus, so the arrows move the check mark
                // along a group of automatic radio buttons.
                r.clickFocus = controls[i].isAutoRadio;
                return r;
            }
        }
        return r;
    }
    }
    return r;
}

}  // namespace plat

// ---------------------------------------------------------------------------------------------
// Dialog windows

namespace plat {

namespace {

constexpr const char* kDialogClass = "dialog";

// State of one dialog, allocated in msg::Create, held through the window's class data and deleted
// in msg::Destroy.
struct DialogState {
    static constexpr std::uint32_t kMagic = 0x444C4731;  // "DLG1"
    std::uint32_t magic = kMagic;
    DialogProc proc = nullptr;
    DialogBaseUnits base;
    std::string fontFace;
    Window lastFocus;  // the control that had the focus when the dialog was left
};

// Carries the creation values through WindowDesc::createParam. It lives on the creator's stack, so
// the window procedure copies it during msg::Create.
struct DialogCreate {
    DialogProc proc;
    DialogBaseUnits base;
    std::string fontFace;
};

DialogState* GetDialogState(Window w) {
    if (!IsWindow(w)) return nullptr;
    auto* s = reinterpret_cast<DialogState*>(GetWindowClassData(w));
    const std::string cls = GetWindowClassName(w);
    // The class name is compared before the pointer is followed, because the class data of another
    // class need not be a DialogState.
    if (!s || cls != kDialogClass) return nullptr;
    return s->magic == DialogState::kMagic ? s : nullptr;
}

// Builds the navigation list and, in the same order, the windows behind it, so an index returned
// by NavigateDialog can be used directly in `windows`.
std::vector<NavControl> NavList(Window dialog, std::vector<Window>& windows) {
    windows = GetChildren(dialog);
    std::vector<NavControl> list;
    for (Window c : windows) {
        NavControl n;
        n.id = GetWindowId(c);
        n.style = GetWindowStyle(c);
        n.enabled = IsWindowEnabled(c);
        n.visible = IsWindowVisible(c) || !IsWindowVisible(dialog);  // a hidden dialog's controls count
        // The control itself says what kind it is, so navigation needs no knowledge of the control
        // classes.
        const LResult code = SendMessage(c, ctl::GetDlgCode, 0, 0);
        n.isPushButton = code & dlgc::PushButton;
        n.isDefPush = code & dlgc::DefPushButton;
        n.isAutoRadio = code & dlgc::AutoRadio;
        n.isStatic = code & dlgc::Static;
        list.push_back(n);
    }
    return list;
}

int IndexOf(const std::vector<Window>& windows, Window w) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == w) return static_cast<int>(i);
    }
    // NavigateDialog takes -1 as no current control.
    return -1;
}

// The direct child of the dialog that holds `w` (w itself, or the control a focused inner window
// belongs to).
Window ControlOf(Window dialog, Window w) {
    while (w && GetParent(w) != dialog) w = GetParent(w);
    // Empty if the climb ran out of parents, which is the case for the dialog itself and for
    // windows outside it.
    return w;
}

// Starts without a current control, so Tab lands on the first one that can take the focus; empty
// if there is none.
Window FirstTabStop(Window dialog) {
    std::vector<Window> windows;
    const std::vector<NavControl> list = NavList(dialog, windows);
    const NavResult r = NavigateDialog(list, -1, NavKey::Tab);
    return r.focus >= 0 ? windows[r.focus] : Window{};
}

// Sends the command in the form of a button click. No control needs to have the id: Cancel from
// Escape or the close box is sent even in a dialog without a Cancel button.
void SendCommand(Window dialog, int id) {
    const Window item = GetDlgItem(dialog, id);
    SendMessage(dialog, msg::Command, MakeWParam(static_cast<std::uint32_t>(id), bn::Clicked), ToParam(item));
}

void FocusSaved(Window dialog, DialogState& s) {
    Window target = s.lastFocus;
    // The saved control may have been destroyed since, or none saved yet; then the first tab stop
    // takes its place. If there is none either, the focus stays where it is.
    if (!IsWindow(target) || !IsChildOf(target, dialog)) target = FirstTabStop(dialog);
    if (target) SetFocus(target);
}

// Runs for messages the dialog procedure answered with 0. It keeps the focus on a control rather
// than the dialog itself, and remembers that control while the dialog is inactive.
LResult DefaultDialogHandling(Window w, DialogState& s, std::uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
    case msg::Close:
        // The close box asks the procedure for Cancel; the dialog stays unless the procedure ends it.
        SendCommand(w, dlgid::Cancel);
        return 0;
    case msg::Activate:
        if (wParam == activate::Inactive) {
            const Window focus = GetFocus();
            // The direct child is saved, not an inner window of it, since navigation works on the
            // dialog's children.
            if (focus && IsChildOf(focus, w)) s.lastFocus = ControlOf(w, focus);
        } else {
            FocusSaved(w, s);
        }
        return 0;
    case msg::SetFocus:
        FocusSaved(w, s);
        return 0;
    case msg::InitDialog:
    case msg::Command:
    case msg::Notify:
    case msg::HScroll:
    case msg::VScroll:
        return 0;
    default:
        return DefaultWindowProc(w, message, wParam, lParam);
    }
}

// Gives each message to the dialog procedure first and falls back to the default handling when
// that returns 0. The procedure does not see msg::Create, which is used up here to set up the
// state; its own start is msg::InitDialog.
LResult DialogWindowProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == msg::Create) {
        const auto* desc = reinterpret_cast<const WindowDesc*>(lParam);
        const auto* create = desc ? reinterpret_cast<const DialogCreate*>(desc->createParam) : nullptr;
        auto state = std::make_unique<DialogState>();
        if (create) {
            state->proc = create->proc;
            state->base = create->base;
            state->fontFace = create->fontFace;
        }
        // From here the window holds the only pointer to the state, and the msg::Destroy branch
        // below frees it.
        SetWindowClassData(w, reinterpret_cast<LParam>(state.release()));
        return 0;
    }
    DialogState* s = GetDialogState(w);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    const LResult handled = s->proc ? s->proc(w, message, wParam, lParam) : 0;
    if (message == msg::Destroy) {
        // The procedure saw its last message; the state goes with the window.
        if (DialogState* again = GetDialogState(w)) {
            // Cleared before the delete, so that a later GetDialogState on this window finds
            // nothing instead of a freed state.
            SetWindowClassData(w, 0);
            delete again;
        }
        return 0;
    }
    if (handled) return handled;
    // The procedure may have destroyed the dialog while handling the message.
    s = GetDialogState(w);
    if (!s) return 0;
    return DefaultDialogHandling(w, *s, message, wParam, lParam);
}

void RegisterDialogClass() {
    WindowClassDesc desc;
    desc.name = kDialogClass;
    desc.proc = DialogWindowProc;
    desc.background = 0xFFF0F0F0u;
    RegisterWindowClass(desc);
}

// Lets dialogs handle their keys before a message goes to its window. It looks up the dialog from
// the message's top-level window, so one filter serves all open dialogs.
bool DialogFilter(Message& m) {
    if (!m.window) return false;
    const Window top = GetTopLevel(m.window);
    return IsDialog(top) && IsDialogMessage(top, m);
}

}  // namespace

// Returns an empty window if no template matches the name and number.
Window CreateDialog(const std::string& name, int number, Window owner, DialogProc proc, LParam param) {
    const DialogTemplate* t = FindDialogTemplate(name, number);
    if (!t) return {};
    return CreateDialogFromTemplate(*t, owner, proc, param);
}

// Builds the dialog hidden: frame and menu, then the controls in template order, then
// msg::InitDialog, then the focus, and shows it last. The order of the controls matters, because
// navigation walks the children. An empty window comes back if any window cannot be created or the
// procedure ends the dialog during init.
Window CreateDialogFromTemplate(const DialogTemplate& t, Window owner, DialogProc proc, LParam param) {
    RegisterDialogClass();
    RegisterControlClasses();
    SetMessageFilter(DialogFilter);

    DialogCreate create{proc, DialogBaseUnitsForFont(t.fontSize), t.fontFace};
    const DialogBaseUnits b = create.base;
    // The template's x, y place the dialog's outer corner, counted from the owner's client
    // origin (below its caption and menu bar), or from the screen's corner without an owner; its
    // size is that of the client area.
    Point origin;
    if (owner) origin = ClientOriginOnScreen(owner);
    const Rect client{0, 0, DialogUnitsToPixelsX(t.cx, b), DialogUnitsToPixelsY(t.cy, b)};
    // Visible is held back until the end, so the dialog does not appear before its controls exist
    // and msg::InitDialog has run. Child is dropped because a dialog is placed as a window of its
    // own, with an owner instead of a parent.
    const std::uint32_t style = t.style & ~(ws::Child | ws::Visible);
    const Menu menu = t.menu.empty() ? Menu{} : LoadMenu(t.menu);
    // The menu counts toward the outer size although it is attached only after the window exists.
    const Rect frame = AdjustWindowRect(client, style, static_cast<bool>(menu));
    // With an owner origin of (100, 80), base units of 6 by 12 and a template position of (10,
    // 10), the offsets are 60 / 4 = 15 and 120 / 8 = 15, so the corner is (115, 95).
    const Point corner{origin.x + DialogUnitsToPixelsX(t.x, b), origin.y + DialogUnitsToPixelsY(t.y, b)};
    const Rect outer{corner.x, corner.y, corner.x + frame.Width(), corner.y + frame.Height()};

    WindowDesc desc;
    desc.className = kDialogClass;
    desc.text = t.caption;
    desc.style = style;
    desc.x = outer.left;
    desc.y = outer.top;
    desc.width = outer.Width();
    desc.height = outer.Height();
    desc.owner = owner;
    desc.createParam = reinterpret_cast<LParam>(&create);
    const Window dialog = CreateWindow(desc);
    if (!dialog) {
        // No window has taken the menu over yet, so it must be destroyed here.
        if (menu) DestroyMenu(menu);
        return {};
    }
    if (menu) SetMenu(dialog, menu);

    for (const DialogControlTemplate& c : t.controls) {
        WindowDesc cd;
        cd.className = c.className;
        cd.text = c.text;
        // Window styles use the lower 16 bits and control styles the upper 16, so both fit in one
        // word.
        cd.style = c.style | c.controlStyle | ws::Child;
        cd.x = DialogUnitsToPixelsX(c.x, b);
        cd.y = DialogUnitsToPixelsY(c.y, b);
        cd.width = DialogUnitsToPixelsX(c.cx, b);
        cd.height = DialogUnitsToPixelsY(c.cy, b);
        cd.parent = dialog;
        cd.id = c.id;
        if (!CreateWindow(cd)) {
            // One failed control gives up the whole dialog. The procedure can then get
            // msg::Destroy without having had msg::InitDialog.
            DestroyWindow(dialog);
            return {};
        }
    }

    const Window first = FirstTabStop(dialog);
    const LResult focusFirst = SendMessage(dialog, msg::InitDialog, static_cast<WParam>(ToParam(first)), param);
    if (!IsWindow(dialog)) return {};  // the procedure ended it during init
    // A nonzero answer to msg::InitDialog asks for the focus on the first tab stop; with 0 the
    // focus stays as the procedure left it.
    if (focusFirst && first) SetFocus(first);
    if (DialogState* s = GetDialogState(dialog)) {
        const Window focus = GetFocus();
        // Saved now so that a later activation returns to this control; without it FocusSaved
        // would go to the first tab stop and undo a choice made during init.
        if (focus && IsChildOf(focus, dialog)) s->lastFocus = ControlOf(dialog, focus);
    }
    // Tests the template's own style, since Visible was removed from the local copy. Without it
    // the caller has to show the dialog.
    if (t.style & ws::Visible) ShowWindow(dialog, Show::Normal);
    return dialog;
}

bool IsDialog(Window w) {
    return GetDialogState(w) != nullptr;
}

DialogBaseUnits GetDialogBaseUnits(Window dialog) {
    const DialogState* s = GetDialogState(dialog);
    return s ? s->base : DialogBaseUnits{};
}

std::string GetDialogFontFace(Window dialog) {
    const DialogState* s = GetDialogState(dialog);
    return s ? s->fontFace : std::string();
}

Window GetDlgItem(Window dialog, int id) {
    return IsWindow(dialog) ? FindChild(dialog, id) : Window{};
}

// A missing control gives 0, which cannot be told from a control that answers 0.
LResult SendDlgItemMessage(Window dialog, int id, std::uint32_t message, WParam wParam, LParam lParam) {
    const Window item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

// Any nonzero state checks the button. Returns false if the control is missing or is not a button.
bool CheckDlgButton(Window dialog, int id, int state) {
    const Window item = GetDlgItem(dialog, id);
    if (!item || !GetButtonModel(item)) return false;
    SendMessage(item, bm::SetCheck, state ? 1 : 0, 0);
    return true;
}

int IsDlgButtonChecked(Window dialog, int id) {
    const Window item = GetDlgItem(dialog, id);
    return item ? static_cast<int>(SendMessage(item, bm::GetCheck, 0, 0)) : 0;
}

// Checks one button and clears the others with ids from first to last, both included. For 10 to 12
// with check 11, buttons 10 and 12 are cleared. If no button in the range has the id `check`, all
// of them end up cleared and the result is false.
bool CheckRadioButton(Window dialog, int first, int last, int check) {
    if (!IsWindow(dialog)) return false;
    bool found = false;
    for (Window c : GetChildren(dialog)) {
        const int id = GetWindowId(c);
        if (id < first || id > last || !GetButtonModel(c)) continue;
        SendMessage(c, bm::SetCheck, id == check ? 1 : 0, 0);
        found |= id == check;
    }
    return found;
}

bool SetDlgItemText(Window dialog, int id, std::string_view utf8) {
    const Window item = GetDlgItem(dialog, id);
    return item && SetWindowText(item, std::string(utf8));
}

std::string GetDlgItemText(Window dialog, int id, std::size_t maxBytes) {
    const Window item = GetDlgItem(dialog, id);
    // A limit of 0 must stop here, because maxBytes - 1 would wrap around to a huge size.
    if (!item || maxBytes == 0) return {};
    // The limit counts code page 932 bytes and sets one aside, as for the terminator of a C
    // buffer. A limit of 5 leaves 4 bytes, room for two kanji, which take 6 bytes in the UTF-8
    // result.
    return FromCp932(FitCp932(GetWindowText(item), maxBytes - 1));
}

bool SetDlgItemInt(Window dialog, int id, std::int64_t value, bool isSigned) {
    return SetDlgItemText(dialog, id, FormatEditInteger(value, isSigned));
}

// Reads the text as a signed number. A caller that must tell a real value from a missing control
// or unusable text has to pass `ok`.
int GetDlgItemInt(Window dialog, int id, bool* ok) {
    const Window item = GetDlgItem(dialog, id);
    const EditInteger r = item ? ParseEditInteger(GetWindowText(item), true) : EditInteger{};
    if (ok) *ok = r.ok;
    return static_cast<int>(r.value);
}

std::uint32_t GetDlgItemUInt(Window dialog, int id, bool* ok) {
    const Window item = GetDlgItem(dialog, id);
    const EditInteger r = item ? ParseEditInteger(GetWindowText(item), false) : EditInteger{};
    if (ok) *ok = r.ok;
    return static_cast<std::uint32_t>(r.value);
}

// Returns true when the dialog has used up the message, which then must not go on to its window.
// Only key presses and the characters they produce are considered, and only for the dialog and the
// windows inside it.
bool IsDialogMessage(Window dialog, Message& m) {
    if (!IsDialog(dialog) || !m.window || (m.window != dialog && !IsChildOf(m.window, dialog))) return false;
    if (m.message == msg::Char) {
        // The characters of the navigation keys never reach the controls.
        return m.wParam == static_cast<WParam>(key::Tab) || m.wParam == static_cast<WParam>(key::Escape) ||
               (m.wParam == static_cast<WParam>(key::Return) &&
                !(SendMessage(m.window, ctl::GetDlgCode, 0, 0) & dlgc::WantReturn));
    }
    if (m.message != msg::KeyDown) return false;
    NavKey navKey;
    switch (static_cast<int>(m.wParam)) {
    case key::Tab: navKey = IsKeyDown(key::Shift) ? NavKey::ShiftTab : NavKey::Tab; break;
    case key::Return: navKey = NavKey::Enter; break;
    case key::Escape: navKey = NavKey::Escape; break;
    case key::Up: navKey = NavKey::Up; break;
    case key::Down: navKey = NavKey::Down; break;
    case key::Left: navKey = NavKey::Left; break;
    case key::Right: navKey = NavKey::Right; break;
    default: return false;
    }
    const Window focus = GetFocus();
    const Window control = focus && IsChildOf(focus, dialog) ? ControlOf(dialog, focus) : Window{};
    // The focused control is asked which keys it wants for itself, so an arrow in a list or Enter
    // in a multi-line text can be left to it below.
    const LResult code = control ? SendMessage(control, ctl::GetDlgCode, 0, 0) : 0;
    const bool arrow = navKey == NavKey::Up || navKey == NavKey::Down || navKey == NavKey::Left || navKey == NavKey::Right;
    if (arrow && (code & dlgc::WantArrows)) return false;
    if (navKey == NavKey::Enter && (code & dlgc::WantReturn)) return false;

    std::vector<Window> windows;
    const std::vector<NavControl> list = NavList(dialog, windows);
    const NavResult r = NavigateDialog(list, IndexOf(windows, control), navKey);
    if (r.focus >= 0) {
        SetFocus(windows[r.focus]);
        // The click comes after the focus change, so the radio button already has the focus when
        // its command reaches the procedure.
        if (r.clickFocus) SendMessage(windows[r.focus], bm::Click, 0, 0);
    }
    if (r.command) SendCommand(dialog, r.command);
    // The key counts as used even when there was nowhere to go.
    return true;
}

namespace hand {
// Works only on a window with the SysMenu style. The request goes in as a message, which a dialog
// procedure sees first and may refuse, so true means it was sent, not that the dialog closed.
bool CloseBox(Window dialog) {
    if (!IsWindow(dialog) || !(GetWindowStyle(dialog) & ws::SysMenu)) return false;
    SendMessage(dialog, msg::SysCommand, static_cast<WParam>(sc::Close), 0);
    return true;
}
}  // namespace hand

}  // namespace plat
