// The desktop host's private state, shared by its source files (desktop.cpp: SDL, GL, events and
// the frame; desktop_draw.cpp: windows and controls; desktop_modal.cpp: the modals).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/desktop.h"

struct SDL_Window;
struct ImFont;

namespace plat {

// One modal on screen. Draw is called inside the ImGui frame; it sets `done` once answered.
struct DesktopModal {
    virtual ~DesktopModal() = default;
    virtual void Draw(DesktopHost::Impl& host) = 0;
    // The SDL window was closed while the modal was up: answer with a cancel.
    virtual void Cancel() = 0;
    bool done = false;
    int frames = 0;  // frames drawn so far
};

struct DesktopHost::Impl {
    // ---- SDL and GL
    SDL_Window* window = nullptr;
    void* gl = nullptr;  // SDL_GLContext
    bool videoStarted = false;
    bool imguiStarted = false;
    bool rendererStarted = false;
    Point screen{};
    std::uint64_t lastCounter = 0;
    // The font atlas (the Japanese ranges of several faces and sizes) is rasterised on a thread of
    // its own while the program starts; anything that reads glyphs waits for it first. Nothing
    // else touches ImGui until then.
    mutable std::thread fontBuild;
    void WaitForFonts() const {
        if (fontBuild.joinable()) fontBuild.join();
    }

    // ---- windows
    Window main{};
    bool quitWithoutMain = false;

    // Surfaces as GL textures, updated from a window's Bitmap32 after it presented.
    struct Texture {
        unsigned name = 0;
        int width = 0;
        int height = 0;
        bool dirty = true;
        bool presented = false;
    };
    std::mutex presentLock;
    std::map<std::uint64_t, bool> presentedSince;  // window -> presented since the last upload
    std::map<std::uint64_t, Texture> textures;

    // What the user did during drawing, carried out after the frame (procedures may open modals,
    // destroy windows or move them; none of that may happen inside an ImGui frame).
    std::vector<std::function<void()>> actions;
    bool inFrame = false;

    // A caption or frame drag: the window, which edges move, where it started.
    struct Drag {
        Window window{};
        bool move = false, left = false, top = false, right = false, bottom = false;
        Point mouseStart{};
        Rect rectStart{};
    };
    Drag drag{};
    std::map<std::uint64_t, int> thumbs;  // scroll bars: where the thumb was dragged to

    // Keyboard: the focus the window system had last frame, to give an edit the ImGui focus when
    // the window system's focus reaches it (Tab).
    Window lastFocus{};
    bool imguiTyping = false;  // an ImGui text field had the keyboard last frame
    bool typingMultiLine = false;  // ... and it was a multi-line edit (it keeps Return)
    bool swallowText = false;  // the next text input is the character the last key-down makes

    // Mouse for ImGui: held buttons and presses latched until a frame has seen them.
    bool mouseHeld[3] = {false, false, false};
    bool mousePressed[3] = {false, false, false};
    // The faces dialogs name, as the installed cuts they map to, at the pixel heights of the dialog
    // fonts (8 and 9 points: 11 and 12 px), for the controls of dialogs laid out for them: keyed by
    // the cut ("file#index") and the height. The default font (13 px) draws everything else but the
    // captions, which have a proportional face of their own as the platform's captions do.
    std::map<std::pair<std::string, int>, ImFont*> dialogFonts;
    std::string uiFace;                                    // the cut of the UI font
    mutable std::map<std::string, std::string> faceCuts;  // face name -> its cut
    ImFont* captionFont = nullptr;
    // The cut a face name maps to (the UI face's for "" and for a name nothing installed matches).
    const std::string& FaceCut(const std::string& face) const;
    // ImGui reads keys as held or not once a frame, so a key pressed and released within one
    // frame is held for that frame and released at the next (scan codes).
    std::vector<int> keysPressedThisPoll;
    std::vector<int> keysReleasedLate;
    Point mouse{-1, -1};
    float wheel = 0.0f;
    // key:: codes whose press a modal or an open menu took: their release is theirs as well, so
    // it never reaches the window behind (Esc that cancels a chooser must not ask to quit).
    std::vector<int> keysConsumed;
    bool buttonsConsumed[3] = {false, false, false};  // the same for mouse buttons (a double click that opens a file)
    // The menu bar row whose menu is open, as last drawn: a press on it is the menu's own.
    Rect openMenuBar{};

    // ---- modals
    std::vector<DesktopModal*> modals;
    std::function<void(int)> modalHook;
    std::map<std::string, Rect> modalItems;  // labelled buttons of the top modal, last frame
    std::vector<int> modalKeys;              // key:: codes pressed since the last frame (modals read them)

    Bitmap32* capture = nullptr;

    // ---- desktop.cpp
    bool RunFrame();
    void PollEvents();
    void OnClose();
    bool MouseGoesToWindows(Point p, bool press);
    bool MenuOpen() const;
    // Keys while a modal or a menu is up; true when the key was theirs.
    bool ConsumeKey(int k, bool down);
    // A press outside the open menu closes it and then goes where it was aimed.
    void CloseMenuOnPressOutside(Point p);
    void UploadTexture(Window w, Texture& t);
    unsigned SurfaceTexture(Window w, int* width = nullptr, int* height = nullptr);
    void DropDeadTextures();
    void RunActions();
    bool RunModal(DesktopModal& modal);
    void Defer(std::function<void()> action) { actions.push_back(std::move(action)); }

    // ---- desktop_draw.cpp
    void DrawWindows();
    void DrawTopLevel(Window w);
    void DrawChildren(Window parent);
    void DrawControl(Window w);
    ImFont* ControlFont(Window c) const;
    void DrawMenuBar(Window w, Point at, int width);

    // ---- desktop_modal.cpp
    void DrawModals();
    // A button of a modal whose rectangle tests and screenshots can find.
    bool ModalButton(const char* label, float width = 0.0f);
};

}  // namespace plat
