// The desktop host: SDL window and GL context, ImGui set-up, event routing and the frame.
#include "platform/host/desktop.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <utility>

#include "platform/base/text.h"
#include "platform/gdi/glyphs.h"
#include "platform/gfx/context.h"
#include "platform/host/desktop_internal.h"
#include "platform/host/desktop_keys.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"

namespace plat {

namespace {

// The UI font: IPA Gothic at the size the window system lays menu bars out with; a menu bar row
// is this plus its padding (kMenuBarRowHeight).
constexpr float kFontPixels = static_cast<float>(kMenuFontPixels);
// Held as 0xRRGGBB and split when a frame is cleared: 0x3A, 0x6E and 0xA5 are 58, 110 and 165,
// which become about 0.227, 0.431 and 0.647 for glClearColor.
constexpr std::uint32_t kDesktopColour = 0x3A6EA5u;

// ImGui reads the returned pointer after this call ends, so the text is copied into a static
// string that stays valid until the next call. SDL's own buffer must be released with SDL_free,
// and a null from SDL becomes an empty text.
const char* GetClipboard(void*) {
    static std::string text;
    char* s = SDL_GetClipboardText();
    text = s ? s : "";
    SDL_free(s);
    return text.c_str();
}

void SetClipboard(void*, const char* text) {
    SDL_SetClipboardText(text);
}

void SetUpStyle() {
    ImGui::StyleColorsLight();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 0.0f;
    s.ChildRounding = 0.0f;
    s.FrameRounding = 0.0f;
    s.PopupRounding = 0.0f;
    s.ScrollbarRounding = 0.0f;
    s.GrabRounding = 0.0f;
    s.WindowBorderSize = 1.0f;
    s.FrameBorderSize = 1.0f;
    // ImGui adds the vertical padding above and below the font, so 3.5 makes a framed row 7 pixels
    // higher than its text. Changing it also changes the height of the menu bar row.
    s.FramePadding = ImVec2(4.0f, 3.5f);
    s.ItemSpacing = ImVec2(6.0f, 4.0f);
    s.ScrollbarSize = 14.0f;
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.94f, 0.94f, 0.94f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.97f, 0.97f, 0.97f, 1.0f);
    s.Colors[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1.0f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.80f, 0.88f, 0.97f, 1.0f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.70f, 0.82f, 0.95f, 1.0f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.55f, 0.55f, 0.55f, 1.0f);
}

// ImGui's Japanese ranges hold kana, kanji and the full-width forms but not the symbols that
// Japanese texts use beside them (※ ○ ● → ① ★ and the like): U+2000..U+27BF is added.
const ImWchar* UiGlyphRanges() {
    // ImGui keeps the pointer to the ranges and reads them only when the atlas is built, which
    // Open does later on another thread. The array is therefore static, and it is filled on the
    // first call only.
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        static const ImWchar symbols[] = {0x2000, 0x27BF, 0};
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesJapanese());
        builder.AddRanges(symbols);
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

// Names one face inside a font file, for instance "x.ttc#1" for the second face of a collection.
// Two face names that resolve to the same cut get the same key and so share one loaded font.
std::string CutOf(const FaceMatch& face) {
    return face.file + "#" + std::to_string(face.index);
}

// The faces the suite's dialogs name ("" is the UI face) and the one the captions use.
constexpr const char* kDialogFaces[] = {"", "ＭＳ Ｐゴシック", "ＭＳ 明朝"};
constexpr const char* kCaptionFace = "MS UI Gothic";
constexpr float kCaptionPixels = 12.0f;

// Only a missing UI font makes this fail. A dialog or caption face that cannot be found or loaded
// is passed over. It needs the ImGui context, and must finish before the atlas build starts in
// Open.
bool LoadUiFont(DesktopHost::Impl& d, std::string* error) {
    ImGuiIO& io = ImGui::GetIO();
    const FaceMatch ui = ResolveFace("IPAGothic", 400, FontCharset::ShiftJis);
    auto add = [&](const FaceMatch& face, float pixels) -> ImFont* {
        ImFontConfig config;
        config.FontNo = face.index;
        // Glyphs are rasterised without horizontal oversampling and advance by whole pixels, which
        // keeps small text sharp and the atlas for the large Japanese ranges smaller.
        config.OversampleH = 1;
        config.PixelSnapH = true;
        return io.Fonts->AddFontFromFileTTF(face.file.c_str(), pixels, &config, UiGlyphRanges());
    };
    // The first font added is ImGui's default.
    if (ui.file.empty() || !add(ui, kFontPixels)) {
        if (error) *error = "no Japanese UI font (IPA Gothic) could be loaded";
        return false;
    }
    d.uiFace = CutOf(ui);
    for (const char* name : kDialogFaces) {
        const FaceMatch face = *name ? ResolveFace(name, 400, FontCharset::ShiftJis) : ui;
        if (face.file.empty()) continue;
        // Each distinct cut is loaded at 11 and 12 pixels. When two names resolve to the same cut,
        // the second finds its key present and adds nothing, so the atlas does not hold the same
        // glyphs twice.
        for (int pixels : {11, 12}) {
            const auto key = std::make_pair(CutOf(face), pixels);
            if (d.dialogFonts.count(key)) continue;
            if (ImFont* f = add(face, static_cast<float>(pixels))) d.dialogFonts[key] = f;
        }
    }
    const FaceMatch caption = ResolveFace(kCaptionFace, 400, FontCharset::ShiftJis);
    const auto captionKey = std::make_pair(CutOf(caption), static_cast<int>(kCaptionPixels));
    // The caption reuses the 12 pixel dialog font when both resolve to the same cut. Otherwise it
    // gets a font of its own, which is not entered in dialogFonts.
    if (auto it = d.dialogFonts.find(captionKey); it != d.dialogFonts.end())
        d.captionFont = it->second;
    else if (!caption.file.empty())
        d.captionFont = add(caption, kCaptionPixels);
    return true;
}

}  // namespace

