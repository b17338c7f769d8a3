// Window records: the table with its generations, classes, create and destroy, geometry, text,
// styles, tree, user data and surfaces.
#include <algorithm>
#include <cctype>

#include "platform/host/host.h"
#include "platform/win/win_internal.h"
#include "platform/win/window_dc.h"

namespace plat {

namespace detail {

State& S() {
    static State* state = new State();  // lives to the end; windows may be touched at exit
    return *state;
}

// A handle packs the slot's generation in its high 32 bits and the slot index plus one in its low
// 32 bits, so 0x100000001 means slot 0, generation 1. A handle kept after its window is gone fails
// the generation test even when the slot holds a new window. A window still being destroyed is
// found until Unlink drops its record.
WindowRecord* Find(Window w) {
    if (!w) return nullptr;
    std::uint64_t index = (w.value & 0xFFFFFFFFull);
    std::uint32_t generation = static_cast<std::uint32_t>(w.value >> 32);
    State& s = S();
    if (index == 0 || index > s.slots.size()) return nullptr;
    Slot& slot = s.slots[index - 1];
    if (slot.generation != generation || !slot.record) return nullptr;
    return slot.record.get();
}

// ThickFrame takes precedence over the thin border, and a caption brings at least the 1 pixel
// frame. Caption with ThickFrame and no menu gives 4 left, right and bottom, and 4 + 24 = 28 on
// top; adding ToolWindow makes the top 22.
Insets FrameInsets(std::uint32_t style, int menuRows) {
    int frame = (style & ws::ThickFrame) ? 4 : (style & (ws::Border | ws::Caption)) ? 1 : 0;
    int caption = (style & ws::Caption) ? ((style & ws::ToolWindow) ? 18 : 24) : 0;
    int menu = std::max(0, menuRows) * kMenuBarRowHeight;
    return {frame, frame + caption + menu, frame, frame};
}

// A window with a menu bar counts at least one row, even while the stored row count is still 0.
int MenuRowsOf(const WindowRecord& r) {
    return r.menu ? std::max(1, r.menuRows) : 0;
}

// The size is clamped at zero, so a rectangle smaller than its own frame gives an empty client
// area, not a negative one.
Point ClientSizeOf(const WindowRecord& r) {
    if (r.state == size::Minimized) return {0, 0};
    Insets in = FrameInsets(r.style, MenuRowsOf(r));
    return {std::max(0, r.rect.Width() - in.left - in.right), std::max(0, r.rect.Height() - in.top - in.bottom)};
}

Point ClientOriginOf(const WindowRecord& r) {
    if (r.state == size::Minimized) return {-32000, -32000};
    Insets in = FrameInsets(r.style, MenuRowsOf(r));
    return {r.rect.left + in.left, r.rect.top + in.top};
}

// r.rect is relative to the parent's client area, so the parent's client origin on screen is
// added. With a top-level parent at left 100 and a 4 pixel frame, a child at left 10 lands at 114.
// A minimised window reports a fixed 160 by 28 rectangle far off screen, whatever its parent.
Rect ScreenRectLocked(const WindowRecord& r) {
    if (r.state == size::Minimized) return {-32000, -32000, -32000 + 160, -32000 + 28};
    Rect out = r.rect;
    if (WindowRecord* parent = Find(r.parent)) {
        Point o = ClientOriginOnScreenLocked(*parent);
        out.left += o.x;
        out.right += o.x;
        out.top += o.y;
        out.bottom += o.y;
    }
    return out;
}

// Walks up the parents recursively, adding each client origin; a top-level window ends the walk
// because its parent handle is null. Under a minimised ancestor the sum starts at that ancestor's
// -32000, so the whole subtree lies off screen.
Point ClientOriginOnScreenLocked(const WindowRecord& r) {
    Point o = ClientOriginOf(r);
    if (r.state == size::Minimized) return o;
    if (WindowRecord* parent = Find(r.parent)) {
        Point p = ClientOriginOnScreenLocked(*parent);
        o.x += p.x;
        o.y += p.y;
    }
    return o;
}

// Only the lookup of the procedure runs under the lock. The call comes after the guard's scope
// closes, so the procedure may block, send messages or destroy the window. A null procedure falls
// back to DefaultWindowProc.
LResult CallProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    WindowProc proc = nullptr;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return 0;
        proc = r->proc;
    }
    return proc ? proc(w, message, wParam, lParam) : DefaultWindowProc(w, message, wParam, lParam);
}

