/*
 * Stands in for the screen, the user and the clock while window code runs under test. The Expect*
 * calls queue answers; when the window system asks a modal question, the matching Answer* method
 * builds a record and passes it to Take, which logs it and either pops the front answer or reports
 * a mismatch and cancels. Run alternates Advance with Pump, so messages that fall due are handled
 * step by step. One mutex guards the script, records, handler, present counts and screen size;
 * another guards the process-wide handler.
 */
#include "platform/host/headless.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace {

const char* KindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::MessageBox: return "message box";
    case RequestKind::OpenFile: return "open chooser";
    case RequestKind::SaveFile: return "save chooser";
    case RequestKind::Folder: return "folder chooser";
    case RequestKind::Colour: return "colour chooser";
    }
    // Reached by a value outside the enumerators; with no default in the switch, compilers can
    // warn when a new kind has no name here.
    return "request";
}

// Separate from the hosts' own lock_, because the default handler is shared by the whole process
// and outlives a single host.
std::mutex gDefaultLock;
std::function<void(const std::string&)> gDefaultUnexpected;

}  // namespace

// An empty function removes the default, and Take then falls back to stderr.
void HeadlessHost::SetDefaultUnexpectedHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> g(gDefaultLock);
    gDefaultUnexpected = std::move(handler);
}

HeadlessHost::HeadlessHost() {
    ResetWindowSystem();
    ClockUseVirtual(true);
    // Installed last, once the window system is reset and the clock is virtual.
    SetHost(this);
}

HeadlessHost::~HeadlessHost() {
    // The reset runs while this host is still installed and its members are alive.
    ResetWindowSystem();
    // A host installed in the meantime keeps its place.
    if (CurrentHost() == this) SetHost(nullptr);
    ClockUseVirtual(false);
}

void HeadlessHost::SetScreenSize(int width, int height) {
    std::lock_guard<std::mutex> g(lock_);
    // Sizes below 1 are raised to 1, so (0, 600) gives a 1 x 600 screen.
    screen_ = {width > 0 ? width : 1, height > 0 ? height : 1};
}

Point HeadlessHost::ScreenSize() const {
    std::lock_guard<std::mutex> g(lock_);
    return screen_;
}

void HeadlessHost::Advance(std::uint32_t milliseconds) {
    // The clock moves before the wake-up, so a woken thread already sees the new time.
    ClockAdvance(milliseconds);
    detail::WakeAllQueues();
}

bool HeadlessHost::Pump() {
    return PumpMessages();
}

bool HeadlessHost::Run(std::uint32_t milliseconds, std::uint32_t step) {
    // A zero step would never increase `done`, and the loop would not end.
    if (step == 0) step = 1;
    // Messages already waiting are handled before any time passes.
    if (!Pump()) return false;
    for (std::uint32_t done = 0; done < milliseconds;) {
        // The last step is cut to what remains: Run(10, 4) advances by 4, 4 and 2. A quit message
        // ends the run early, with the rest of the time unspent.
        std::uint32_t d = std::min(step, milliseconds - done);
        Advance(d);
        done += d;
        if (!Pump()) return false;
    }
    return true;
}

// An empty textContains fits a message box with any text.
void HeadlessHost::ExpectMessageBox(MessageBoxResult answer, std::string textContains) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{RequestKind::MessageBox};
    a.box = answer;
    a.textContains = std::move(textContains);
    script_.push_back(std::move(a));
}

void HeadlessHost::ExpectOpenFile(std::string path) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{RequestKind::OpenFile};
    a.path = std::move(path);
    script_.push_back(std::move(a));
}

void HeadlessHost::ExpectSaveFile(std::string path) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{RequestKind::SaveFile};
    a.path = std::move(path);
    script_.push_back(std::move(a));
}

void HeadlessHost::ExpectFolder(std::string folder) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{RequestKind::Folder};
    a.path = std::move(folder);
    script_.push_back(std::move(a));
}

void HeadlessHost::ExpectColour(std::uint32_t colour, std::vector<std::pair<int, std::uint32_t>> customChanges) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{RequestKind::Colour};
    a.colour = colour;
    a.custom = std::move(customChanges);
    script_.push_back(std::move(a));
}

// A scripted cancel counts as expected: Take pops it and reports nothing, unlike the cancel given
// for an unexpected request.
void HeadlessHost::ExpectCancel(RequestKind kind) {
    std::lock_guard<std::mutex> g(lock_);
    Answer a{kind};
    a.cancel = true;
    script_.push_back(std::move(a));
}

// Above zero at the end of a test means that a scripted answer was not taken.
size_t HeadlessHost::PendingAnswers() const {
    std::lock_guard<std::mutex> g(lock_);
    return script_.size();
}

std::vector<ModalRecord> HeadlessHost::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void HeadlessHost::OnUnexpected(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> g(lock_);
    unexpected_ = std::move(handler);
}

