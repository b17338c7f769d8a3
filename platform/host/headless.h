// The headless host: the harness every window test runs in. No window reaches a screen.
// Does: a virtual clock (from 0, moved only by Advance/Run), a virtual screen (1920 x 1080 unless
// set), scripted answers to modal requests taken in order (a request the script does not expect
// is reported to the failure handler with its text and answered with a cancel), the record of
// every request, readable surfaces with a count of presents, and input at screen positions
// (keys, characters, mouse buttons, moves and wheel) through the window system's Input* calls.
// Does not: draw or render (surfaces hold what GDI and the device put there).
// One at a time: constructing it resets the window system and installs it as the host; the
// destructor resets again and goes back to the real clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace plat {

enum class RequestKind { MessageBox, OpenFile, SaveFile, Folder, Colour };

// A request the host was asked, as the test can read it back.
struct ModalRecord {
    RequestKind kind = RequestKind::MessageBox;
    std::string text{};   // message box text; chooser title
    std::string caption{};  // message box caption
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    Window owner{};
    FileChooserRequest file{};      // choosers of files
    std::string initialSelection{}; // folder chooser
    bool fullOpen = false;          // colour chooser
    bool expected = false;          // the script had an answer for it
};

class HeadlessHost : public Host {
public:
    HeadlessHost();
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // ---- screen and time
    void SetScreenSize(int width, int height);
    // Moves the virtual clock and wakes waiting queues; nothing is dispatched.
    void Advance(std::uint32_t milliseconds);
    // Handles every waiting message (PumpMessages); false when it met the quit message.
    bool Pump();
    // Advances in steps of `step` ms, pumping after each, until `milliseconds` have passed.
    bool Run(std::uint32_t milliseconds, std::uint32_t step = 1);

    // ---- scripted answers, taken in order
    void ExpectMessageBox(MessageBoxResult answer, std::string textContains = "");
    void ExpectOpenFile(std::string path);
    void ExpectSaveFile(std::string path);
    void ExpectFolder(std::string folder);
    void ExpectColour(std::uint32_t colour, std::vector<std::pair<int, std::uint32_t>> customChanges = {});
    void ExpectCancel(RequestKind kind);
    size_t PendingAnswers() const;
    std::vector<ModalRecord> Requests() const;
    // Called with a description of every unexpected request. Default: the process-wide handler
    // below, and without one a line on stderr.
    void OnUnexpected(std::function<void(const std::string&)> handler);
    // The handler of every host that sets none (the test main makes it fail the running test).
    static void SetDefaultUnexpectedHandler(std::function<void(const std::string&)> handler);

    // ---- surfaces
    const Bitmap32* Surface(Window w) const;
    int PresentCount(Window w) const;

    // ---- input at screen positions; each returns the window the message was posted to
    Window KeyDown(int key);
    Window KeyUp(int key);
    Window PressKey(int key);  // down and up
    Window TypeChar(std::uint32_t codePoint);
    Window TypeText(const std::string& utf8);  // one character message per code point
    Window MouseMove(int x, int y);
    Window MouseDown(MouseButton button, int x, int y);
    Window MouseUp(MouseButton button, int x, int y);
    Window Click(int x, int y, MouseButton button = MouseButton::Left);  // move, down, up
    Window Wheel(int x, int y, int delta);

    // ---- Host
    MessageBoxResult AnswerMessageBox(const MessageBoxRequest& request) override;
    FileChooserResult AnswerFileChooser(const FileChooserRequest& request) override;
    FolderChooserResult AnswerFolderChooser(const FolderChooserRequest& request) override;
    ColourChooserResult AnswerColourChooser(const ColourChooserRequest& request) override;
    void Present(Window window) override;
    Point ScreenSize() const override;

private:
    struct Answer {
        RequestKind kind = RequestKind::MessageBox;
        bool cancel = false;
        MessageBoxResult box = MessageBoxResult::Cancel;
        std::string textContains{};
        std::string path{};
        std::uint32_t colour = 0;
        std::vector<std::pair<int, std::uint32_t>> custom{};
    };
    // The next answer when it fits the request; else reports and returns false.
    bool Take(ModalRecord record, Answer& out);

    mutable std::mutex lock_;
    std::deque<Answer> script_;
    std::vector<ModalRecord> requests_;
    std::function<void(const std::string&)> unexpected_;
    std::map<std::uint64_t, int> presents_;
    Point screen_{1920, 1080};
};

}  // namespace plat
