// Calls the runtime core makes into subsystems that are not built yet. Each has the least
// behaviour that keeps the core working, in one place marked "waiting for <subsystem>"; the
// issue that builds the subsystem replaces its entry here with the real one.
#pragma once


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