// Resolves a face name once and remembers the answer, failures included. An empty name or one
// without a file maps to uiFace, so LoadUiFont must have set that before the first lookup.
const std::string& DesktopHost::Impl::FaceCut(const std::string& face) const {
    auto it = faceCuts.find(face);
    if (it == faceCuts.end()) {
        const FaceMatch m = face.empty() ? FaceMatch{} : ResolveFace(face, 400, FontCharset::ShiftJis);
        it = faceCuts.emplace(face, m.file.empty() ? uiFace : CutOf(m)).first;
    }
    return it->second;
}

namespace {

// SDL mouse buttons to the window system's; -1 for the others.
int ButtonIndex(std::uint8_t sdlButton) {
    // SDL numbers the middle button 2 and the right one 3, while ImGui's MouseDown has right at 1
    // and middle at 2. The result follows ImGui's order, so it indexes mouseHeld, mousePressed and
    // io.MouseDown alike.
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Every index other than 0 and 1 gives Middle, so the -1 of ButtonIndex has to be dropped before
// this is called, as PollEvents does.
MouseButton ToMouseButton(int index) {
    return index == 0 ? MouseButton::Left : index == 1 ? MouseButton::Right : MouseButton::Middle;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

DesktopHost::DesktopHost() : impl_(std::make_unique<Impl>()) {}

// Tears down in reverse order of Open, and the flags let it follow an Open that stopped halfway.
// The font thread is waited for first because it works on the atlas of the ImGui context. Textures
// and the renderer go while the GL context is current, and that context goes before its window.
DesktopHost::~DesktopHost() {
    if (CurrentHost() == this) SetHost(nullptr);
    Impl& d = *impl_;
    d.WaitForFonts();
    if (d.window && d.gl) SDL_GL_MakeCurrent(d.window, d.gl);
    for (auto& [id, t] : d.textures)
        if (t.name) glDeleteTextures(1, &t.name);
    d.textures.clear();
    if (d.rendererStarted) ImGui_ImplOpenGL3_Shutdown();
    if (d.imguiStarted) ImGui::DestroyContext();
    if (d.gl) SDL_GL_DeleteContext(d.gl);
    if (d.window) SDL_DestroyWindow(d.window);
    if (d.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// One missing dimension is enough: 800 x 0 counts as covering the desktop, the same test by which
// Open chooses the usable bounds over the given size.
bool DesktopWindowUndecorated(const DesktopOptions& options) {
    return options.width <= 0 || options.height <= 0;
}

bool DesktopHost::Open(const DesktopOptions& options, std::string* error) {
    Impl& d = *impl_;
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + SDL_GetError();
        return false;
    };
    if (d.window) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video");
    d.videoStarted = true;
    // SDL reads these attributes when the window and the context are created, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The device draws into framebuffers of its own; the window's needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    int width = options.width, height = options.height;
    Uint32 flags = SDL_WINDOW_OPENGL | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (DesktopWindowUndecorated(options)) flags |= SDL_WINDOW_BORDERLESS;
    if (width <= 0 || height <= 0) {
        // The 1280 x 720 is the size used when SDL cannot report the usable area, since the result
        // of the call is not checked.
        SDL_Rect usable{0, 0, 1280, 720};
        SDL_GetDisplayUsableBounds(0, &usable);
        width = usable.w;
        height = usable.h;
        flags |= SDL_WINDOW_MAXIMIZED | SDL_WINDOW_RESIZABLE;
    }
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, flags);
    if (!d.window) return fail("SDL window");
    d.gl = SDL_GL_CreateContext(d.window);
    if (!d.gl) return fail("GL 3.3 core context");
    SDL_GL_MakeCurrent(d.window, d.gl);
    // A hidden window shows nothing, so its frames do not wait for the vertical blank; a visible
    // one is paced by it.
    SDL_GL_SetSwapInterval(options.hidden ? 0 : 1);
    // The size is read back because the window manager may give a maximised window another size
    // than the one asked for. It becomes the size of the virtual screen.
    SDL_GetWindowSize(d.window, &d.screen.x, &d.screen.y);
    // SDL sends SDL_TEXTINPUT events only while text input is started, and PollEvents takes typed
    // characters from them.
    SDL_StartTextInput();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    d.imguiStarted = true;
    ImGuiIO& io = ImGui::GetIO();
    // With null names ImGui writes neither its settings file nor its log file to the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendPlatformName = "quillon-desktop";
    io.GetClipboardTextFn = GetClipboard;
    io.SetClipboardTextFn = SetClipboard;
    // ImGui reads keys by SDL scan code.
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
    SetUpStyle();
    if (!LoadUiFont(d, error)) return false;
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        if (error) *error = "ImGui's OpenGL 3 renderer could not start";
        return false;
    }
    d.rendererStarted = true;
    // Rasterising the Japanese glyphs takes long, so it runs beside the rest of the start. The
    // thread owns the atlas until WaitForFonts returns, which is why RunFrame and the destructor
    // call that before they touch ImGui.
    d.fontBuild = std::thread([atlas = io.Fonts] {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsRGBA32(&pixels, &w, &h);  // what the renderer uploads at the first frame
    });
    d.lastCounter = SDL_GetPerformanceCounter();
    // The host is installed last, so a failed Open does not leave itself behind as the current
    // host.
    SetHost(this);
    return true;
}

bool DesktopHost::IsMenuOpen() const {
    return impl_->MenuOpen();
}

// Starting the renderer is the last step of Open that can fail, so this flag stands for the
// window, the context and the fonts as well.
bool DesktopHost::IsOpen() const {
    return impl_->rendererStarted;
}

void DesktopHost::SetMainWindow(Window w) {
    impl_->main = w;
}

Window DesktopHost::MainWindow() const {
    return impl_->main;
}

bool DesktopHost::Frame() {
    return impl_->RunFrame();
}

// RunFrame sets capture to null only after it has read the pixels back. A pointer still set
// afterwards means nothing was read, for instance when called from inside a frame or with an empty
// drawable. It is then cleared, so that no later frame writes into the caller's bitmap.
bool DesktopHost::CaptureFrame(Bitmap32& out) {
    impl_->capture = &out;
    const bool ok = impl_->RunFrame();
    const bool captured = impl_->capture == nullptr;
    impl_->capture = nullptr;
    return ok && captured;
}

// Only the pointer is kept, so the bitmap must live until a frame has filled it. Passing null
// withdraws the request.
void DesktopHost::CaptureNextFrame(Bitmap32* out) {
    impl_->capture = out;
}

void DesktopHost::OnModalFrame(std::function<void(int)> hook) {
    impl_->modalHook = std::move(hook);
}

// RunModal empties the table when a modal ends, so a label is found only while a modal is up and
// has been drawn.
Rect DesktopHost::ModalItemRect(const std::string& label) const {
    auto it = impl_->modalItems.find(label);
    return it == impl_->modalItems.end() ? Rect{} : it->second;
}

bool DesktopHost::MakeContextCurrent() {
    return impl_->window && impl_->gl && SDL_GL_MakeCurrent(impl_->window, impl_->gl) == 0;
}

// SDL applies the swap interval to the current context, so the host's own is made current first.
void DesktopHost::SetSwapInterval(int interval) {
    if (MakeContextCurrent()) SDL_GL_SetSwapInterval(interval);
}

int DesktopHost::RefreshRate() const {
    const Impl& d = *impl_;
    if (!d.window || (SDL_GetWindowFlags(d.window) & SDL_WINDOW_HIDDEN)) return 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(d.window);
    // SDL reports a refresh rate of 0 when the display does not specify one, so that case takes
    // the same fallback as a failed query.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

namespace {

// The device's view of the host's context: the one place where the two are joined.
class HostGlContext final : public gfx::GlContext {
public:
    explicit HostGlContext(DesktopHost& host) : host_(host) {}
    bool MakeCurrent() override { return host_.MakeContextCurrent(); }
    void SetSwapInterval(int interval) override { host_.SetSwapInterval(interval); }
    int RefreshRate() const override { return host_.RefreshRate(); }

private:
    DesktopHost& host_;
};

}  // namespace

// Each call gives the caller a new wrapper that only refers to this host. The GL context itself
// stays with the host and is deleted in its destructor.
std::unique_ptr<gfx::GlContext> DesktopHost::DeviceContext() {
    if (!impl_->gl) return nullptr;
    return std::make_unique<HostGlContext>(*this);
}

Point DesktopHost::ScreenSize() const {
    return impl_->screen.x > 0 ? impl_->screen : Point{1920, 1080};
}

// Only marks the window; the upload happens in SurfaceTexture during drawing, where the GL context
// is current. Several presents between two frames thus cost one upload. The lock guards the marks
// against that reader.
void DesktopHost::Present(Window window) {
    std::lock_guard<std::mutex> g(impl_->presentLock);
    impl_->presentedSince[window.value] = true;
}

// ---------------------------------------------------------------------------------------------
// Events

void DesktopHost::Impl::PollEvents() {
    ImGuiIO& io = ImGui::GetIO();
    // Releases held back by the previous poll are applied now, after ImGui has had one frame in
    // which the key was down.
    for (int sc : keysReleasedLate) io.KeysDown[sc] = false;
    keysReleasedLate.clear();
    keysPressedThisPoll.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            OnClose();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                OnClose();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_GetWindowSize(window, &screen.x, &screen.y);
                // A maximised main window keeps covering the desktop.
                if (IsWindow(main) && IsMaximized(main)) Defer([w = main] { ShowWindow(w, Show::Maximize); });
            }
            break;
        case SDL_MOUSEMOTION:
            mouse = {e.motion.x, e.motion.y};
            if (MouseGoesToWindows(mouse, false)) InputMouseMove(mouse);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int b = ButtonIndex(e.button.button);
            if (b < 0) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            mouse = {e.button.x, e.button.y};
            mouseHeld[b] = down;
            if (down) mousePressed[b] = true;
            // This comes before MouseGoesToWindows, which refuses the mouse while a popup is open.
            // With the menu already closed, the same press can go on to the window below.
            if (down) CloseMenuOnPressOutside(mouse);
            if (down) buttonsConsumed[b] = !modals.empty();
            // A release follows its press. If the press answered a modal that is now gone, only
            // the button state is updated, so the window under the cursor sees no stray release.
            // The last branch does the same for releases that ImGui or a frame drag keeps, so that
            // no button stays recorded as down.
            if (!down && std::exchange(buttonsConsumed[b], false) && modals.empty())
                InputMouseButtonState(ToMouseButton(b), false);  // its press answered a modal
            else if (MouseGoesToWindows(mouse, down))
                InputMouseButton(ToMouseButton(b), down, mouse);
            else if (!down)
                InputMouseButtonState(ToMouseButton(b), false);  // e.g. the end of a frame drag
            break;
        }
        case SDL_MOUSEWHEEL: {
            int y = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // ImGui gets the sum of all wheel events once per frame, while windows get each event
            // at once in units of 120 per notch: a y of 2 arrives as 240.
            wheel += static_cast<float>(y);
            if (y != 0 && MouseGoesToWindows(mouse, false)) InputMouseWheel(y * 120, mouse);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            const int sc = e.key.keysym.scancode;
            // Tab belongs to the dialog manager's navigation, never to ImGui's own.
            if (sc >= 0 && sc < IM_ARRAYSIZE(io.KeysDown) && sc != SDL_SCANCODE_TAB) {
                // ImGui samples key states once per frame, so a press and release within one poll
                // would go unseen. Such a release is put off to the next poll.
                const bool tapped = !down && std::find(keysPressedThisPoll.begin(), keysPressedThisPoll.end(), sc) !=
                                                 keysPressedThisPoll.end();
                if (down) keysPressedThisPoll.push_back(sc);
                if (tapped)
                    keysReleasedLate.push_back(sc);
                else
                    io.KeysDown[sc] = down;
            }
            const int k = DesktopKeyFromSdl(e.key.keysym.sym);
            // A modal or an open menu has the first claim on a key. ImGui's KeysDown was updated
            // above, so it still sees a key that is consumed here.
            if (!k || ConsumeKey(k, down)) break;
            // While an ImGui text field types, only the keys that leave it reach the windows.
            const bool leaves = k == key::Tab || k == key::Escape || (k >= key::F1 && k <= key::F12) ||
                                (k == key::Return && !typingMultiLine);
            // Releases pass even while a text field types, so a window that saw the key go down
            // also sees it come up.
            const bool toWindows = !imguiTyping || !down || leaves;
            if (down)
                swallowText = toWindows && DesktopKeyTypesText(k, IsKeyDown(key::Control) || IsKeyDown(key::Alt));
            if (toWindows)
                InputKey(k, down);
            else
                SetKeyState(k, down);
            break;
        }
        case SDL_TEXTINPUT: {
            // Text for a modal or a focused ImGui field goes to ImGui alone; otherwise it is split
            // into characters for the windows.
            if (!modals.empty() || imguiTyping) {
                io.AddInputCharactersUTF8(e.text.text);
                break;
            }
            if (MenuOpen()) break;  // its key went to the menu
            const std::string text = e.text.text;
            size_t at = 0;
            // NextCodePoint moves `at` past one UTF-8 character, so a committed text of two kanji
            // makes two InputChar calls. With swallowText set, only the first character is dropped
            // and the rest is delivered.
            while (at < text.size()) {
                const auto c = static_cast<std::uint32_t>(NextCodePoint(text, at));
                if (swallowText) {
                    swallowText = false;  // the key-down already made this character
                    continue;
                }
                InputChar(c);
            }
            break;
        }
        default:
            break;
        }
    }
    io.KeyShift = IsKeyDown(key::Shift);
    io.KeyCtrl = IsKeyDown(key::Control);
    io.KeyAlt = IsKeyDown(key::Alt);
}

