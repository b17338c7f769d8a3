// The least behaviour of the subsystems the runtime core calls before they exist. Every entry is
// marked with the subsystem it waits for; its issue replaces it.
#include "runtime/core/pending.h"

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"

// waiting for the renderer: a frame is the back buffer cleared to black.
void Render_Frame() {
    plat::gfx::Device* device = Lib_Device();
    if (!device) return;
    device->BeginScene();
    device->Clear(plat::gfx::clear::kTarget | plat::gfx::clear::kDepth, 0xFF000000u, 1.0f, 0);
    device->EndScene();
}
// waiting for the renderer: no render targets, shadow quad, colours or fonts yet.
void Render_ReleaseTargets() {}
void Render_CreateTargets() {}
void Render_MarkTargetDirty(int) {}
void Render_ReleaseDeviceResources() {}
void Render_FillShadowQuad() {}
void Render_SetAmbientColor(float, float, float) {}
void Render_SetBackColor(float, float, float) {}
void Font_Create(float) {}
void Font_Release() {}
// waiting for the renderer's 2D quad: nothing is drawn.
bool Render_DrawQuad2D(const Quad2D&) { return true; }
// waiting for the renderer: no brightness or 3D-scene switch; the camera is only stored.
void Render_SetBrightness(float) {}
void Render_Enable3DScene(int) {}
void Render_SetCameraEye(float x, float y, float z) {
    LibRegistry.eye[0] = x, LibRegistry.eye[1] = y, LibRegistry.eye[2] = z;
}
void Render_SetCameraTarget(float x, float y, float z) {
    LibRegistry.target[0] = x, LibRegistry.target[1] = y, LibRegistry.target[2] = z;
}

// waiting for curved surfaces: no tessellation tables.
void CurvedSurface_BuildTables() {}

// waiting for 2D models and scene content: no movie, 2D objects, ZVB or ZVO slots, effects.
void Content_AdvanceAnimations(float) {}
void Avi_CaptureFrame() {}
void Movie_BuildMotionTables() {}

// waiting for sound: the start-up succeeds without output.
bool Sound_InitMusic() { return true; }
bool Sound_Init() { return true; }
