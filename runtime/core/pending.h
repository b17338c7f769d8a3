// Calls the runtime core makes into subsystems that are not built yet. Each has the least
// behaviour that keeps the core working, in one place marked "waiting for <subsystem>"; the
// subsystem, once built, replaces its entry here with the real one.
#pragma once


// ---- the shader path's render targets, and the shadows' darkening quad
void Render_ReleaseTargets();
void Render_CreateTargets();
void Render_MarkTargetDirty(int index);
void Render_FillShadowQuad();

// ---- curved surfaces
void CurvedSurface_BuildTables();

// ---- 2D models and scene content
void Content_AdvanceAnimations(float step);
// The movie's per-frame motion tables.
void Movie_BuildMotionTables();