void DesktopHost::Impl::OnClose() {
    // A modal up answers with a cancel first; the close then reaches the main window.
    if (!modals.empty()) modals.back()->Cancel();
    // The close is posted, not sent, so the window procedure handles it from the message loop and
    // not inside event polling. Without a main window the flag makes RunFrame return false.
    if (IsWindow(main))
        PostMessage(main, msg::Close, 0, 0);
    else
        quitWithoutMain = true;
}

// The modals are ImGui popups too, so they are ruled out first; what remains open is a menu or a
// combo list.
bool DesktopHost::Impl::MenuOpen() const {
    return modals.empty() && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Keeps the press and release of a key together. Esc closes a menu, so its release arrives when no
// menu is open; keysConsumed still holds the key, and the release is swallowed here. SetKeyState
// keeps the recorded key state right although no window gets the message.
bool DesktopHost::Impl::ConsumeKey(int k, bool down) {
    const auto held = std::find(keysConsumed.begin(), keysConsumed.end(), k);
    if (!modals.empty() || MenuOpen()) {
        SetKeyState(k, down);
        if (down) {
            // Auto-repeat sends more key-downs for a held key. It is listed once as held, yet each
            // repeat is handed to the modal.
            if (held == keysConsumed.end()) keysConsumed.push_back(k);
            if (!modals.empty())
                modalKeys.push_back(k);
            else if (k == key::Escape)
                ImGui::ClosePopupToLevel(0, true);
        } else if (held != keysConsumed.end()) {
            keysConsumed.erase(held);
        }
        return true;
    }
    if (held == keysConsumed.end()) return false;
    keysConsumed.erase(held);
    if (down) return false;  // pressed again: the release it waited for was lost
    SetKeyState(k, false);
    return true;
}

void DesktopHost::Impl::CloseMenuOnPressOutside(Point p) {
    if (!MenuOpen() || openMenuBar.Contains(p.x, p.y)) return;  // on its bar: the bar switches or closes it
    ImGuiContext& g = *GImGui;
    const ImVec2 at(static_cast<float>(p.x), static_cast<float>(p.y));
    // The stack holds a menu and its open submenus, and a press on any of them is left to ImGui.
    // WasActive is tested because this runs between frames and concerns what was drawn last.
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.Window && popup.Window->WasActive && popup.Window->Rect().Contains(at)) return;
    ImGui::ClosePopupToLevel(0, true);
}

