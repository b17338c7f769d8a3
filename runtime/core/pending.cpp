// The least behaviour of the subsystems the runtime core calls before they exist. Every entry is
// marked with the subsystem it waits for, which replaces it when it is built.
#include "runtime/core/pending.h"

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"

// waiting for the shader path: no render targets yet.
void Render_ReleaseTargets() {}
void Render_CreateTargets() {}
void Render_MarkTargetDirty(int) {}
// waiting for the shadows: no stencil shadow's darkening quad yet.
void Render_FillShadowQuad() {}

// waiting for curved surfaces: no tessellation tables.
void CurvedSurface_BuildTables() {}

// waiting for 2D models and scene content: no movie, 2D objects, ZVB or ZVO slots, effects.
void Content_AdvanceAnimations(float) {}
void Movie_BuildMotionTables() {}
