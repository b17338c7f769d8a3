// The log window, the message box and the desktop opener.
#include "runtime/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/opener.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"
#include "platform/win/controls.h"
#include "platform/win/modal.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"

namespace {

// Posted by PrintLine from other threads and answered in LogWindowProc. It carries no data, since
// the lines themselves wait in the queue.
constexpr std::uint32_t kLogWake = plat::msg::App + 0x101;  // queued lines are waiting
constexpr std::size_t kLineMax = 255;

// The handles are cleared when the window is destroyed: a handle of a dead window must never
// reach a later window. `created` keeps the window from ever coming back.
struct LogWindowState {
    // Guards the fields below. It is not recursive, and LogWindowProc takes it as well, so it must
    // be released before any call that can send a message to the log window, such as creating,
    // resizing or destroying it.
    std::mutex lock;
    plat::Window window{};
    plat::Window listBox{};
    bool created = false;
    // Index the next added line will have in the list box. It has to advance once per AddString,
    // or the selection lands on the wrong line.
    std::int32_t lineCounter = 0;
    std::thread::id owner{};
    std::deque<std::string> queued;  // lines from other threads, added by the owner thread
};

LogWindowState& State() {
    static LogWindowState* state = new LogWindowState;  // lives to the end, used at exit too
    return *state;
}

// Runs on the owner thread with the lock free, because it takes the lock itself for the counter.
// The first line gets index 0, the second 1, and selecting that index moves the selection to the
// newest line.
void AddLineNow(plat::Window listBox, const std::string& line) {
    auto& s = State();
    plat::SendMessage(listBox, plat::lbm::AddString, 0, reinterpret_cast<plat::LParam>(line.c_str()));
    std::int32_t index;
    {
        std::lock_guard<std::mutex> g(s.lock);
        index = s.lineCounter++;
    }
    plat::SendMessage(listBox, plat::lbm::SetCurSel, static_cast<plat::WParam>(index), 0);
}

plat::LResult LogWindowProc(plat::Window w, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    auto& s = State();
    switch (message) {
        case plat::msg::Size: {
            plat::Rect r = plat::GetWindowRect(w);
            plat::Window list;
            {
                std::lock_guard<std::mutex> g(s.lock);
                list = s.listBox;
            }
            // The list is still null when a size message comes before Log_CreateWindow has stored
            // it. The margins come off the outer window rectangle: a window of 300 x 800 gives a
            // list of 292 x 768.
            if (list) plat::MoveWindow(list, 0, 0, r.Width() - 8, r.Height() - 32);
            break;
        }
        case plat::msg::KeyUp:
            if (wParam == static_cast<plat::WParam>(plat::key::Escape)) plat::SendMessage(w, plat::msg::Close, 0, 0);
            break;
        // One wake empties the whole queue, so when several were posted the later ones may find
        // nothing left to do.
        case kLogWake:
            Log_FlushQueued();
            return 0;
        // From here PrintLine drops new lines, because the list box handle is null. Lines still
        // queued are discarded with the window.
        case plat::msg::Destroy: {
            std::lock_guard<std::mutex> g(s.lock);
            s.window = {};
            s.listBox = {};
            s.queued.clear();
            break;
        }
        default:
            break;
    }
    return plat::DefaultWindowProc(w, message, wParam, lParam);
}

// Formats once, then decides under a single lock whether the line is dropped, queued or added
// directly, so the window cannot be cleared between the check and the push.
void PrintLine(const char* format, va_list args) {
    char buffer[1024];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // A negative result means the formatting failed and the buffer's content cannot be relied on.
    if (n < 0) return;
    std::string line(buffer);
    // The program's line buffer held 255 bytes of Shift-JIS; cut there without splitting a
    // character.
    if (line.size() > kLineMax || static_cast<std::size_t>(n) >= sizeof buffer) line = plat::FromCp932(plat::FitCp932(line, kLineMax));

    auto& s = State();
    plat::Window list, window;
    bool own;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s.listBox) return;
        list = s.listBox;
        window = s.window;
        own = std::this_thread::get_id() == s.owner;
        if (!own) s.queued.push_back(std::move(line));
    }
    if (!own) {
        // Never a send across threads: the loader must not wait on the UI thread for a log line.
        plat::PostMessage(window, kLogWake, 0, 0);
        return;
    }
    // The line is still intact here, as it is moved away only on the queued path. The flush takes
    // the lock itself, so it has to follow the block above.
    Log_FlushQueued();
    AddLineNow(list, line);
}

}  // namespace