// Stores the new rectangle and state under the lock, then reports the differences once it is
// released. Move goes out only if the client origin changed. Size goes out if the client size or
// the state changed, so a state change is reported even when the size stays the same.
void SetGeometry(Window w, const Rect& rect, int state) {
    Point oldSize, newSize, oldOrigin, newOrigin;
    int oldState = 0;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return;
        // The surface always has the client size last reported, so it is the "before".
        oldSize = {r->surface.width, r->surface.height};
        oldOrigin = r->lastOrigin;
        oldState = r->state;
        r->rect = rect;
        r->state = state;
        // The row count depends on the window's width, so it is refreshed after the rectangle is
        // stored and before the client size and origin are derived from it.
        UpdateMenuRowsLocked(*r);
        newSize = ClientSizeOf(*r);
        newOrigin = ClientOriginOf(*r);
        // Stored before any message goes out, so a handler that moves the window again compares
        // against this origin and not the older one.
        r->lastOrigin = newOrigin;
        if (newSize != oldSize) r->surface.Resize(newSize.x, newSize.y, r->background);
    }
    if (newOrigin != oldOrigin) SendMessage(w, msg::Move, 0, MakePointParam(newOrigin.x, newOrigin.y));
    if (newSize != oldSize || state != oldState)
        SendMessage(w, msg::Size, static_cast<WParam>(state), MakePointParam(newSize.x, newSize.y));
}

// Reapplies the current rectangle and state. The outer rectangle stays put, but a changed style or
// menu height alters the insets, and SetGeometry then resizes the surface and sends the messages.
void RefreshFrame(Window w) {
    Rect rect;
    int state;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return;
        rect = r->rect;
        state = r->state;
    }
    SetGeometry(w, rect, state);
}

namespace {

// Removes the window from its parent's list and the z-order, then frees the record. The caller
// holds the lock. Pointers from Find to this record dangle afterwards, and raising the generation
// makes its handles stale.
void Unlink(Window w) {
    State& s = S();
    WindowRecord* r = Find(w);
    if (!r) return;
    if (WindowRecord* parent = Find(r->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), w), c.end());
    }
    s.zorder.erase(std::remove(s.zorder.begin(), s.zorder.end(), w), s.zorder.end());
    Slot& slot = s.slots[(w.value & 0xFFFFFFFFull) - 1];
    slot.record.reset();
    // A slot whose generation would wrap is retired, so no handle ever comes back.
    if (slot.generation != 0xFFFFFFFFu) ++slot.generation;
}

// Takes the first free slot that is not retired, or appends one. Growing the slot table does not
// move existing records, since each sits behind a unique_ptr, so WindowRecord pointers survive an
// allocation.
Window Allocate(std::unique_ptr<WindowRecord> record) {
    State& s = S();
    size_t index = s.slots.size();
    for (size_t i = 0; i < s.slots.size(); ++i) {
        if (!s.slots[i].record && s.slots[i].generation != 0xFFFFFFFFu) {
            index = i;
            break;
        }
    }
    if (index == s.slots.size()) s.slots.emplace_back();
    Slot& slot = s.slots[index];
    // Storing the index plus one keeps the low half nonzero. Slot 0 reused once, at generation 2,
    // gives 0x200000001.
    Window w{(static_cast<std::uint64_t>(slot.generation) << 32) | static_cast<std::uint64_t>(index + 1)};
    record->self = w;
    slot.record = std::move(record);
    return w;
}