// Looks at the front answer only; a later one that would fit is not searched for, so order is part
// of what a test checks.
bool HeadlessHost::Take(ModalRecord record, Answer& out) {
    std::function<void(const std::string&)> report;
    std::string problem;
    {
        std::lock_guard<std::mutex> g(lock_);
        bool fits = !script_.empty() && script_.front().kind == record.kind &&
                    (script_.front().textContains.empty() ||
                     record.text.find(script_.front().textContains) != std::string::npos);
        record.expected = fits;
        // Logged whether or not it fits, so Requests() shows the full sequence.
        requests_.push_back(record);
        if (fits) {
            out = script_.front();
            script_.pop_front();
            return true;
        }
        // The front answer stays queued after a mismatch and can still serve a later request. A
        // box "Quit?" met by a queued save answer reads: unexpected message box: "Quit?"; the
        // script expects a save chooser.
        problem = std::string("unexpected ") + KindName(record.kind) + ": \"" + record.text + "\"";
        if (!record.caption.empty()) problem += " (caption \"" + record.caption + "\")";
        if (script_.empty())
            problem += "; the script has no answer left";
        else
            problem += std::string("; the script expects a ") + KindName(script_.front().kind) +
                       (script_.front().textContains.empty() ? "" : " with \"" + script_.front().textContains + "\"");
        // Copied here and called after the lock is released: the mutex is not recursive, and a
        // handler that called Requests() under it would deadlock.
        report = unexpected_;
    }
    if (!report) {
        std::lock_guard<std::mutex> g(gDefaultLock);
        report = gDefaultUnexpected;
    }
    if (report)
        report(problem);
    else
        std::fprintf(stderr, "%s; answered with a cancel\n", problem.c_str());
    return false;
}

MessageBoxResult HeadlessHost::AnswerMessageBox(const MessageBoxRequest& request) {
    ModalRecord r;
    r.kind = RequestKind::MessageBox;
    r.text = request.text;
    r.caption = request.caption;
    r.buttons = request.buttons;
    r.icon = request.icon;
    r.owner = request.owner;
    Answer a{RequestKind::MessageBox};
    // An unexpected request and a scripted cancel both give Cancel; the record's `expected` flag
    // tells them apart.
    if (!Take(r, a) || a.cancel) return MessageBoxResult::Cancel;
    return a.box;
}

FileChooserResult HeadlessHost::AnswerFileChooser(const FileChooserRequest& request) {
    ModalRecord r;
    // Open and save share this entry point but are separate kinds, so an open answer does not fit
    // a save request.
    r.kind = request.save ? RequestKind::SaveFile : RequestKind::OpenFile;
    r.text = request.title;
    r.owner = request.owner;
    r.file = request;
    Answer a{r.kind};
    if (!Take(r, a) || a.cancel) return {};
    FileChooserResult out;
    out.ok = true;
    out.path = a.path;
    return out;
}

FolderChooserResult HeadlessHost::AnswerFolderChooser(const FolderChooserRequest& request) {
    ModalRecord r;
    r.kind = RequestKind::Folder;
    r.text = request.title;
    r.owner = request.owner;
    r.initialSelection = request.initialSelection;
    Answer a{r.kind};
    if (!Take(r, a) || a.cancel) return {};
    return {true, a.path};
}

ColourChooserResult HeadlessHost::AnswerColourChooser(const ColourChooserRequest& request) {
    ModalRecord r;
    // The record's text stays empty, so a report on a colour request shows empty quotes.
    r.kind = RequestKind::Colour;
    r.owner = request.owner;
    r.fullOpen = request.fullOpen;
    Answer a{r.kind};
    if (!Take(r, a) || a.cancel) return {};
    // Without a custom colour table the scripted changes are dropped. Indexes outside 0 to 15 are
    // skipped and the top byte is cleared, so 0xFF112233 is stored as 0x00112233.
    if (request.customColours)
        for (auto [index, colour] : a.custom)
            if (index >= 0 && index < 16) (*request.customColours)[static_cast<size_t>(index)] = colour & 0x00FFFFFFu;
    return {true, a.colour};
}

void HeadlessHost::Present(Window window) {
    std::lock_guard<std::mutex> g(lock_);
    ++presents_[window.value];
}

const Bitmap32* HeadlessHost::Surface(Window w) const {
    return GetWindowSurface(w);
}

int HeadlessHost::PresentCount(Window w) const {
    std::lock_guard<std::mutex> g(lock_);
    // find rather than [], which would insert an entry and cannot be used on a const map; a window
    // never presented counts 0.
    auto it = presents_.find(w.value);
    return it == presents_.end() ? 0 : it->second;
}

Window HeadlessHost::KeyDown(int key) {
    return InputKey(key, true);
}

Window HeadlessHost::KeyUp(int key) {
    return InputKey(key, false);
}

// Returns the window that got the press; where the release went is not reported.
Window HeadlessHost::PressKey(int key) {
    Window w = InputKey(key, true);
    InputKey(key, false);
    return w;
}

Window HeadlessHost::TypeChar(std::uint32_t codePoint) {
    return InputChar(codePoint);
}

// NextCodePoint moves `at` past what it read, so "é" (two bytes) makes one call. The result is the
// last character's window, or a default Window for empty text.
Window HeadlessHost::TypeText(const std::string& utf8) {
    Window last;
    size_t at = 0;
    while (at < utf8.size()) last = InputChar(static_cast<std::uint32_t>(NextCodePoint(utf8, at)));
    return last;
}

Window HeadlessHost::MouseMove(int x, int y) {
    return InputMouseMove({x, y});
}

Window HeadlessHost::MouseDown(MouseButton button, int x, int y) {
    return InputMouseButton(button, true, {x, y});
}

Window HeadlessHost::MouseUp(MouseButton button, int x, int y) {
    return InputMouseButton(button, false, {x, y});
}

Window HeadlessHost::Click(int x, int y, MouseButton button) {
    // The move comes first so that the press finds the pointer already in place.
    InputMouseMove({x, y});
    Window w = InputMouseButton(button, true, {x, y});
    InputMouseButton(button, false, {x, y});
    return w;
}

Window HeadlessHost::Wheel(int x, int y, int delta) {
    return InputMouseWheel(delta, {x, y});
}

}  // namespace plat
