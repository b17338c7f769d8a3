// The main window and its device, and the library's part of the main window's messages.
#include "runtime/core/device.h"

#include <cmath>

#include "platform/win/menu.h"
#include "platform/win/modal.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/loader.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/content/media.h"
#include "runtime/render/render2d.h"
#include "runtime/render/scene_render.h"
#include "runtime/model3/model3_load.h"
#include "runtime/render/effect_slots.h"

namespace {

constexpr const char* kMainClass = "D3D Window";
ShellMessageHook g_shellHook = nullptr;

// The framework's own commands; the program's menus carry none of them.
constexpr int kCmdChangeDevice = 40002, kCmdToggleFullscreen = 40003, kCmdFrameMoving = 40004,
              kCmdSingleStep = 40005, kCmdExit = 40006;
// A close that came during a model wait is tried again on this timer of the main window.
constexpr int kDeferredCloseTimer = 0x5A01;
constexpr std::uint32_t kDeferredCloseMs = 10;

// Device_Reset compares the client rectangle saved here with the current one to notice a size
// change.
void StoreWindowRects() {
    Dev.windowStyle = plat::GetWindowStyle(Dev.window);
    Dev.windowRect = plat::GetWindowRect(Dev.window);
    Dev.clientRect = plat::GetClientRect(Dev.window);
}

// Makes what lasts as long as the device, while FontDevice_Restore sets what has to be set again
// after each reset. The two flags tell the paint case whether it may draw and DeviceRelease what
// it has to undo.
void FontDevice_Init() {
    plat::gfx::FontDesc font;
    font.face = "Arial";
    font.height = 12;
    font.weight = 700;
    Dev.statsFont = Dev.device->CreateFont(font);
    Dev.objectsInitialized = 1;
}

void FontDevice_Restore() {
    // The view angle is pi / 4, or 45 degrees, and the aspect comes from the back buffer, so 1280
    // x 720 gives about 1.78. A reset can change that size, which is why this runs again after
    // each successful one.
    const float aspect = static_cast<float>(Dev.device->BackBufferWidth()) /
                         static_cast<float>(Dev.device->BackBufferHeight());
    Dev.device->SetTransform(plat::gfx::TS::Projection,
                             plat::gfx::MatrixPerspectiveFovLH(3.14159265f / 4.0f, aspect, 0.1f, 64000.0f));
    Dev.objectsRestored = 1;
}

void FontDevice_Invalidate() { Dev.objectsRestored = 0; }

// Must run while the device still stands, because the font is destroyed through it; DeviceRelease
// therefore calls this before it lets the device go.
void FontDevice_Delete() {
    if (Dev.device && Dev.statsFont) Dev.device->DestroyFont(Dev.statsFont);
    Dev.statsFont = {};
    Dev.objectsInitialized = 0;
}

// Maps the stored setting to the device's own value: 0 (vSync off) gives -1, anything else gives
// 0.
int DeviceInterval(int presentInterval) { return presentInterval == 0 ? -1 : 0; }

}  // namespace

void Window_SetShellHook(ShellMessageHook hook) { g_shellHook = hook; }

plat::gfx::Device* Lib_Device() { return Dev.device.get(); }

// Works out the outer height from the outer width alone. For a width of 1286 outside the suite,
// 1292 * 0.5625 + 46 = 772.75 is cut to 772; version class 5 makes it 773, a lower class 764, and
// a higher one leaves 772. In the suite the same width gives 1292 * 0.75 + 44 = 1013 before that
// adjustment.
int Window_AspectHeight(int width, bool editorHost, int windowsVersionClass) {
    double h = editorHost ? (width + 6) * 0.75 + 44 : (width + 6) * 0.5625 + 46;
    int height = static_cast<int>(h);
    if (windowsVersionClass < 5) height -= 8;
    else if (windowsVersionClass == 5) height += 1;
    return height;
}

// Undoes the 16-bit wrap of a position left of or above the client area: 0xFFFB is 65531, above
// 10000, and becomes -5, while 1279 stays 1279. Values up to 10000 count as real positions.
int Window_MouseCoord(std::uint32_t word) {
    int v = static_cast<int>(word & 0xFFFFu);
    return v > 10000 ? v - 65536 : v;
}