// The tests run in order of precedence: a modal blocks everything, then a window that captured the
// mouse gets it even outside its area, then a frame drag, a held widget and an open popup keep it
// from the windows. Only after these does the window under the point decide.
bool DesktopHost::Impl::MouseGoesToWindows(Point p, bool press) {
    if (!modals.empty()) return false;
    if (GetCapture()) return true;
    if (drag.window) return false;
    ImGuiContext& g = *GImGui;
    // A widget held down (a button, a slider, a list) keeps the mouse; a text field does not.
    if (g.ActiveId != 0 && g.ActiveId != g.InputTextState.ID) return false;
    // An open menu or combo list lies above the windows.
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return false;
    const Window hit = WindowFromPoint(p);
    if (hit && GetControlKind(hit) != ControlKind::None) {
        // Controls are ImGui widgets; a press on one still brings its window forward.
        const Window top = GetTopLevel(hit);
        // Windows that take the press themselves are left to the Input calls. Here ImGui handles
        // the press, so activation has to be done by hand; a disabled top-level window is not
        // brought forward.
        if (press && top && IsWindowEnabled(top) && GetActiveWindow() != top) SetActiveWindow(top);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Surfaces as textures

void DesktopHost::Impl::UploadTexture(Window w, Texture& t) {
    const Bitmap32* s = GetWindowSurface(w);
    // Without a surface the dirty flag stays set, so the upload is tried again at the next draw.
    if (!s || s->width <= 0 || s->height <= 0) return;
    if (!t.name) {
        glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Surfaces are drawn opaque whatever their top byte holds.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    glBindTexture(GL_TEXTURE_2D, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words are the bytes B, G, R, A in memory.
    if (t.width != s->width || t.height != s->height) {
        // Storage is allocated anew only when the size changes; a surface of the same size is
        // written over the existing texture.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->width, s->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, s->pixels.data());
        t.width = s->width;
        t.height = s->height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_BYTE, s->pixels.data());
    }
    t.dirty = false;
}

unsigned DesktopHost::Impl::SurfaceTexture(Window w, int* width, int* height) {
    Texture& t = textures[w.value];
    {
        // The lock covers only the mark, not the upload. The mark is removed before the pixels are
        // read, so a present that comes during the upload sets it again and is taken up by the
        // next frame.
        std::lock_guard<std::mutex> g(presentLock);
        auto it = presentedSince.find(w.value);
        if (it != presentedSince.end()) {
            t.dirty = true;
            presentedSince.erase(it);
        }
    }
    // A resized surface starts again from the class background.
    const Bitmap32* s = GetWindowSurface(w);
    if (s && (s->width != t.width || s->height != t.height)) t.dirty = true;
    if (t.dirty) UploadTexture(w, t);
    if (width) *width = t.width;
    if (height) *height = t.height;
    return t.name;
}

// Frees the textures of windows that no longer exist. Deleting needs the host's GL context
// current, and erase hands back the next iterator, so the loop advances by hand only over the
// entries it keeps.
void DesktopHost::Impl::DropDeadTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
        if (!IsWindow(Window{it->first})) {
            if (it->second.name) glDeleteTextures(1, &it->second.name);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

bool DesktopHost::Impl::RunFrame() {
    // ImGui frames cannot nest, so a call made while one is being drawn does nothing. It returns
    // true because false would tell the caller's loop to end.
    if (!rendererStarted || inFrame) return true;
    WaitForFonts();
    PollEvents();
    SDL_GL_MakeCurrent(window, gl);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(screen.x), static_cast<float>(screen.y));
    const std::uint64_t now = SDL_GetPerformanceCounter();
    const double dt = static_cast<double>(now - lastCounter) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter = now;
    // ImGui needs a time step above zero, and a long stall should not pass as one huge step: a
    // pause of 4 seconds counts as 0.25.
    io.DeltaTime = static_cast<float>(std::clamp(dt, 1e-4, 0.25));
    // ImGui takes -FLT_MAX as no mouse position, so nothing is hovered while the coordinates are
    // negative.
    io.MousePos = mouse.x >= 0 && mouse.y >= 0 ? ImVec2(static_cast<float>(mouse.x), static_cast<float>(mouse.y))
                                               : ImVec2(-FLT_MAX, -FLT_MAX);
    // A press and its release within one frame still count as held for that frame.
    for (int b = 0; b < 3; ++b) {
        io.MouseDown[b] = mouseHeld[b] || mousePressed[b];
        mousePressed[b] = false;
    }
    io.MouseWheel = wheel;
    wheel = 0.0f;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    inFrame = true;
    // Modals are drawn after the windows. The keys collected for them are cleared right
    // afterwards, so each key press serves a single frame.
    DrawWindows();
    lastFocus = GetFocus();
    DrawModals();
    modalKeys.clear();
    {
        ImGuiContext& g = *GImGui;
        // ImGui's active item being its current text input means that a field is typing. The next
        // PollEvents uses this answer, so key routing follows the state of the frame just drawn.
        imguiTyping = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
        if (!imguiTyping) typingMultiLine = false;
    }
    ImGui::Render();

    int fbw = 0, fbh = 0;
    // On a scaled display the drawable has more pixels than the window has units, so the viewport
    // and the read-back use this size and not `screen`.
    SDL_GL_GetDrawableSize(window, &fbw, &fbh);
    // The 3D device shares this context and draws into its own framebuffers. The window's
    // framebuffer is bound again and the scissor test switched off, because glClear is limited by
    // the scissor box.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbw, fbh);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(((kDesktopColour >> 16) & 255) / 255.0f, ((kDesktopColour >> 8) & 255) / 255.0f,
                 (kDesktopColour & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (capture && fbw > 0 && fbh > 0) {
        Bitmap32& out = *capture;
        out.Resize(fbw, fbh);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // The read comes before the swap, since the back buffer's contents are undefined after it.
        // The loop below mirrors the rows: of 5 rows, 0 and 1 change places with 4 and 3, and row
        // 2 stays.
        glReadPixels(0, 0, fbw, fbh, GL_BGRA, GL_UNSIGNED_BYTE, out.pixels.data());
        // GL rows run bottom up; surfaces run top down.
        for (int y = 0; y < fbh / 2; ++y) std::swap_ranges(out.Row(y), out.Row(y) + fbw, out.Row(fbh - 1 - y));
        for (std::uint32_t& p : out.pixels) p |= 0xFF000000u;
        capture = nullptr;
    }
    SDL_GL_SwapWindow(window);
    // Cleared before the actions run, because an action may open a modal whose loop calls RunFrame
    // again. Dead textures are dropped last, as the actions may have destroyed windows.
    inFrame = false;
    RunActions();
    DropDeadTextures();
    // Said once: the program's loop ends on it, a modal's loop cancels on it.
    return !std::exchange(quitWithoutMain, false);
}

void DesktopHost::Impl::RunActions() {
    // Taken out first: an action may open a modal whose frames defer actions of their own.
    std::vector<std::function<void()>> now;
    now.swap(actions);
    // Actions deferred while these run land in the emptied member list and wait for the next
    // RunActions.
    for (auto& a : now) a();
}

// Blocks until the modal is done, running frames in a loop of its own. The caller owns the modal;
// only its address is on the stack. False means that the renderer never started and the modal was
// not shown.
bool DesktopHost::Impl::RunModal(DesktopModal& modal) {
    if (!rendererStarted) return false;
    modals.push_back(&modal);
    bool quitSeen = false;
    while (!modal.done) {
        // The program's windows keep their timers and paints while the modal is up.
        if (!quitSeen && !PumpMessages()) quitSeen = true;
        // A false frame means the SDL window was closed with no main window to tell, so the modal
        // is cancelled and the loop can end.
        if (!RunFrame() && !modal.done) modal.Cancel();
        ++modal.frames;
        if (modalHook && !modal.done) modalHook(modal.frames);
        // The short sleep keeps the loop from spinning when nothing else paces it. It is skipped
        // while a capture is pending, so the frame that fills it follows at once.
        if (!modal.done && !capture) SDL_Delay(1);
    }
    modals.erase(std::find(modals.begin(), modals.end(), &modal));
    modalItems.clear();
    return true;
}

}  // namespace plat
