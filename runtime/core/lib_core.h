// The runtime library's two global records: `ZV` (the library object, type LibCore) and
// `LibRegistry` (camera, frame flags, resource tables), with the window and device state beside
// them.
//
// Does: hold the library's state as plain structures; construct it by one explicit start-up
// (Lib_StartGlobals) in the documented order, registry first, and destroy it in reverse
// (Lib_StopGlobals). The globals themselves have only constant initial values, so no static
// constructor depends on another file's globals.
// Does not: start the library (LibInit in lib_init.h), open windows or the device (device.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/win/win.h"
#include "runtime/core/loader.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/object.h"

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr const char* kLibVersion = "2009.02";
inline constexpr const char* kLibTitle = "Quillon 2009.02";
inline constexpr int kImageHandleCount = 1024;
inline constexpr int kSubModeCount = 25;
inline constexpr int kViewsPerSubMode = 8;

// An integer texture ID (an index of the texture table), -1 for none.
using ImageHandle = std::int32_t;

// ---------------------------------------------------------------------------------------------
// Records of the library object

// Button flags (1 while down) and the last client positions of the mouse.
struct MouseState {
    std::int32_t left = 0, middle = 0, right = 0;
    std::int32_t moveX = 0, moveY = 0;
    std::int32_t leftUpX = 0, leftUpY = 0, leftDownX = 0, leftDownY = 0;
    std::int32_t middleUpX = 0, middleUpY = 0, middleDownX = 0, middleDownY = 0;
    std::int32_t rightUpX = 0, rightUpY = 0, rightDownX = 0, rightDownY = 0;
};

struct CpuInfo {
    std::int16_t logicalCount = 1;
    std::int16_t coresPerPackage = 1;
};

struct GpuInfo {
    std::int16_t level = 0;
    std::int16_t vertexShaderMajor = 0;  // 0..4
    std::int16_t pixelShaderMajor = 0;   // 0..4
    std::uint8_t multisample4 = 0;
    std::int32_t maxVertexBlendMatrices = 0;
    std::int32_t maxVertexBlendMatrixIndex = 0;
    std::int32_t maxPrimitiveCount = 0;
    std::int32_t maxVertexIndex = 0;
};

struct LibSettings {
    std::int32_t itemLimit = 65000;
    std::uint8_t stencilShadow = 0;
    std::uint8_t toon = 0;
    std::uint8_t shaderMode = 0;
    std::uint8_t bloom = 0;
    std::int32_t unused = 1;
};

// One view of a sub-mode. The editor shell owns and fills these; the frame step reads them to
// present into the chosen view's window.
struct ViewWindow {
    std::int32_t inUse = 0;
    std::int32_t open = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // outer rectangle
    std::int32_t projection = 0;                        // 0 main, 1 Front, 2 Top, 3 Side, 4 Pers
    std::int32_t reserved0 = 3;
    std::int32_t reserved[10] = {};
    plat::Window window{};
    std::int32_t created = 0;
    std::int32_t redraw = 0;
    std::int32_t age = 0;
    std::int32_t clientWidth = 0, clientHeight = 0;
    std::int32_t originX = 0, originY = 0;
    float centreX = 0, centreY = 0, centreZ = 0;
    float zoom = 1;
};

// The 40-byte vertex of the immediate draws.
struct ImmediateVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v;
};
static_assert(sizeof(ImmediateVertex) == 40, "an immediate vertex is 40 bytes");

// The AVI writer of a running capture (runtime/content/avi.h); its deleter lives there too.
struct AviWriter;
struct AviWriterDelete {
    void operator()(AviWriter* writer) const;
};

// The library object.
struct LibCore {
    std::int32_t keyDownTable[256] = {};
    MouseState mouse{};
    float fadeLevel = 1.0f;  // 1 full brightness, 0 black
    float fadeSpeed = 0.0f;  // added per idle pass
    ImageHandle imageHandle[kImageHandleCount] = {};
    std::uint8_t pause = 0;  // nothing sets it to 1
    std::uint8_t antiAlias = 0;
    std::int32_t designScale = 1;

    // The editor shell's state (it sets these; the runtime reads them).
    std::int32_t editorKind = 0, previousEditorKind = 0, playbackTarget = 0, subMode = 0, previousSubMode = 0;

    std::string programFolder;  // folder of the executable
    std::string dataFolder;     // programFolder/Data, the current folder after start-up
    std::string movieRenderName;
    std::int32_t movieRenderInterval = 20, movieRenderFirst = 0, movieRenderLast = 300;
    std::unique_ptr<AviWriter, AviWriterDelete> aviWriter;  // null while no capture runs

    CpuInfo cpu{};
    std::string adapterDescription;
    GpuInfo gpu{};
    LibSettings settings{};

    ViewWindow views[kSubModeCount][kViewsPerSubMode] = {};
    std::int32_t viewCount[kSubModeCount] = {};
    std::int32_t activeViewIndex = 0;
    std::int32_t renderViewIndex = 0;

    std::string homePage;