std::int32_t Window_CreateWithDevice() {
    // Set first because Device_Create refuses to run without it; both failure paths below clear it
    // again before they report the error.
    Dev.direct3D = true;
    if (!Dev.window) {
        plat::WindowClassDesc cls;
        cls.name = kMainClass;
        cls.proc = Window_Proc;
        cls.style = plat::cs::DoubleClicks;
        cls.background = 0xFF000000u;
        plat::RegisterWindowClass(cls);
        const std::uint32_t style = plat::ws::Visible | plat::ws::Overlapped;
        // The client area has to match the back buffer, so the outer size is worked out from it,
        // with room for a menu bar.
        plat::Rect outer =
            plat::AdjustWindowRect(plat::Rect{0, 0, ZV.backBufferWidth, ZV.backBufferHeight}, style, true);
        plat::Point screen = plat::ScreenSize();
        plat::WindowDesc desc;
        desc.className = kMainClass;
        desc.text = Dev.title;
        desc.style = style;
        desc.width = outer.Width();
        desc.height = outer.Height();
        // Centres the outer rectangle: 1296 wide on a 1920 wide screen starts at x = 312. A window
        // larger than the screen gets a negative start.
        desc.x = (screen.x - desc.width) / 2;
        desc.y = (screen.y - desc.height) / 2;
        Dev.window = plat::CreateWindow(desc);
        if (!Dev.window) {
            Dev.direct3D = false;
            return Device_ShowError(deverr::NoCompatibleDevices, 1);
        }
        ZV.mainWindow = Dev.window;
    }
    // A device window that was set beforehand is kept; otherwise the main window serves as both.
    if (!Dev.deviceWindow) Dev.deviceWindow = Dev.window;
    StoreWindowRects();

    Dev.present.width = ZV.backBufferWidth;
    Dev.present.height = ZV.backBufferHeight;
    Dev.present.presentInterval = LibRegistry.vSync ? 1 : 0;
    std::int32_t result = Device_Create();
    if (result >= 0) {
        // Takes back one pause if any is held, and sets Dev.active from the count that remains.
        Window_Pause(false);
        return 0;
    }
    // Released once here; the close that the error box sends finds nothing left to release.
    Dev.direct3D = false;
    return Device_ShowError(result, 1);
}

std::int32_t Device_Create() {
    if (!Dev.direct3D) return -1;
    plat::gfx::DeviceDesc desc;
    desc.width = Dev.present.width;
    desc.height = Dev.present.height;
    desc.multisample = Dev.present.multisample;
    desc.presentInterval = DeviceInterval(Dev.present.presentInterval);
    std::string error;
    // A factory, when set, takes the place of the platform's own creation. The result stays in a
    // local until it has passed the alpha test, so a rejected device is freed on return and
    // Dev.device keeps what it had.
    std::unique_ptr<plat::gfx::Device> device =
        Dev.factory ? Dev.factory(std::move(desc), &error) : plat::gfx::Device::Create(std::move(desc), &error);
    if (!device) {
        if (!error.empty()) Log_Print("%s", error.c_str());
        return deverr::NoCompatibleDevices;
    }
    // The acceptance test of a device: textures with alpha.
    if (!device->Caps().textureAlpha) return deverr::NoCompatibleDevices;
    Dev.device = std::move(device);
    Dev.statsText = std::string("HAL (hw vp): ") + Dev.device->Caps().adapterDescription;
    FontDevice_Init();
    FontDevice_Restore();
    return 0;
}

