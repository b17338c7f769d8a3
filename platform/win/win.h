// The window system: windows, classes and procedures, message queues, timers, activation, focus
// and capture. One in-process system owns every window of the program; a host (platform/host)
// presents them and feeds user input in as the same calls a test makes.
//
// Does: window records addressed by handles with generations (a stale handle is refused with the
// error value, never followed); classes and procedures; per-thread queues with thread-safe post,
// synchronous re-entrant send (also from another thread), peek/get/translate/dispatch and quit;
// timers on plat::ClockMilliseconds (so the virtual clock drives them); a surface per window.
// Does not: draw anything (platform/gdi and platform/gfx draw into surfaces), show anything on a
// screen (the hosts do), build dialogs or controls (dialog.h, controls.h), or menus (menu.h).
//
// Rectangle rule. A window's rectangle is its outer rectangle. The client area lies inside it by
//   frame   = 4 px on every side with ws::ThickFrame, else 1 px with ws::Border or ws::Caption, else 0;
//   caption = 24 px (18 px with ws::ToolWindow) below the top frame with ws::Caption;
//   menu    = 20 px below the caption for each row of the window's menu bar (a bar wider than
//             its window wraps onto more rows, see menu.h).
// Top-level rectangles are in screen pixels; a child's are in its parent's client pixels.
// A minimised window reports its rectangle at (-32000, -32000) and an empty client area.
//
// Default procedure (DefaultWindowProc): close destroys the window; system commands close,
// minimise, maximise and restore it; set-text stores the text; activation gives the window the
// focus unless it already holds it in a child; paint validates; everything else returns 0.
//
// Threads: a window belongs to the thread that created it; its procedure runs only there.
// Sending to a window of another thread waits until that thread's message calls run it, while
// messages sent to the waiting thread are still served. Every function may be called from any
// thread; procedures are never called with an internal lock held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/win/styles.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Handles and message parameters

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Slot index + 1 in the low 32 bits, the slot's generation in the high 32 bits; 0 is no window.
// A slot's generation grows every time it is freed, so a handle is never handed out twice.
struct Window {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(Window a, Window b) { return a.value == b.value; }
    friend bool operator!=(Window a, Window b) { return a.value != b.value; }
};

// Handles travel in message parameters (the other window of an activation, a control's command).
inline LParam ToParam(Window w) { return static_cast<LParam>(w.value); }
inline Window WindowFromParam(std::uintptr_t p) { return Window{static_cast<std::uint64_t>(p)}; }

inline constexpr std::uint32_t LowWord(std::uintptr_t v) { return static_cast<std::uint32_t>(v & 0xFFFFu); }
inline constexpr std::uint32_t HighWord(std::uintptr_t v) { return static_cast<std::uint32_t>((v >> 16) & 0xFFFFu); }
inline constexpr WParam MakeWParam(std::uint32_t low, std::uint32_t high) {
    return static_cast<WParam>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
// Mouse positions: x in the low word, y in the high word, each a signed 16-bit number (a captured
// mouse left of or above the window gives negative coordinates).
inline constexpr LParam MakePointParam(int x, int y) {
    return static_cast<LParam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
inline constexpr int PointX(LParam p) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(p & 0xFFFF)); }
inline constexpr int PointY(LParam p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((p >> 16) & 0xFFFF));
}

// ---------------------------------------------------------------------------------------------
// Messages (our own numbers). 0x0400..0x1FFF belong to controls.h and dialog.h; an application
// numbers its own messages from msg::App.