// Names match without regard to case. Lengths are compared first because std::equal reads as many
// characters from the second name as the first one has. The result points into the class vector,
// so it must be used under the lock and before another class is added.
const WindowClass* FindClassLocked(const std::string& name) {
    for (const WindowClass& c : S().classes)
        if (c.desc.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), c.desc.name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return &c;
    return nullptr;
}

}  // namespace
}  // namespace detail

using namespace detail;

// The reverse of ClientSizeOf for a window that is not minimised, with a menu counted as one row.
// A client of {0, 0, 100, 50} with only Caption becomes {-1, -25, 101, 51}.
Rect AdjustWindowRect(Rect client, std::uint32_t style, bool hasMenu) {
    Insets in = FrameInsets(style, hasMenu ? 1 : 0);
    return {client.left - in.left, client.top - in.top, client.right + in.right, client.bottom + in.bottom};
}

// Registering a known name again, in any letter case, replaces its description. Windows already
// created are unaffected, because CreateWindow copied the procedure, style and background into
// their records.
bool RegisterWindowClass(const WindowClassDesc& desc) {
    if (desc.name.empty()) return false;
    Guard g(S().lock);
    for (WindowClass& c : S().classes) {
        if (&c == FindClassLocked(desc.name)) {
            c.desc = desc;
            return true;
        }
    }
    S().classes.push_back({desc});
    return true;
}

bool IsWindowClass(const std::string& name) {
    Guard g(S().lock);
    return FindClassLocked(name) != nullptr;
}

// Builds and links the record under the lock, then sends Create, Size and Move, and shows the
// window last. Each of these runs the window's procedure, which may destroy the window, so the
// handle is checked again before it is returned.
Window CreateWindow(const WindowDesc& desc) {
    Window w;
    {
        Guard g(S().lock);
        const WindowClass* cls = FindClassLocked(desc.className);
        if (!cls) return {};
        bool child = (desc.style & ws::Child) != 0;
        WindowRecord* parent = Find(desc.parent);
        if (child && !parent) return {};
        // A window without the Child style may not name a dead parent, but a live one is not kept
        // either: the record's parent is left null.
        if (!child && desc.parent && !parent) return {};
        Window owner;
        if (!child && desc.owner) {
            WindowRecord* o = Find(desc.owner);
            if (!o) return {};
            owner = o->self;
            while (WindowRecord* up = Find(Find(owner)->parent)) owner = up->self;  // owners are top-level
        }
        auto r = std::make_unique<WindowRecord>();
        r->className = cls->desc.name;
        r->proc = desc.proc ? desc.proc : cls->desc.proc;
        r->classStyle = cls->desc.style;
        r->background = cls->desc.background;
        r->parent = child ? desc.parent : Window{};
        r->owner = owner;
        r->rect = {desc.x, desc.y, desc.x + std::max(0, desc.width), desc.y + std::max(0, desc.height)};
        r->restoreRect = r->rect;
        r->text = desc.text;
        // The record starts hidden whatever was asked, so the ShowWindow call at the end sees a
        // real change and sends its message.
        r->style = desc.style & ~ws::Visible;
        r->id = desc.id;
        // Ties the window to the calling thread; DestroyWindow later uses this queue to get back
        // to that thread.
        r->queue = CurrentQueue();
        Point size = ClientSizeOf(*r);
        // The surface and lastOrigin get their starting values here, so a later SetGeometry has a
        // correct state to compare with.
        r->surface.Resize(size.x, size.y, r->background);
        r->lastOrigin = ClientOriginOf(*r);
        w = Allocate(std::move(r));
        if (child) {
            Find(desc.parent)->children.push_back(w);
        } else {
            S().zorder.push_back(w);
        }
    }
    // The procedure receives a pointer to the caller's description, which is borrowed for this
    // call. Returning -1 refuses the creation, and the half-built window goes through the normal
    // destroy path.
    if (CallProc(w, msg::Create, 0, reinterpret_cast<LParam>(&desc)) == -1) {
        DestroyWindow(w);
        return {};
    }
    if (!IsWindow(w)) return {};
    // Read again rather than reused from above, since the Create handler may have moved or resized
    // the window.
    Point size, origin;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return {};
        size = ClientSizeOf(*r);
        origin = ClientOriginOf(*r);
    }
    SendMessage(w, msg::Size, size::Restored, MakePointParam(size.x, size.y));
    SendMessage(w, msg::Move, 0, MakePointParam(origin.x, origin.y));
    if (desc.style & ws::Visible) ShowWindow(w, Show::Show);
    return IsWindow(w) ? w : Window{};
}