std::int32_t Device_Reset() {
    if (!Dev.device) return 0;
    plat::Rect client = plat::GetClientRect(Dev.deviceWindow);
    // An empty client area is passed over, so the present size keeps its last usable values. A
    // changed one also refreshes the saved rectangles, or the next reset would find the same
    // difference again.
    if (client.Width() > 0 && client.Height() > 0 &&
        (client.Width() != Dev.clientRect.Width() || client.Height() != Dev.clientRect.Height())) {
        Dev.clientRect = client;
        Dev.windowRect = plat::GetWindowRect(Dev.deviceWindow);
        Dev.present.width = client.Width();
        Dev.present.height = client.Height();
    }
    // Whatever hangs on the device is given up before Reset and restored only after it succeeds.
    // When Reset fails, objectsRestored stays 0, so the paint case draws nothing until a later
    // reset works.
    if (Dev.objectsRestored) FontDevice_Invalidate();
    Font_Release();
    Render_ReleaseDeviceResources();
    ++Dev.resetCount;
    if (!Dev.device->Reset(Dev.present.width, Dev.present.height, Dev.present.multisample,
                           DeviceInterval(Dev.present.presentInterval)))
        return deverr::ResetFailed;
    FontDevice_Restore();
    // With frame movement off, a reset asks for one step, through the same flag as the single step
    // command.
    if (!Dev.frameMoving) Dev.singleStep = 1;
    return 0;
}

// Takes down in reverse of Device_Create: font resources first, the device last, since they are
// released through it. The first test makes a repeated call do nothing, which covers a close after
// a start that made no device.
void DeviceRelease() {
    if (!Dev.device) return;
    Font_Release();
    if (Dev.objectsRestored) FontDevice_Invalidate();
    if (Dev.objectsInitialized) FontDevice_Delete();
    Dev.device.reset();
}

void FinalCleanup() { Dev.statsFont = {}; }

void Device_SetAntiAlias(bool on) {
    // A request for anti-aliasing turns into off when the GPU lacks 4x multisampling, so the state
    // and the log line below show what was really chosen.
    on = on && ZV.gpu.multisample4;
    if (Dev.windowed) {
        ZV.antiAlias = on ? 1 : 0;
        Dev.present.multisample = on ? 4 : 0;
        // Render targets are freed before the reset and made again after it, so none is carried
        // across. Device_Reset picks up the new sample count from Dev.present, which is why that
        // is set first.
        Render_ReleaseTargets();
        Device_Reset();
        Render_CreateTargets();
        Render_MarkTargetDirty(0);
        Log_Print(on ? "アンチエイリアス ON" : "アンチエイリアス OFF");
    } else {
        ZV.antiAlias = 0;
        Log_Print("アンチエイリアス OFF");
    }
}

// A code with no text of its own gets the general sentence at the end, so the box always has
// something to say.
std::string Device_ErrorText(std::int32_t code) {
    switch (code) {
        case deverr::NoCompatibleDevices:
            return "ビデオカードが、DirectX 9 に対応していない可能性があります。\n使用できる Direct3D デバイスが、見つかりませんでした。";
        case deverr::NullRefDevice:
            return "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE";
        case deverr::NoDirect3D: return "The 3D device layer could not be opened.";
        case deverr::MediaNotFound:
        case deverr::FileNotFound: return "A file the program needs was not found.";
        case deverr::ResetFailed: return "The 3D device could not be reset.";
        case deverr::OutOfVideoMemory: return "There is not enough video memory.";
        case deverr::DriverInternalError: return "The graphics driver reported an internal error.";
        default: return "The 3D device reported an error.";
    }
}

// Kind 1 and a driver internal error are fatal: one box, then a close of the main window. Other
// codes give a warning, with an extra line for kind 2, and the program goes on. The code is handed
// back so that callers can return it directly.
std::int32_t Device_ShowError(std::int32_t code, int kind) {
    if (Dev.fatalShown) return code;
    plat::MessageBoxRequest box;
    box.text = Device_ErrorText(code);
    box.caption = Dev.title;
    if (kind == 1 || code == deverr::DriverInternalError) {
        // Set before the box and the close, so an error reported while either runs just returns
        // its code instead of opening another box.
        Dev.fatalShown = true;
        box.icon = plat::MessageBoxIcon::Error;
        plat::ShowMessageBox(box);
        if (Dev.window) plat::SendMessage(Dev.window, plat::msg::Close, 0, 0);
        return code;
    }
    if (kind == 2) box.text += "\n\nThe program now runs on the reference device, which is very slow.";
    box.icon = plat::MessageBoxIcon::Warning;
    plat::ShowMessageBox(box);
    return code;
}

int Window_GetWidth() { return ZV.backBufferWidth; }
int Window_GetHeight() { return ZV.backBufferHeight; }
int Window_IsActive() { return Dev.active; }