namespace msg {
constexpr std::uint32_t Null = 0x00;
constexpr std::uint32_t Create = 0x01;         // lParam: const WindowDesc*; return -1 to refuse
constexpr std::uint32_t Destroy = 0x02;        // the last message a handle gets
constexpr std::uint32_t Close = 0x03;          // close box, system command close
constexpr std::uint32_t Move = 0x04;           // lParam: point of the client origin (parent client or screen)
constexpr std::uint32_t Size = 0x05;           // wParam: size::Kind; lParam: point(client width, height)
constexpr std::uint32_t Activate = 0x06;       // wParam: activate::*; lParam: the other window
constexpr std::uint32_t SetFocus = 0x07;       // lParam: the window that lost the focus
constexpr std::uint32_t KillFocus = 0x08;      // lParam: the window that gets the focus
constexpr std::uint32_t Enable = 0x09;         // wParam: 1 enabled, 0 disabled
constexpr std::uint32_t SetText = 0x0A;        // lParam: const std::string*; the default stores it
constexpr std::uint32_t Paint = 0x0B;          // generated for an invalidated window when the queue is empty
constexpr std::uint32_t Quit = 0x0C;           // wParam: exit code; never dispatched
constexpr std::uint32_t GetMinMaxInfo = 0x0D;  // lParam: MinMaxInfo*
constexpr std::uint32_t SetCursor = 0x0E;      // wParam: window under the mouse; lParam: point(0, mouse msg)
constexpr std::uint32_t CaptureChanged = 0x0F; // lParam: the new capture window (or none)
constexpr std::uint32_t Notify = 0x10;         // wParam: control id; lParam: the control's record (controls.h NotifyHeader)
constexpr std::uint32_t Command = 0x11;        // wParam: MakeWParam(id, notification); lParam: control or 0
constexpr std::uint32_t SysCommand = 0x12;     // wParam: sc::*
constexpr std::uint32_t Timer = 0x13;          // wParam: timer id
constexpr std::uint32_t HScroll = 0x14;        // wParam: MakeWParam(scroll code, position); lParam: control
constexpr std::uint32_t VScroll = 0x15;
constexpr std::uint32_t InitDialog = 0x16;     // wParam: control to focus; lParam: the creation parameter
constexpr std::uint32_t EnterMenuLoop = 0x17;  // wParam: 0 menu bar, 1 popup
constexpr std::uint32_t ExitMenuLoop = 0x18;
constexpr std::uint32_t ShowWindow = 0x19;     // wParam: 1 shown, 0 hidden

constexpr std::uint32_t KeyFirst = 0x40;
constexpr std::uint32_t KeyDown = 0x40;        // wParam: key::*; lParam: keymod::* as the key went down
constexpr std::uint32_t KeyUp = 0x41;
constexpr std::uint32_t Char = 0x42;           // wParam: Unicode code point
constexpr std::uint32_t KeyLast = 0x42;

constexpr std::uint32_t MouseFirst = 0x60;
constexpr std::uint32_t MouseMove = 0x60;      // wParam: mk::* flags; lParam: client point
constexpr std::uint32_t LButtonDown = 0x61;
constexpr std::uint32_t LButtonUp = 0x62;
constexpr std::uint32_t LButtonDoubleClick = 0x63;  // only for classes with cs::DoubleClicks
constexpr std::uint32_t RButtonDown = 0x64;
constexpr std::uint32_t RButtonUp = 0x65;
constexpr std::uint32_t MButtonDown = 0x66;
constexpr std::uint32_t MButtonUp = 0x67;
constexpr std::uint32_t MouseWheel = 0x68;     // wParam: MakeWParam(mk flags, signed delta, 120 a notch);
                                               // lParam: screen point
constexpr std::uint32_t MouseLast = 0x68;

constexpr std::uint32_t ControlFirst = 0x0400;  // controls.h / dialog.h
constexpr std::uint32_t ControlLast = 0x1FFF;
constexpr std::uint32_t App = 0x8000;           // first number of an application's own messages
}  // namespace msg

