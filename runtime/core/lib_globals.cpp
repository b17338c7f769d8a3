// The library's globals and their one explicit start-up. Everything the globals need at start is
// done here, in order, by Lib_StartGlobals, never by a static constructor: the registry first
// (its tables, the loader, the camera, the frame flags), then the library object.
#include <cstdint>

#include "platform/base/clock.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"
#include "runtime/sound/sound.h"
#include "runtime/render/render2d.h"

LibCore ZV;
LibRegistryRecord LibRegistry;
DeviceState Dev;
FrameTiming Timing;

namespace {

void StartRegistry() {
    LibRegistry = LibRegistryRecord{};
    LibRegistry_StartLoader();
    LibRegistry.eye[0] = 0, LibRegistry.eye[1] = 0, LibRegistry.eye[2] = -15;
    LibRegistry.target[0] = 0, LibRegistry.target[1] = 0, LibRegistry.target[2] = 0;
    LibRegistry.up[0] = 0, LibRegistry.up[1] = 1, LibRegistry.up[2] = 0;
    // No device yet: both only store their flag and log.
    CPU_PossessionSet(false);
    V_SyncSet(true);
    LibRegistry.shadowColor[0] = 0, LibRegistry.shadowColor[1] = 0, LibRegistry.shadowColor[2] = 0;
    LibRegistry.shadowColor[3] = 0.2f;
    LibRegistry.nullTexture = {};
}

void StartCore() {
    ZV = LibCore{};
    for (auto& h : ZV.imageHandle) h = -1;
    ZV.settings = LibSettings{};
    ZV.designScale = 1;
    // The program's static start values.
    ZV.backBufferWidth = 1280;
    ZV.backBufferHeight = 720;
    ZV.maxFaceCount = 65000;
    ZV.maxVertexCount = 4 * 65000;
}

void StopRegistry() {
    // The loader stops before the model tables are freed, so no job runs while they go.
    LibRegistry_FreeModelsAndStopLoader();
    if (Dev.device) {
        if (LibRegistry.nullTexture) Dev.device->DestroyTexture(LibRegistry.nullTexture);
        for (auto& t : LibRegistry.textures)
            if (t.texture) Dev.device->DestroyTexture(t.texture);
    }
    LibRegistry = LibRegistryRecord{};
}

}  // namespace

void Lib_StartGlobals() {
    Lib_StopGlobals();
    Timing = FrameTiming{};
    StartRegistry();
    StartCore();
    Timing.resetClock[1] = static_cast<double>(plat::ClockMilliseconds());
}

void Lib_StopGlobals() {
    // A capture still running leaves no file behind.
    ZV.aviWriter.reset();
    ZV.faceNormals.clear();
    ZV.vertexFaceCounts.clear();
    ZV.immediateVertices.clear();
    StopRegistry();
    Sound_Release();
    Font_Release();  // the font belongs to the device that goes next
    Dev.device.reset();
    // The factory goes too: what it captured (a host, a test's locals) may not outlive this stop.
    Dev = DeviceState{};
}