// Pauses nest: after two pauses, the first resume lowers the count from 2 to 1 and the timer stays
// stopped; the second reaches 0 and starts it. A resume too many leaves the count at 0.
void Window_Pause(bool pause) {
    if (pause) {
        if (Dev.pauseCount == 0) Frame_StopTimer();
        ++Dev.pauseCount;
    } else if (Dev.pauseCount > 0) {
        if (--Dev.pauseCount == 0) Frame_StartTimer();
    }
    Dev.active = Dev.pauseCount == 0 ? 1 : 0;
}

// Takes the size from the device rather than the window, so ZV holds what the back buffer really
// has. The sizes must be stored before Media_FitWindow, which lays out the media window from them.
void Window_RefreshSize() {
    if (!Dev.device) return;
    ZV.backBufferWidth = Dev.device->BackBufferWidth();
    ZV.backBufferHeight = Dev.device->BackBufferHeight();
    Log_Print("WindowSize %d×%d", ZV.backBufferWidth, ZV.backBufferHeight);
    Render_FillShadowQuad();
    Media_FitWindow();
}

void DevicePresentOnPaint() {
    // While a file with a video extension plays, the main picture is left alone.
    if (ZV.videoPlaying || !Dev.device) return;
    // With editorHost 0 a fresh frame is rendered first; otherwise the back buffer is presented as
    // it stands.
    if (ZV.editorHost == 0) Render_Frame();
    if (plat::Bitmap32* surface = plat::GetWindowSurface(Dev.window)) {
        Dev.device->Present(nullptr, nullptr, *surface);
        plat::PresentWindow(Dev.window);
    }
}

plat::LResult Window_Proc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    // The hook sees the message first but cannot swallow it: nothing it returns is used, and
    // Window_MsgProc runs regardless.
    if (g_shellHook) g_shellHook(window, message, wParam, lParam);
    return Window_MsgProc(window, message, wParam, lParam);
}