namespace size {
enum Kind : std::uint32_t { Restored = 0, Minimized = 1, Maximized = 2 };
}
namespace activate {
constexpr WParam Inactive = 0, Active = 1, ClickActive = 2;
}
// Modifier keys held when a key message was made (its lParam); TranslateMessage reads them.
namespace keymod {
constexpr LParam Shift = 1 << 16, Control = 1 << 17, Alt = 1 << 18;
}
// Mouse and key state flags carried by mouse messages.
namespace mk {
constexpr WParam Left = 1u << 0, Right = 1u << 1, Middle = 1u << 2, Shift = 1u << 3, Control = 1u << 4;
}
// System commands (system menu items and msg::SysCommand).
namespace sc {
constexpr int Restore = 0xE001, Move = 0xE002, Size = 0xE003, Minimize = 0xE004, Maximize = 0xE005,
              Close = 0xE006;
}
// Class styles.
namespace cs {
constexpr std::uint32_t DoubleClicks = 1u << 0;  // a second left press within 500 ms and 4 px is a double click
}

// Key codes (our own). Letters and digits are their upper-case ASCII codes ('A', '7'); every code
// is below key::Count, so a table of key states can be indexed by it.
namespace key {
constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20, Delete = 0x7F;
constexpr int Shift = 0x80, Control = 0x81, Alt = 0x82;
constexpr int Left = 0x84, Up = 0x85, Right = 0x86, Down = 0x87;
constexpr int Home = 0x88, End = 0x89, PageUp = 0x8A, PageDown = 0x8B, Insert = 0x8C;
constexpr int F1 = 0x90;  // F1 + n - 1 for Fn, n = 1..12
constexpr int F2 = 0x91, F3 = 0x92, F4 = 0x93, F5 = 0x94, F6 = 0x95, F7 = 0x96, F8 = 0x97, F9 = 0x98,
              F10 = 0x99, F11 = 0x9A, F12 = 0x9B;
constexpr int Count = 256;
}  // namespace key

// ---------------------------------------------------------------------------------------------
// Geometry

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct MinMaxInfo {
    Point maxSize{};       // size of a maximised window (default: the screen)
    Point maxPosition{};   // its top-left (default 0, 0)
    Point minTrackSize{};  // smallest size the user can drag to (default 1 x 1)
    Point maxTrackSize{};  // largest (default: the screen)
};

// One row of a menu bar.
constexpr int kMenuBarRowHeight = 20;

// Outer rectangle for a wanted client rectangle under the rectangle rule above, with a menu bar
// of one row.
Rect AdjustWindowRect(Rect client, std::uint32_t style, bool hasMenu);

// ---------------------------------------------------------------------------------------------
// Messages, procedures and classes

struct Message {
    Window window{};  // none for thread messages (quit)
    std::uint32_t message = msg::Null;
    WParam wParam = 0;
    LParam lParam = 0;
    std::uint32_t time = 0;  // ClockMilliseconds when posted
    Point cursor{};            // cursor position (screen) when posted
};

using WindowProc = LResult (*)(Window window, std::uint32_t message, WParam wParam, LParam lParam);

LResult DefaultWindowProc(Window window, std::uint32_t message, WParam wParam, LParam lParam);

struct WindowClassDesc {
    std::string name{};  // compared without ASCII case
    WindowProc proc = nullptr;
    std::uint32_t style = 0;        // cs::*
    std::uint32_t background = 0;   // 0xAARRGGBB the surface starts with (and after a resize)
};

