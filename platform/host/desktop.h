// The desktop host: the window system on a real screen. One SDL window, maximised, is the desktop;
// its pixels are the virtual screen in which every top-level window keeps its stored rectangle.
// Does: draws every visible top-level window bottom to top with Dear ImGui at its rectangle (frame,
// caption with its close box, menu bar from the window's menu, the client area as the image the
// window last presented); draws the controls of the window system from their state at their
// rectangles and turns clicks, typing and drags on them into the hand:: calls the tests use;
// shows child windows that draw themselves as their presented images; routes key, character,
// mouse and wheel events to the window under the cursor through the Input* calls of win.h; moves
// and sizes windows dragged by the user through MoveWindowByUser; answers message boxes and the
// file, folder and colour choosers with ImGui modals in a nested loop; uses IPA Gothic with the
// Japanese glyph ranges as the UI font, and draws a dialog's controls in the face and height its
// template names. Closing the SDL window becomes a close of the main window.
// Keys a modal or an open menu took never reach a window, their releases included (nor does the
// release of a mouse press that answered a modal); Esc closes an open menu, and a press outside
// it closes it and goes on.
// Does not: own windows, run the program's message loop (the program calls Frame from it), or
// render 3D (the device draws with the host's GL context, made current by MakeContextCurrent).
// One at a time, on the main thread. No SDL or ImGui type appears here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host/host.h"

namespace plat {

namespace gfx {
class GlContext;
}

struct DesktopOptions {
    std::string title = "Quillon";
    // 0 x 0: the SDL window covers the usable desktop, maximised. Tests and screenshots give a size.
    int width = 0;
    int height = 0;
    bool hidden = false;  // no window shown (tests under the offscreen driver)
};

// Whether the SDL window asks the window manager for no frame or title bar. A window that covers
// the desktop is the desktop: the main window inside it draws its own caption and close box, and
// a manager's title bar above it would be a second one. A sized window (tests, screenshots) is a
// screen in a window and keeps the manager's frame.
bool DesktopWindowUndecorated(const DesktopOptions& options);

class DesktopHost : public Host {
public:
    DesktopHost();
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Opens SDL video, the window, its GL 3.3 core context and ImGui, and installs the host.
    // False with `error` filled when any of them fails; the host is then unusable.
    bool Open(const DesktopOptions& options, std::string* error);
    bool IsOpen() const;

    // The window that gets a close when the SDL window is closed; also the window that is kept
    // maximised when the desktop changes size.
    void SetMainWindow(Window w);
    Window MainWindow() const;

    // One frame: polls SDL events and routes them, draws every window, swaps, then carries out
    // what the user did to controls and menus (so procedures never run inside the drawing).
    // False once the SDL window was closed and no main window was there to take the close.
    bool Frame();

    // Runs one frame and reads the framebuffer back before the swap (screen pixels, 0xFFRRGGBB).
    bool CaptureFrame(Bitmap32& out);
    // The next frame drawn, wherever it runs (a modal's loop), is read back into `out`.
    void CaptureNextFrame(Bitmap32* out);

    // For tests and screenshots, which cannot act while a modal's loop runs: called after every
    // frame of a modal with the number of frames it has been up (none: clear the hook).
    void OnModalFrame(std::function<void(int frame)> hook);
    // The screen rectangle of a modal's button as last drawn, found by its label; empty if none.
    // The label "" gives the file chooser's own window.
    Rect ModalItemRect(const std::string& label) const;

    // How a text fits where the host draws it, in pixels: the text's extent (its width, and the
    // bottom of its ink counted from the top of its room) beside the room it has.
    struct TextFit {
        float width = 0, height = 0;
        float roomWidth = 0, roomHeight = 0;
        bool Fits() const { return width <= roomWidth + 0.5f && height <= roomHeight + 0.5f; }
    };
    // The text of a button (push, check box, radio button, group box) or a static text at the
    // font the host draws that control with; a control of another kind fits trivially.
    TextFit MeasureControlText(Window control) const;
    // The caption of a top-level window between its left edge and its close box.
    TextFit MeasureCaption(Window window) const;

    // Whether a menu of a menu bar (or a combo box's list) is open, as last drawn.
    bool IsMenuOpen() const;

    // Makes the host's GL context current on the main thread: the 3D device renders with it.
    bool MakeContextCurrent();
    void SetSwapInterval(int interval);
    // The refresh rate of the display the window is on (60 when the display does not say); 0 for
    // a hidden window, which shows nothing.
    int RefreshRate() const;
    // The host's context for gfx::DeviceDesc::context, so that the device draws with the same
    // context on the main thread. The host must outlive the device. Null before Open.
    std::unique_ptr<gfx::GlContext> DeviceContext();

    // ---- Host
    MessageBoxResult AnswerMessageBox(const MessageBoxRequest& request) override;
    FileChooserResult AnswerFileChooser(const FileChooserRequest& request) override;
    FolderChooserResult AnswerFolderChooser(const FolderChooserRequest& request) override;
    ColourChooserResult AnswerColourChooser(const ColourChooserRequest& request) override;
    void Present(Window window) override;
    Point ScreenSize() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