// Runs on the window's own thread, destroying owned windows first, then children, then the window
// itself. Returns false for a stale handle or a window already being destroyed.
bool DestroyWindow(Window w) {
    std::shared_ptr<Queue> queue;
    std::vector<Window> owned, children;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r || r->destroying) return false;
        queue = r->queue;
    }
    // The lock is released before this point, so waiting for the other thread does not stop it
    // from taking the table lock.
    if (queue->thread != std::this_thread::get_id())
        return RunOnThread(queue, [w] { return static_cast<LResult>(DestroyWindow(w)); }) != 0;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        // Checked again because the lock was dropped in between. Setting the flag makes a nested
        // call, say from the Destroy handler, return false instead of running the teardown twice.
        if (!r || r->destroying) return false;
        r->destroying = true;
        // Copied because each child's Unlink erases it from the parent's list while the loop below
        // is running.
        children = r->children;
        for (const Slot& slot : S().slots)
            if (slot.record && slot.record->owner == w) owned.push_back(slot.record->self);
    }
    for (Window o : owned) DestroyWindow(o);
    for (Window c : children) DestroyWindow(c);
    {
        Guard g(S().lock);
        // Clears the flag directly, with no ShowWindow message, so the window already counts as
        // hidden when focus, capture and timers are dropped.
        if (WindowRecord* r = Find(w)) r->style &= ~ws::Visible;
    }
    ForgetInputOf(w);
    KillTimersOf(w);
    // The record is still in the table, so the procedure can read its user data, text and surface
    // here. Menus and DCs are released next, and Unlink comes last because it ends the handle.
    CallProc(w, msg::Destroy, 0, 0);
    DestroyMenusOf(w);
    ReleaseWindowDcsOf(w);
    {
        Guard g(S().lock);
        Unlink(w);
    }
    return true;
}

bool IsWindow(Window w) {
    Guard g(S().lock);
    return Find(w) != nullptr;
}