// A case that breaks goes on to DefaultWindowProc at the end; one that returns has dealt with the
// message completely. The coordinates are decoded for each message, but they mean a position only
// in the mouse cases.
plat::LResult Window_MsgProc(plat::Window window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    using namespace plat;
    MouseState& m = ZV.mouse;
    const int x = Window_MouseCoord(LowWord(static_cast<std::uintptr_t>(lParam)));
    const int y = Window_MouseCoord(HighWord(static_cast<std::uintptr_t>(lParam)));
    switch (message) {
        case msg::KeyDown:
            if (wParam < 256) ZV.keyDownTable[wParam] = 1;
            break;
        case msg::KeyUp:
            if (wParam < 256) ZV.keyDownTable[wParam] = 0;
            break;
        case msg::Activate:
        case kLoaderJobDone:  // the timer is this thread's: the loader leaves it to us
            Frame_ResetTimer();
            break;
        case kMediaNotify:
            Media_OnNotify(wParam, lParam);
            return 0;
        case msg::Paint:
            // An active window draws nothing here. A paused one, for instance while a menu is
            // open, is redrawn here, provided the device and its objects are in place.
            if (Dev.device && !Dev.active && Dev.windowed && Dev.objectsInitialized && Dev.objectsRestored)
                DevicePresentOnPaint();
            break;
        case msg::GetMinMaxInfo:
            reinterpret_cast<MinMaxInfo*>(lParam)->minTrackSize = Point{100, 100};
            return 0;
        case msg::Size: {
            // A minimised window has no size of its own to keep in proportion.
            if (wParam == size::Minimized) return 0;
            Rect r = GetWindowRect(window);
            int width = r.Width();
            ZV.windowsVersionClass = Lib_GetWindowsVersion();
            int height = Window_AspectHeight(width, ZV.editorHost == 1, ZV.windowsVersionClass);
            // The height follows from the width alone, so a nested Size message raised by this
            // move works out the same rectangle and the resizing settles. The reset comes after
            // the move to read the final client area, and Window_RefreshSize after the reset to
            // read the new back buffer.
            MoveWindow(window, r.left, r.top, width, height, true);
            Device_Reset();
            Window_RefreshSize();
            break;
        }
        case msg::Timer:
            if (static_cast<int>(wParam) != kDeferredCloseTimer) break;
            // The timer repeats, so returning here just means another try about 10 ms later.
            if (Model3_IsWaiting()) return 0;
            // Stopped before the close is sent, so that the retry cannot fire again; if the close
            // has to wait after all, the Close case sets it anew.
            KillTimer(window, kDeferredCloseTimer);
            SendMessage(window, msg::Close, 0, 0);
            return 0;
        case msg::Close:
            // A close that arrives through a model wait's message pump waits too: the command
            // that waits would go on against a window and device that are gone. It is not
            // dropped: the timer closes the window once no wait runs.
            if (Model3_IsWaiting()) {
                SetTimer(window, kDeferredCloseTimer, kDeferredCloseMs);
                return 0;
            }
            // A close can also come directly while the retry timer is still set; without this the
            // timer could ask for a second one.
            KillTimer(window, kDeferredCloseTimer);
            // No load may create textures or buffers on a device that is going: the loader stops
            // first and the models give their device resources back while the device stands.
            LibRegistry_StopLoaderForDeviceRelease();
            DeviceRelease();
            Dev.direct3D = false;
            FinalCleanup();
            // Detached before it is destroyed: in Win32, destroying a window also frees the menu
            // attached to it, so one left in place would be freed twice.
            if (Menu menu = GetMenu(window)) {
                SetMenu(window, Menu{});
                DestroyMenu(menu);
            }
            DestroyWindow(window);
            PostQuitMessage(0);
            // Cleared so that later code finds no window: Device_ShowError then sends no close,
            // and Window_CreateWithDevice would make a new one.
            ZV.mainWindow = {};
            Dev.window = {};
            Dev.deviceWindow = {};
            return 0;
        case msg::Command:
            // Only the low word holds the command; in Win32 the high word tells a menu choice from
            // an accelerator.
            switch (static_cast<int>(LowWord(wParam))) {
                case kCmdChangeDevice:
                case kCmdToggleFullscreen:
                    // Only windowed mode here: the device stays; the size is read again.
                    Window_Pause(true);
                    Window_RefreshSize();
                    Window_Pause(false);
                    return 0;
                case kCmdFrameMoving:
                    Dev.frameMoving = Dev.frameMoving ? 0 : 1;
                    return 0;
                case kCmdSingleStep:
                    Dev.frameMoving = 0;
                    Dev.singleStep = 1;
                    return 0;
                case kCmdExit:
                    SendMessage(window, msg::Close, 0, 0);
                    return 0;
                default:
                    break;
            }
            break;
        case msg::SysCommand:
            // Outside windowed mode this skips DefaultWindowProc, so system commands such as move,
            // size and minimise have no effect.
            if (!Dev.windowed) return 1;
            break;
        case msg::MouseMove:
            m.moveX = x, m.moveY = y;
            break;
        case msg::LButtonDown:
            // The capture keeps move and release messages coming when the drag leaves the window,
            // so the button does not stay marked as down. Positions can then be negative, which
            // Window_MouseCoord allows for.
            m.left = 1, SetCapture(window), m.leftDownX = x, m.leftDownY = y;
            break;
        case msg::MButtonDown:
            m.middle = 1, SetCapture(window), m.middleDownX = x, m.middleDownY = y;
            break;
        case msg::RButtonDown:
            m.right = 1, SetCapture(window), m.rightDownX = x, m.rightDownY = y;
            break;
        case msg::LButtonUp:
            m.left = 0, ReleaseCapture(), m.leftUpX = x, m.leftUpY = y;
            break;
        case msg::MButtonUp:
            m.middle = 0, ReleaseCapture(), m.middleUpX = x, m.middleUpY = y;
            break;
        case msg::RButtonUp:
            m.right = 0, ReleaseCapture(), m.rightUpX = x, m.rightUpY = y;
            break;
        case msg::EnterMenuLoop:
            // An open menu holds one pause, which ExitMenuLoop takes back; because pauses are
            // counted, one held elsewhere at the same time stays in force.
            Window_Pause(true);
            break;
        case msg::ExitMenuLoop:
            Window_Pause(false);
            break;
        default:
            break;
    }
    return DefaultWindowProc(window, message, wParam, lParam);
}