    // Library values beside the object.
    // The one maximum face count (LibInit takes the item limit) and vertex count (4 x faces): they
    // size the work buffers, the editors' arrays and preallocated model records, and bound the
    // counts a model reader accepts.
    std::int32_t maxFaceCount = 65000;
    std::int32_t maxVertexCount = 4 * 65000;
    std::int32_t backBufferWidth = 1280, backBufferHeight = 720;
    std::int32_t screenWidth = 0, screenHeight = 0;
    plat::Window mainWindow{};
    std::int32_t windowsVersionClass = 0;
    std::int32_t initialized = 0;
    std::int32_t editorHost = 0;  // 1 when the library runs inside the editor
    float frameDelta = 0.0f;      // sixtieths of a second of the last idle pass
    std::uint8_t videoPlaying = 0;  // the media player's video flag
    // The rest of the media player's state (runtime/content/media.h).
    plat::Window mediaWindow{};    // none while no media window exists
    std::uint8_t mediaPlaying = 0;  // 1 from a successful MediaPlay until it stops
    std::uint8_t mediaLoop = 0;     // the loop argument of the last MediaPlay
    std::string mediaFile;          // the name given to the last MediaPlay past its first test
    std::int32_t busy = 0;
    std::vector<float> faceNormals;           // three per face
    std::vector<std::int32_t> vertexFaceCounts;  // one per vertex
    std::vector<ImmediateVertex> immediateVertices;  // six per face

    // Where the program runs from; empty means the running executable. Tests and hosts set it.
    std::string modulePath;
};

struct TextureRecord {
    std::uint8_t inUse = 0;
    std::string name;  // at most 258 characters
    plat::gfx::TextureId texture{};
    plat::gfx::ImageInfo info{};
};

// The second global: camera, frame flags, resource tables.
struct LibRegistryRecord {
    float eye[3] = {0, 0, -15};
    float target[3] = {0, 0, 0};
    float up[3] = {0, 1, 0};
    std::uint8_t cpuPossession = 0;
    std::uint8_t vSync = 1;
    float shadowColor[4] = {0, 0, 0, 0.2f};
    plat::gfx::TextureId nullTexture{};
    std::vector<TextureRecord> textures;
    // Model3Table and Model3GpuTable: entry i of each is model ID i; a freed record leaves null.
    // Both are reached only under the loader's lock.
    std::vector<std::unique_ptr<Model3>> models;
    std::vector<std::unique_ptr<Model3Gpu>> modelGpus;
    // ObjectTable and ObjectMatrixTable (main thread only).
    std::vector<std::unique_ptr<OBJECT>> objects;
    std::array<std::unique_ptr<ObjectMatrix>, kObjectMax> objectMatrices;
    // The background loader; its lock guards the queue and the model tables.
    std::unique_ptr<LibDataLoader> loader;
    // The effect tables come with their own subsystem.
};

// ---------------------------------------------------------------------------------------------
// Window and device state

// Creates the device. The default uses a GL context of the device layer's own; the desktop host
// supplies one on its window, and tests can make creation fail.
using DeviceFactory =
    std::function<std::unique_ptr<plat::gfx::Device>(plat::gfx::DeviceDesc desc, std::string* error)>;

struct PresentParams {
    int width = 0, height = 0;
    int multisample = 0;      // 0 or 4
    int presentInterval = 1;  // 1 wait for the vertical blank, 0 immediate
};

struct DeviceState {
    bool direct3D = false;  // the device layer is open (it plays the Direct3D object's part)
    std::unique_ptr<plat::gfx::Device> device;
    plat::Window window{};
    plat::Window deviceWindow{};
    std::uint8_t windowed = 1;
    int active = 0;
    int pauseCount = 0;
    std::uint8_t frameMoving = 1;
    std::uint8_t singleStep = 0;
    std::uint8_t objectsInitialized = 0, objectsRestored = 0;
    std::uint8_t deviceLost = 0;
    std::uint32_t windowStyle = 0;
    plat::Rect windowRect{}, clientRect{};
    PresentParams present{};
    std::string statsText;
    std::string title = "D3D9 Application";
    plat::gfx::FontId statsFont{};
    bool fatalShown = false;  // one fatal device error is shown, later ones only return
    int resetCount = 0;       // device resets done (tests read it)
    DeviceFactory factory;    // empty: plat::gfx::Device::Create
};

// Frame-rate counter and the timers of the frame step.
struct FrameTiming {
    std::uint32_t frames = 0;
    double lastUpdate = 0.0;  // seconds
    float fps = 0.0f;
    std::int32_t fpsInt = 0;
    double resetClock[2] = {0.0, 0.0};
    std::uint64_t lastCounter = 0;  // the device's timer (high resolution)
    bool counterStarted = false;
    double appTime = 0.0, elapsedTime = 0.0;
    std::uint32_t lastPassMs = 0;  // the idle pass's millisecond clock
    bool passClockStarted = false;
};

extern LibCore ZV;
extern LibRegistryRecord LibRegistry;
extern DeviceState Dev;
extern FrameTiming Timing;

// Constructs both globals in order (registry, then library object) to their start values, as
// the program does before its entry function runs its start-up. Safe to call again: it first
// destroys what a previous start-up made.
void Lib_StartGlobals();
// Destroys them in reverse: the library object's state, then the registry's tables.
void Lib_StopGlobals();