// Returns whether the window's own visible flag was set before the call; hidden ancestors do not
// count. The state is copied first because the messages sent below must go out without the lock.
bool ShowWindow(Window w, Show how) {
    bool wasVisible, topLevel, minimized, maximized;
    Rect rect, restore;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        wasVisible = (r->style & ws::Visible) != 0;
        topLevel = !r->parent;
        minimized = r->state == size::Minimized;
        maximized = r->state == size::Maximized;
        rect = r->rect;
        restore = r->restoreRect;
    }
    // Sends the ShowWindow message only when the flag really changes, so showing a visible window
    // is silent. The record is looked up anew, as earlier messages may have destroyed it.
    auto setVisible = [&](bool on) {
        {
            Guard g(S().lock);
            WindowRecord* r = Find(w);
            if (!r) return;
            if (on == ((r->style & ws::Visible) != 0)) return;
            if (on)
                r->style |= ws::Visible;
            else
                r->style &= ~ws::Visible;
        }
        SendMessage(w, msg::ShowWindow, on ? 1 : 0, 0);
    };
    switch (how) {
    case Show::Hide:
        setVisible(false);
        if (topLevel && GetActiveWindow() == w) ActivateNext(w);
        // IsChildOf does not count the window itself, so focus on a descendant and focus on the
        // window need separate tests.
        if (!topLevel && IsChildOf(GetFocus(), w)) SetFocus({});
        if (!topLevel && GetFocus() == w) SetFocus({});
        break;
    case Show::Normal:
    case Show::Restore:
        // Returns to the normal rectangle from either state. A window maximised and then minimised
        // goes straight back to it, because Minimize saves the rectangle only from the Restored
        // state.
        if (minimized || maximized) SetGeometry(w, restore, size::Restored);
        setVisible(true);
        if (topLevel) SetActiveWindow(w);
        break;
    case Show::Show:
        setVisible(true);
        if (topLevel) SetActiveWindow(w);
        break;
    case Show::NoActivate:
        setVisible(true);
        break;
    case Show::Minimize:
        if (!minimized) {
            {
                Guard g(S().lock);
                if (WindowRecord* r = Find(w); r && r->state == size::Restored) r->restoreRect = r->rect;
            }
            // The rectangle kept while minimised is the one to restore to.
            SetGeometry(w, rect, size::Minimized);
        }
        setVisible(true);
        if (topLevel && GetActiveWindow() == w) ActivateNext(w);
        break;
    case Show::Maximize: {
        Point screen = ScreenSize();
        MinMaxInfo info{screen, {0, 0}, {1, 1}, screen};
        // The procedure may edit the screen-sized defaults through the pointer; they are read back
        // only after the send returns.
        SendMessage(w, msg::GetMinMaxInfo, 0, reinterpret_cast<LParam>(&info));
        {
            Guard g(S().lock);
            if (WindowRecord* r = Find(w); r && r->state == size::Restored) r->restoreRect = r->rect;
        }
        Rect max{info.maxPosition.x, info.maxPosition.y, info.maxPosition.x + info.maxSize.x,
                 info.maxPosition.y + info.maxSize.y};
        SetGeometry(w, max, size::Maximized);
        setVisible(true);
        if (topLevel) SetActiveWindow(w);
        break;
    }
    }
    return wasVisible;
}

// The window and every ancestor must carry the visible flag. Owners and the minimised state play
// no part.
bool IsWindowVisible(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return false;
    for (; r; r = Find(r->parent))
        if (!(r->style & ws::Visible)) return false;
    return true;
}

bool IsMinimized(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r && r->state == size::Minimized;
}

bool IsMaximized(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r && r->state == size::Maximized;
}

bool MoveWindow(Window w, int x, int y, int width, int height, bool repaint) {
    int state;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        state = r->state;
        // No messages are sent here: a minimised window reports a fixed client origin and size,
        // and a maximised one keeps its current rectangle.
        if (state != size::Restored) {
            // A minimised or maximised window keeps its state; the move sets where it restores to.
            r->restoreRect = {x, y, x + std::max(0, width), y + std::max(0, height)};
            if (state == size::Minimized) r->rect = r->restoreRect;
            return true;
        }
    }
    SetGeometry(w, {x, y, x + std::max(0, width), y + std::max(0, height)}, size::Restored);
    if (repaint) InvalidateWindow(w);
    return true;
}

// Applies the size limits the window's procedure gives, then moves it. The edges marked in keep
// stay where the request put them when the size is clamped.
bool MoveWindowByUser(Window w, int x, int y, int width, int height, KeepEdges keep) {
    if (!IsWindow(w)) return false;
    Point screen = ScreenSize();
    MinMaxInfo info{screen, {0, 0}, {1, 1}, screen};
    SendMessage(w, msg::GetMinMaxInfo, 0, reinterpret_cast<LParam>(&info));
    // Taken before clamping. With x 100, width 50 and a minimum width of 120, the right edge is
    // 150, so keep.right moves x to 30.
    const int right = x + width, bottom = y + height;
    // std::clamp requires the upper bound not to be below the lower one, so the maximum is raised
    // to the minimum if needed and the minimum wins.
    width = std::clamp(width, info.minTrackSize.x, std::max(info.minTrackSize.x, info.maxTrackSize.x));
    height = std::clamp(height, info.minTrackSize.y, std::max(info.minTrackSize.y, info.maxTrackSize.y));
    if (keep.right) x = right - width;
    if (keep.bottom) y = bottom - height;
    return MoveWindow(w, x, y, width, height, true);
}

Rect GetWindowRect(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? ScreenRectLocked(*r) : Rect{};
}

