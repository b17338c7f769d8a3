// Calls the runtime core makes into subsystems that are not built yet. Each has the least
// behaviour that keeps the core working, in one place marked "waiting for <subsystem>"; the
// issue that builds the subsystem replaces its entry here with the real one.
#pragma once

#include <cstdint>

#include "platform/win/win.h"
// The loader, the model table and the scene objects are built; their callers here keep finding them.
#include "runtime/core/loader.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"

// ---- renderer
void Render_Frame();
void Render_ReleaseTargets();
void Render_CreateTargets();
void Render_MarkTargetDirty(int index);
void Render_ReleaseDeviceResources();
void Render_FillShadowQuad();
void Render_SetAmbientColor(float r, float g, float b);
void Render_SetBackColor(int r, int g, int b);
void Font_Create(float size);
void Font_Release();

// A 2D quad of the overlay: four corners in fan order with texture coordinates and one colour.
struct Quad2D {
    float x[4], y[4];
    float u[4], v[4];
    std::uint32_t color;  // 0xAARRGGBB
};
bool Render_DrawQuad2D(const Quad2D& quad);
void Render_SetBrightness(float level);
void Render_Enable3DScene(int on);
void Render_SetCameraEye(float x, float y, float z);
void Render_SetCameraTarget(float x, float y, float z);

// ---- models
void CurvedSurface_BuildTables();

// ---- 2D models and scene content
void Content_AdvanceAnimations(float step);
// The AVI frame capture after a present (needs the AVI writer).
void Avi_CaptureFrame();
// The movie's per-frame motion tables.
void Movie_BuildMotionTables();