// The calling thread becomes the owner, the one thread that touches the list box, so it must be
// the thread that handles the window's messages.
void Log_CreateWindow() {
    auto& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.created) return;
        // Set before anything is created, so a failed creation is not tried again either, and
        // lines are then dropped.
        s.created = true;
        s.owner = std::this_thread::get_id();
    }
    plat::RegisterControlClasses();
    plat::WindowClassDesc cls;
    cls.name = "LogWin";
    cls.proc = LogWindowProc;
    cls.style = plat::cs::DoubleClicks;
    cls.background = 0xFFFFFFFFu;
    plat::RegisterWindowClass(cls);

    int screenHeight = plat::ScreenSize().y;
    const std::uint32_t style = plat::ws::Visible | plat::ws::Overlapped;
    // The rectangle given is the inside of the window: on a screen 1080 high it is 292 x 990, and
    // the outer size is worked out from it.
    plat::Rect outer = plat::AdjustWindowRect(plat::Rect{0, 0, 292, screenHeight - 90}, style, true);
    plat::WindowDesc desc;
    desc.className = "LogWin";
    desc.text = "Log";
    desc.style = style;
    desc.x = 0;
    desc.y = 0;
    desc.width = outer.Width();
    desc.height = outer.Height();
    plat::Window window = plat::CreateWindow(desc);
    if (!window) return;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.window = window;
    }
    plat::WindowDesc list;
    list.className = "listbox";
    list.style = plat::ws::Child | plat::ws::Visible | plat::ws::VScroll | plat::ws::HScroll;
    list.width = 292;
    list.height = screenHeight - 58;
    list.parent = window;
    plat::Window listBox = plat::CreateWindow(list);
    std::lock_guard<std::mutex> g(s.lock);
    // The window may have been destroyed while the list box was being made. Storing the handle
    // then would bring back what the destroy message had just cleared.
    if (plat::IsWindow(window)) s.listBox = listBox;
}

void Log_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintLine(format, args);
    va_end(args);
}

// The arguments are still evaluated at the call, so side effects in them do happen.
void Log_Debug(const char* format, ...) { (void)format; }

// Takes one line per turn and frees the lock before adding it, so other threads can go on queuing.
// The handle is read afresh each turn, because the window can go away between two lines. On a
// thread other than the owner it does nothing.
void Log_FlushQueued() {
    auto& s = State();
    for (;;) {
        std::string line;
        plat::Window list;
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (std::this_thread::get_id() != s.owner || s.queued.empty() || !s.listBox) return;
            line = std::move(s.queued.front());
            s.queued.pop_front();
            list = s.listBox;
        }
        AddLineNow(list, line);
    }
}

// A copy of the handle at this moment, null before creation and after the window is destroyed.
plat::Window Log_Window() {
    std::lock_guard<std::mutex> g(State().lock);
    return State().window;
}

plat::Window Log_ListBox() {
    std::lock_guard<std::mutex> g(State().lock);
    return State().listBox;
}

void Log_ResetForTests() {
    auto& s = State();
    plat::Window window;
    {
        std::lock_guard<std::mutex> g(s.lock);
        window = s.window;
    }
    // Done with the lock free, since the destroy message takes it. The fields are cleared again
    // below for the case where no window existed.
    if (window) plat::DestroyWindow(window);
    std::lock_guard<std::mutex> g(s.lock);
    s.window = {};
    s.listBox = {};
    s.created = false;
    s.lineCounter = 0;
    s.queued.clear();
}

// The text is passed on whole, without the cut that log lines get.
void Lib_ShowMessage(const std::string& text) {
    plat::MessageBoxRequest request;
    request.owner = ZV.mainWindow;
    request.text = text;
    request.caption = kLibTitle;
    request.buttons = plat::MessageBoxButtons::Ok;
    plat::ShowMessageBox(request);
    // From the loader thread the main thread restarts its own timer when the job ends.
    if (plat::IsMainThread()) Frame_ResetTimer();
}

bool Lib_OpenWithShell(const std::string& target) { return plat::OpenWithDesktop(target); }