Rect GetClientRect(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return {};
    Point size = ClientSizeOf(*r);
    return {0, 0, size.x, size.y};
}

Point ClientOriginOnScreen(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? ClientOriginOnScreenLocked(*r) : Point{};
}

Point ClientToScreen(Window w, Point p) {
    Point o = ClientOriginOnScreen(w);
    return {p.x + o.x, p.y + o.y};
}

Point ScreenToClient(Window w, Point p) {
    Point o = ClientOriginOnScreen(w);
    return {p.x - o.x, p.y - o.y};
}

// The text is stored by DefaultWindowProc when it handles SetText, so a procedure that keeps the
// message to itself decides what GetWindowText returns. True means only that the window existed.
bool SetWindowText(Window w, const std::string& text) {
    if (!IsWindow(w)) return false;
    SendMessage(w, msg::SetText, 0, reinterpret_cast<LParam>(&text));
    return true;
}

std::string GetWindowText(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->text : std::string();
}

// Returns whether the window exists, not its earlier state. The flag is changed before focus and
// capture are dropped, so handlers run by those steps already see the window as disabled.
bool EnableWindow(Window w, bool enable) {
    bool changed;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        bool was = !(r->style & ws::Disabled);
        changed = was != enable;
        if (enable)
            r->style &= ~ws::Disabled;
        else
            r->style |= ws::Disabled;
    }
    if (changed) {
        if (!enable && (GetFocus() == w || IsChildOf(GetFocus(), w))) SetFocus({});
        if (!enable && GetCapture() == w) ReleaseCaptureNow();
        SendMessage(w, msg::Enable, enable ? 1 : 0, 0);
    }
    return true;
}

bool IsWindowEnabled(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r && !(r->style & ws::Disabled);
}

std::uint32_t GetWindowStyle(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->style : 0;
}

bool SetWindowStyle(Window w, std::uint32_t style) {
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        // These bits keep their current value whatever the caller passes. Visible and Disabled
        // change through ShowWindow and EnableWindow, which send messages, and Child must agree
        // with the parent link fixed at creation.
        const std::uint32_t live = ws::Visible | ws::Disabled | ws::Child;
        r->style = (style & ~live) | (r->style & live);
    }
    RefreshFrame(w);
    return true;
}

Window GetParent(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->parent : Window{};
}

Window GetOwner(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->owner : Window{};
}

// Follows parents only, so an owned window is its own top level.
Window GetTopLevel(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return {};
    while (WindowRecord* p = Find(r->parent)) r = p;
    return r->self;
}

bool IsChildOf(Window child, Window ancestor) {
    Guard g(S().lock);
    WindowRecord* r = Find(child);
    if (!r || !ancestor) return false;
    for (r = Find(r->parent); r; r = Find(r->parent))
        if (r->self == ancestor) return true;
    return false;
}

std::vector<Window> GetChildren(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->children : std::vector<Window>{};
}

// Lists direct owned windows from bottom to top of the z-order.
std::vector<Window> GetOwnedWindows(Window w) {
    Guard g(S().lock);
    std::vector<Window> out;
    if (!Find(w)) return out;
    for (Window t : S().zorder)
        if (WindowRecord* r = Find(t); r && r->owner == w) out.push_back(t);
    return out;
}

std::vector<Window> TopLevelWindows() {
    Guard g(S().lock);
    return S().zorder;
}

int GetWindowId(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->id : 0;
}

// Searches direct children only; with duplicate ids the one created first is returned.
Window FindChild(Window parent, int id) {
    Guard g(S().lock);
    WindowRecord* r = Find(parent);
    if (!r) return {};
    for (Window c : r->children)
        if (WindowRecord* cr = Find(c); cr && cr->id == id) return c;
    return {};
}

std::string GetWindowClassName(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->className : std::string();
}

WindowProc GetWindowProc(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->proc : nullptr;
}

// The new procedure applies from the next CallProc, and null selects DefaultWindowProc. A null
// result can mean a stale handle or that no procedure was set.
WindowProc SetWindowProc(Window w, WindowProc proc) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return nullptr;
    WindowProc old = r->proc;
    r->proc = proc;
    return old;
}

