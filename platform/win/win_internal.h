// Internals shared by the window system's files (window, queue, timer, input, menu, modal).
// Not for users of the window system: include win.h.
//
// Locking: State::lock guards the window table, classes, z-order, focus, capture and menus; each
// Queue::m guards its own queue. The table lock may be taken before a queue lock, never after, and
// no procedure is ever called with either held.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/win.h"

namespace plat::detail {

struct Queue;

struct SentItem {
    std::function<LResult()> call;
    LResult result = 0;
    bool done = false;              // guarded by sender->m
    std::shared_ptr<Queue> sender;  // woken when done
};

struct TimerEntry {
    Window window;
    int id = 0;
    std::uint32_t interval = 0;
    std::uint32_t due = 0;  // ClockMilliseconds at which it fires next
};

struct Queue {
    std::thread::id thread;
    std::mutex m;
    std::condition_variable cv;
    std::deque<Message> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    std::vector<TimerEntry> timers;
    bool quit = false;
    int quitCode = 0;
};

struct WindowRecord {
    Window self;
    std::string className;
    WindowProc proc = nullptr;
    std::uint32_t classStyle = 0;
    std::uint32_t background = 0;
    Window parent, owner;
    std::vector<Window> children;  // creation order
    Rect rect;                     // outer; screen or parent client coordinates (the normal rectangle while minimised)
    Rect restoreRect;              // the normal rectangle while minimised or maximised
    int state = size::Restored;
    Point lastOrigin;  // client origin last reported with msg::Move
    std::string text;
    std::uint32_t style = 0;  // ws::Visible and ws::Disabled are the live flags
    int id = 0;
    LParam userData = 0;
    LParam classData = 0;
    Bitmap32 surface;
    bool invalid = false;
    bool destroying = false;
    std::uint64_t menu = 0;        // menu bar (menu.h handle value)
    int menuRows = 0;              // rows the bar takes at the window's width (UpdateMenuRowsLocked)
    std::uint64_t systemMenu = 0;
    std::shared_ptr<Queue> queue;  // of the creating thread
};

struct Slot {
    std::uint32_t generation = 1;
    std::unique_ptr<WindowRecord> record;
};

struct WindowClass {
    WindowClassDesc desc;
};

struct State {
    std::recursive_mutex lock;
    std::vector<Slot> slots;
    std::vector<WindowClass> classes;
    std::vector<Window> zorder;  // top-level windows, bottom to top
    Window active, focus, capture;
    Point cursor;
    bool keys[key::Count] = {};
    std::uint32_t buttons = 0;  // mk::Left | mk::Right | mk::Middle
    // A release asked while a button was held: done when the last button goes up.
    bool captureReleasePending = false;
    // Double click detection.
    Window lastDownWindow;
    std::uint32_t lastDownTime = 0;
    Point lastDownPoint;
    bool lastDownValid = false;
    MessageFilter filter = nullptr;
};

State& S();
using Guard = std::lock_guard<std::recursive_mutex>;

// Null unless the handle is live (and not past its destroy message). Caller holds S().lock.
WindowRecord* Find(Window w);

// Frame insets of the rectangle rule.
struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Insets FrameInsets(std::uint32_t style, int menuRows);
Point ClientSizeOf(const WindowRecord& r);
// Client origin in the coordinates of r.rect (parent client or screen).
Point ClientOriginOf(const WindowRecord& r);
// Screen position of the client origin; caller holds the lock.
Point ClientOriginOnScreenLocked(const WindowRecord& r);
Rect ScreenRectLocked(const WindowRecord& r);

// Calls the window's procedure on the calling thread (no thread check). 0 for a stale handle.
LResult CallProc(Window w, std::uint32_t message, WParam wParam, LParam lParam);

// Queues.
std::shared_ptr<Queue> QueueOfThread(std::thread::id id);
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> MainQueue();
// Runs call on the queue's thread: at once when that is the calling thread, else through its
// sent list while the caller waits (serving what is sent to it meanwhile).
LResult RunOnThread(const std::shared_ptr<Queue>& target, std::function<LResult()> call);
// Wakes every thread waiting in GetMessage (the virtual clock moved, say).
void WakeAllQueues();
// The queue of the thread that made the window; null for a stale handle.
std::shared_ptr<Queue> QueueOfWindow(Window w);
void PostToFront(Window w, const Message& m);
bool PostTo(Window w, Message m);
// Drops every message, timer and quit flag of every queue.
void ClearQueues();
// Timers of a window being destroyed.
void KillTimersOf(Window w);
// A due timer for the filter, as a message; when remove is set its next due time is moved on.
bool TakeDueTimer(Queue& q, Message& out, Window window, bool remove);

// Geometry changes: stores and sends msg::Move / msg::Size as they change.
void SetGeometry(Window w, const Rect& rect, int state);
// Activation as the input code and ShowWindow need it.
void ActivateWindow(Window top, WParam how);
void ActivateNext(Window leaving);
// Focus and capture a dying window leaves behind.
void ForgetInputOf(Window w);
// Ends the capture now, buttons held or not (a window being disabled loses it at once).
void ReleaseCaptureNow();
// Menus of a dying window.
void DestroyMenusOf(Window w);
// Menus owned by the system (reset).
void ResetMenus();
// A menu's bar height changed on the window: recompute its client area.
void RefreshFrame(Window w);
// The rows of the window's menu bar at its width, stored in the record. Caller holds S().lock.
void UpdateMenuRowsLocked(WindowRecord& r);

}  // namespace plat::detail
