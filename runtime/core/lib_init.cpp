// LibInit: the library's start-up, step by step, and its pure rules.
#include "runtime/core/lib_init.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/base/path.h"
#include "platform/win/controls.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/render/texture.h"
#include "runtime/sound/sound.h"
#include "runtime/render/render_state.h"
#include "runtime/render/render2d.h"

namespace {

constexpr const char* kHomePage = "https://quillon.example.org/";

// Readability is tested by actually opening the file, so a file that exists but can't be opened
// counts as absent. The handle is closed at once and nothing is read.
bool Readable(const char* name) {
    std::FILE* f = std::fopen(plat::ResolvePath(name).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Holds a major version within 0..4: -1 gives 0, 3 stays 3, 5 gives 4.
int ShaderMajor(int major) { return major < 0 ? 0 : major > 4 ? 4 : major; }

}  // namespace

// Without vertex blending the level stays 0 whatever the shader version. With blending, a
// vertex-shader major of 2 gives level 5 and anti-alias 1, while a major of 0 gives level 1 and
// anti-alias 0.
GpuChoice Lib_ChooseGpu(const plat::gfx::DeviceCaps& caps) {
    GpuChoice c;
    if (caps.maxVertexBlendMatrices > 0) {
        // The ladder reads the unclamped major: a negative one still lands on level 1, and
        // anything above 3 on level 8.
        const int vs = caps.vertexShaderMajor;
        if (vs < 1) c.level = 1;
        else if (vs == 1) c.level = 3;
        else if (vs == 2) c.level = 5;
        else if (vs == 3) c.level = 6;
        else c.level = 8;
    }
    // Derived from the level, so it has to follow the ladder above.
    c.antiAlias = c.level >= 3 ? 1 : 0;
    c.vertexShaderMajor = ShaderMajor(caps.vertexShaderMajor);
    c.pixelShaderMajor = ShaderMajor(caps.pixelShaderMajor);
    return c;
}

// Each axis is cut on its own, so the proportions can change: 1280×720 on a 1024×768 screen
// becomes 1024×720. A buffer smaller than the screen is left as it is.
void Lib_ClampBackBuffer(int& width, int& height, int screenWidth, int screenHeight) {
    if (screenWidth < width) width = screenWidth;
    if (screenHeight < height) height = screenHeight;
}

std::string Lib_ProgramFolderOf(const std::string& modulePath) {
    // Both separators count, and the rightmost one wins: "/opt/app/run" gives "/opt/app". A lone
    // separator at position 0, as in "/run", returns the whole path, because cutting there would
    // leave an empty folder name.
    std::size_t cut = modulePath.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return modulePath;
    return modulePath.substr(0, cut);
}

// One marker is enough. With a marker present the result is that of the folder change itself, so a
// failed change also reads as false.
bool Lib_MoveAboveLibMarker() {
    if (!Readable("ZV.Lib") && !Readable("ZV.LibDebug")) return false;
    return plat::SetCurrentFolder("../");
}

// The order matters: sizes are settled before the window is made, and the steps after step 9 use
// its window and device. Step 9 is the only one that can make this return false; later results are
// not checked here.
bool LibInit() {
    // 1
    Log_Print("ZVライブラリ %s", Lib_GetVersion());
    ZV.homePage = kHomePage;
    // 2: paused until the window and device exist
    ZV.pause = 0;
    Dev.windowed = 1;
    Dev.frameMoving = 1;
    Dev.pauseCount = 0;
    Window_Pause(true);
    Dev.title = kLibTitle;
    // 3: the statistics font is made with the device (FontDevice_Init).
    // 4
    Lib_CountCpus();
    // 5
    plat::Point screen = plat::ScreenSize();
    ZV.screenWidth = screen.x;
    ZV.screenHeight = screen.y;
    Log_Print("モニター %d×%d", ZV.screenWidth, ZV.screenHeight);
    Lib_ClampBackBuffer(ZV.backBufferWidth, ZV.backBufferHeight, ZV.screenWidth, ZV.screenHeight);
    // 6
    plat::RegisterControlClasses();
    // The seed has one-second resolution, so two starts within the same second draw the same
    // random sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 7
    ZV.maxFaceCount = ZV.settings.itemLimit;
    // Four vertices per face, replacing the start values from StartCore. An item limit of 1000
    // gives 4000 vertices, 3000 normal floats (three per face) and 4000 face counts.
    ZV.maxVertexCount = 4 * ZV.maxFaceCount;
    ZV.faceNormals.assign(static_cast<std::size_t>(ZV.maxFaceCount) * 3, 0.0f);
    ZV.vertexFaceCounts.assign(static_cast<std::size_t>(ZV.maxVertexCount), 0);
    // 8: the back buffer always has 24-bit depth and 8-bit stencil, enough for stencil shadows.
    // 9
    if (Window_CreateWithDevice() < 0) return false;
    // 10, 11
    Lib_MoveAboveLibMarker();
    // The marker test above looks in the current folder, so it must run before the Data folder
    // becomes current below. A module path already set takes precedence over the platform's
    // answer.
    ZV.programFolder = ZV.modulePath.empty() ? plat::ProgramFolder() : Lib_ProgramFolderOf(ZV.modulePath);
    ZV.dataFolder = ZV.programFolder + "/Data";
    plat::SetCurrentFolder(plat::ResolvePath(ZV.dataFolder));
    // 12
    Texture_LoadNull();
    // 13
    ZV.windowsVersionClass = Lib_GetWindowsVersion();
    Log_Print("ZV.WinVer %d", ZV.windowsVersionClass);
    // 14, 15
    const plat::gfx::DeviceCaps& caps = Dev.device->Caps();
    // The capabilities are copied into ZV, but the reference is read again in step 25, so the
    // device must stay the same until then.
    ZV.adapterDescription = caps.adapterDescription;
    Log_Print("%s", ZV.adapterDescription.c_str());
    ZV.gpu.maxVertexBlendMatrices = static_cast<std::int32_t>(caps.maxVertexBlendMatrices);
    ZV.gpu.maxVertexBlendMatrixIndex = static_cast<std::int32_t>(caps.maxVertexBlendMatrixIndex);
    ZV.gpu.maxPrimitiveCount = static_cast<std::int32_t>(caps.maxPrimitiveCount);
    ZV.gpu.maxVertexIndex = static_cast<std::int32_t>(caps.maxVertexIndex);
    Log_Print("ZV.GPU_Info.VertexBlendMatrices %d", ZV.gpu.maxVertexBlendMatrices);
    Log_Print("ZV.GPU_Info.VertexBlendMatrixIndex %d", ZV.gpu.maxVertexBlendMatrixIndex);
    Log_Print("ZV.GPU_Info.PrimitiveCount %d", ZV.gpu.maxPrimitiveCount);
    Log_Print("ZV.GPU_Info.VertexIndex %d", ZV.gpu.maxVertexIndex);
    // 16, 17
    GpuChoice gpu = Lib_ChooseGpu(caps);
    ZV.gpu.level = static_cast<std::int16_t>(gpu.level);
    // Only stored here; step 26 hands it to the device.
    ZV.antiAlias = static_cast<std::uint8_t>(gpu.antiAlias);
    Log_Print("ZV.GPU_Info.GeForce %d", ZV.gpu.level);
    ZV.gpu.vertexShaderMajor = static_cast<std::int16_t>(gpu.vertexShaderMajor);
    Log_Print("ZV.GPU_Info.VertexShaderVersion %d", ZV.gpu.vertexShaderMajor);
    ZV.gpu.pixelShaderMajor = static_cast<std::int16_t>(gpu.pixelShaderMajor);
    Log_Print("ZV.GPU_Info.PixelShaderVersion   %d", ZV.gpu.pixelShaderMajor);
    // 18
    ZV.mainWindow = Dev.window;
    Render_SetAmbientColor(0.125f, 0.125f, 0.125f);
    ZV.playbackTarget = 4;
    Render_SetBackColor(0, 0, 0);
    ZV.movieRenderName = "レンダリング";
    ZV.movieRenderInterval = 20;
    ZV.movieRenderFirst = 0;
    ZV.movieRenderLast = 300;
    // 19
    CurvedSurface_BuildTables();
    // 20: the clocks are already millisecond-exact.
    // 21
    if (!Dev.deviceWindow) Dev.deviceWindow = Dev.window;
    Dev.windowStyle = plat::GetWindowStyle(Dev.window);
    Dev.windowRect = plat::GetWindowRect(Dev.window);
    Dev.clientRect = plat::GetClientRect(Dev.window);
    // 22
    if (ZV.immediateVertices.empty())
        ZV.immediateVertices.assign(static_cast<std::size_t>(ZV.maxFaceCount) * 6, ImmediateVertex{});
    // 23: a failure of either is logged by sound and does not stop the start-up.
    Sound_InitMusic();
    Sound_Init();
    // 24
    Window_RefreshSize();
    // 25
    ZV.gpu.multisample4 = caps.multisample4 ? 1 : 0;
    // This flag records and logs four-sample support only. Step 26 follows the choice made from
    // the GPU level, not this flag.
    Log_Print(ZV.gpu.multisample4 ? "アンチエイリアス 対応( 4 Sample )" : "アンチエイリアス 未対応( 4 Sample )");
    // 26
    Device_SetAntiAlias(ZV.antiAlias != 0);
    // 27
    Font_Create(1.0f);
    if (ZV.settings.toon) Render_LoadToonRamp();
    // 28
    if (Dev.device) {
        // Gives the window a black first picture before any frame is drawn. Depth is cleared to
        // 1.0, the far end; the stencil is not among the cleared parts.
        Dev.device->Clear(plat::gfx::clear::kTarget | plat::gfx::clear::kDepth, 0xFF000000u, 1.0f, 0);
        // With no surface for the window, both the copy and the window update are skipped and the
        // start-up goes on.
        if (plat::Bitmap32* surface = plat::GetWindowSurface(Dev.window)) {
            Dev.device->Present(nullptr, nullptr, *surface);
            plat::PresentWindow(Dev.window);
        }
    }
    // 29
    Render_SetFadeSpeed(0.03f);
    Frame_StartTimer();
    // 30
    ZV.initialized = 1;
    Frame_ResetTimer();
    Log_Print("ZV.LibInit() 初期化 終了");
    // The temporary string of 71 dashes lives until the call ends, so the pointer stays valid
    // while it is logged.
    Log_Print("%s", std::string(71, '-').c_str());
    return true;
}