LParam GetWindowUserData(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->userData : 0;
}

bool SetWindowUserData(Window w, LParam value) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return false;
    r->userData = value;
    return true;
}

LParam GetWindowClassData(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? r->classData : 0;
}

bool SetWindowClassData(Window w, LParam value) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return false;
    r->classData = value;
    return true;
}

// The pointer leads into the window's record, so it is valid only until the window is destroyed,
// and SetGeometry may resize the bitmap behind it.
Bitmap32* GetWindowSurface(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return r ? &r->surface : nullptr;
}

void PresentWindow(Window w) {
    if (!IsWindow(w)) return;
    if (Host* host = CurrentHost()) host->Present(w);
}

// Only sets a flag and wakes the queue, so several calls before the next paint merge into one.
bool InvalidateWindow(Window w) {
    std::shared_ptr<Queue> q;
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        r->invalid = true;
        q = r->queue;
    }
    q->cv.notify_all();
    return true;
}

bool UpdateWindow(Window w) {
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        if (!r->invalid) return true;
        // Cleared before Paint is sent, so an InvalidateWindow made while painting is kept for
        // another round.
        r->invalid = false;
    }
    SendMessage(w, msg::Paint, 0, 0);
    return true;
}

LResult DefaultWindowProc(Window window, std::uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
    case msg::Close:
        DestroyWindow(window);
        return 0;
    case msg::SysCommand:
        switch (static_cast<int>(wParam)) {
        // Goes through msg::Close instead of destroying directly, so the window's procedure can
        // handle the message and keep the window open.
        case sc::Close: SendMessage(window, msg::Close, 0, 0); break;
        case sc::Minimize: ShowWindow(window, Show::Minimize); break;
        case sc::Maximize: ShowWindow(window, Show::Maximize); break;
        case sc::Restore: ShowWindow(window, Show::Restore); break;
        default: break;
        }
        return 0;
    case msg::SetText: {
        const std::string* text = reinterpret_cast<const std::string*>(lParam);
        if (!text) return 0;
        Guard g(S().lock);
        if (WindowRecord* r = Find(window)) r->text = *text;
        return 1;
    }
    case msg::Activate:
        if (LowWord(wParam) != activate::Inactive) {
            Window focus = GetFocus();
            // Focus already inside the window is left alone, so activating it does not take focus
            // from one of its children.
            if (focus != window && !IsChildOf(focus, window)) SetFocus(window);
        }
        return 0;
    case msg::SetCursor: {
        // The parent decides first, as it may want one cursor for all its children.
        Window parent = GetParent(window);
        return parent ? SendMessage(parent, msg::SetCursor, wParam, lParam) : 0;
    }
    default:
        return 0;
    }
}

// Destroys the windows first, since their handlers may still post messages or use menus, and
// clears queues, menus and input state after that. Classes stay registered, and slot generations
// are kept, so handles from before the reset stay stale.
void ResetWindowSystem() {
    // Top-level windows, topmost first; their children and owned windows go with them.
    for (;;) {
        std::vector<Window> top = TopLevelWindows();
        if (top.empty()) break;
        Window last = top.back();
        // Fails for a window already being destroyed, for example when the reset is called from
        // its Destroy handler. Taking it out of the z-order lets the loop move on instead of
        // picking it forever.
        if (!DestroyWindow(last)) {
            Guard g(S().lock);
            if (Find(last)) S().zorder.erase(std::find(S().zorder.begin(), S().zorder.end(), last));
        }
    }
    ClearQueues();
    ResetMenus();
    Guard g(S().lock);
    State& s = S();
    s.active = s.focus = s.capture = Window{};
    s.captureReleasePending = false;
    std::fill(std::begin(s.keys), std::end(s.keys), false);
    s.buttons = 0;
    s.lastDownValid = false;
    s.cursor = {};
    s.filter = nullptr;
}

}  // namespace plat
