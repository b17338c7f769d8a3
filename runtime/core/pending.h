// Calls the runtime core makes into subsystems that are not built yet. Each has the least
// behaviour that keeps the core working, in one place marked "waiting for <subsystem>"; the
// issue that builds the subsystem replaces its entry here with the real one.
#pragma once

#include "platform/win/win.h"
// The loader, the model table and the scene objects are built; their callers here keep finding them.
#include "runtime/core/loader.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
// The effect slots are built; the reset keeps calling their release.
#include "runtime/render/effect_slots.h"

// ---- renderer: the shader path's targets and resources, and the shadow quad
void Render_ReleaseTargets();
void Render_CreateTargets();
void Render_MarkTargetDirty(int index);
void Render_FillShadowQuad();

// ---- models
void CurvedSurface_BuildTables();

// ---- 2D models and scene content
void Content_AdvanceAnimations(float step);
// The AVI frame capture after a present (needs the AVI writer).
void Avi_CaptureFrame();
// The movie's per-frame motion tables.
void Movie_BuildMotionTables();