// Registering a name again replaces the class for windows created afterwards.
bool RegisterWindowClass(const WindowClassDesc& desc);
bool IsWindowClass(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Windows

struct WindowDesc {
    std::string className{};
    std::string text{};
    std::uint32_t style = 0;   // ws::*
    int x = 0, y = 0;          // outer rectangle: screen, or the parent's client area for ws::Child
    int width = 0, height = 0;
    Window parent{};             // required for ws::Child
    Window owner{};              // top-level windows: stays above its owner, dies before it
    int id = 0;                // control id (child windows)
    WindowProc proc = nullptr; // replaces the class procedure for this window when set
    LParam createParam = 0;    // for the creator's own use in msg::Create
};

// Sends msg::Create (a -1 answer destroys the window again and gives no window), then msg::Size
// and msg::Move; with ws::Visible the window is shown (a top-level one is activated).
Window CreateWindow(const WindowDesc& desc);
// Destroys owned windows, then children, then sends msg::Destroy; kills the window's timers and
// its menu. False for a stale handle.
bool DestroyWindow(Window w);
bool IsWindow(Window w);

enum class Show {
    Hide,
    Normal,      // restore if needed, show, activate
    Show,        // show in the current state, activate
    NoActivate,  // show in the current state
    Minimize,
    Maximize,    // covers the screen as msg::GetMinMaxInfo says
    Restore,     // back to the rectangle before minimise/maximise, show, activate
};
// Returns whether the window was visible before; false also for a stale handle.
bool ShowWindow(Window w, Show how);
bool IsWindowVisible(Window w);  // its own flag and every ancestor's
bool IsMinimized(Window w);
bool IsMaximized(Window w);

// Moves and sizes (outer rectangle, coordinates as in WindowDesc). Sends msg::Move and msg::Size
// when they change; the surface follows the client size.
bool MoveWindow(Window w, int x, int y, int width, int height, bool repaint = true);
// As the user's drag of the frame: the size is clamped to the tracking sizes of msg::GetMinMaxInfo.
// A clamped size is measured from the left and top edges asked for, or, for the sides named in
// `keep` (a drag of the left or top edge), from the right or bottom edge asked for, so that the
// edge opposite the one dragged stays put.
struct KeepEdges {
    bool right = false, bottom = false;
};
bool MoveWindowByUser(Window w, int x, int y, int width, int height, KeepEdges keep = {});
Rect GetWindowRect(Window w);  // screen coordinates; empty for a stale handle
Rect GetClientRect(Window w);  // (0, 0, client width, client height)
Point ClientToScreen(Window w, Point p);
Point ScreenToClient(Window w, Point p);
Point ClientOriginOnScreen(Window w);

bool SetWindowText(Window w, const std::string& text);  // sends msg::SetText
std::string GetWindowText(Window w);

bool EnableWindow(Window w, bool enable);  // sends msg::Enable on a change; returns false on a stale handle
bool IsWindowEnabled(Window w);
std::uint32_t GetWindowStyle(Window w);
bool SetWindowStyle(Window w, std::uint32_t style);  // ws::Visible and ws::Disabled follow ShowWindow and EnableWindow

Window GetParent(Window w);
Window GetOwner(Window w);
Window GetTopLevel(Window w);  // the window itself when it has no parent
bool IsChildOf(Window child, Window ancestor);  // any depth
std::vector<Window> GetChildren(Window w);  // creation order
std::vector<Window> GetOwnedWindows(Window w);
std::vector<Window> TopLevelWindows();  // bottom to top
int GetWindowId(Window w);
Window FindChild(Window parent, int id);  // direct children; the first created wins
std::string GetWindowClassName(Window w);

WindowProc GetWindowProc(Window w);
WindowProc SetWindowProc(Window w, WindowProc proc);  // returns the old one (null on a stale handle)
// Two words for the window's users: user data for the application, class data for the class that
// implements the window (controls, dialogs).
LParam GetWindowUserData(Window w);
bool SetWindowUserData(Window w, LParam value);
LParam GetWindowClassData(Window w);
bool SetWindowClassData(Window w, LParam value);

// The pixels of the client area, kept at the client size. Valid while the window lives; read and
// written on the window's thread.
Bitmap32* GetWindowSurface(Window w);
// Tells the host that the surface holds a new image.
void PresentWindow(Window w);

// Paint: an invalidated window gets msg::Paint once its thread's queue is empty.
bool InvalidateWindow(Window w);
bool UpdateWindow(Window w);  // sends msg::Paint now when invalidated

// ---------------------------------------------------------------------------------------------
// Queues (queue.cpp)

// Posted messages keep their order per thread. False for a stale handle.
bool PostMessage(Window w, std::uint32_t message, WParam wParam, LParam lParam);
// Runs the procedure now (same thread) or on the window's thread (waiting for it). 0 for a stale handle.
LResult SendMessage(Window w, std::uint32_t message, WParam wParam, LParam lParam);
// Posts msg::Quit to the calling thread's queue; get and peek return it once no posted message is left.
void PostQuitMessage(int code);

enum class Peek { Keep, Remove };
// Serves sent messages, then looks for (in this order) a posted message, the quit message, a paint
// and a due timer. window filters by window (none: any); first..last by number (0, 0: any).
bool PeekMessage(Message& out, Window window = {}, std::uint32_t first = 0, std::uint32_t last = 0,
                 Peek how = Peek::Remove);
// Waits for a message; false when it is msg::Quit.
bool GetMessage(Message& out, Window window = {}, std::uint32_t first = 0, std::uint32_t last = 0);
// A key-down that makes a character posts msg::Char to the same window; true when it did.
bool TranslateMessage(const Message& m);
LResult DispatchMessage(const Message& m);

// A loop run inside the window system (the hosts' modal loops, PumpMessages) offers every message
// to this filter before translate/dispatch; the dialog manager installs its keyboard navigation
// here. True from the filter means it took the message.
using MessageFilter = bool (*)(Message& m);
void SetMessageFilter(MessageFilter filter);
bool FilterMessage(Message& m);
// Takes and handles every waiting message (filter, translate, dispatch). Returns false when it met
// the quit message, which stays in the queue for the caller's own loop.
bool PumpMessages();

// Timers (timer.cpp). msg::Timer arrives when interval milliseconds of ClockMilliseconds have
// passed and the queue has nothing else; a late timer fires once, not once per missed interval.
// Setting an id again restarts it. The window's timers die with it.
bool SetTimer(Window w, int id, std::uint32_t intervalMs);
bool KillTimer(Window w, int id);

// ---------------------------------------------------------------------------------------------
// Input state (input.cpp)

Window GetActiveWindow();
Window SetActiveWindow(Window w);  // activates w's top-level window; returns the previous one
Window GetFocus();
Window SetFocus(Window w);         // none clears it; returns the previous one
Window GetCapture();
Window SetCapture(Window w);       // returns the previous one
// Ends the capture at once when no mouse button is held. While one is, the capture stays until
// the last button goes up, so that button's release still reaches the capturing window; a
// SetCapture meanwhile cancels the wait. msg::CaptureChanged goes out when the capture ends.
bool ReleaseCapture();

Point GetCursorPos();
void SetCursorPos(Point p);
bool IsKeyDown(int key);
void SetKeyState(int key, bool down);  // kept by the hosts' input; read with IsKeyDown
Point ScreenSize();                // from the host; 1920 x 1080 without one

// The window that input at a screen point reaches: the topmost visible top-level window whose
// rectangle holds it, then its deepest visible child holding it (later siblings lie above).
Window WindowFromPoint(Point screen);

// User input as the hosts deliver it (the headless host's injection and the desktop host's
// events both come here). Each posts the message to the window it reaches and returns that
// window, or none when the input reached no window (nothing there, a disabled window, outside
// any client area). Keys and characters go to the focus window, else the active window. Mouse
// input goes to the capture window when there is one (client coordinates may then be negative),
// else to WindowFromPoint; a button press first activates the window's top-level window.
enum class MouseButton { Left, Right, Middle };
Window InputKey(int key, bool down);
Window InputChar(std::uint32_t codePoint);
Window InputMouseMove(Point screen);
Window InputMouseButton(MouseButton button, bool down, Point screen);
Window InputMouseWheel(int delta, Point screen);  // delta signed, 120 a notch
// A button release the host kept from the windows (its press began a frame drag, say): the held
// state follows without a message, and a capture release waiting for the last button is done.
void InputMouseButtonState(MouseButton button, bool down);

// ---------------------------------------------------------------------------------------------
// Tests and hosts

// Destroys every window, clears every queue, timer, focus, capture and filter: a fresh system.
void ResetWindowSystem();

}  // namespace plat
