// Calls the runtime core makes into subsystems that are not built yet. Each has the least
// behaviour that keeps the core working, in one place marked "waiting for <subsystem>"; the
// subsystem, once built, replaces its entry here with the real one.
#pragma once

#include <string>

#include "runtime/core/file_report.h"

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

// ---- the model importers and exporters: Model3_Load picks the reader by extension; the shell's
// export commands call the writers. A reader fills the record of the ID and returns true, or
// refuses (reported for `asker`, the record untouched) and returns false; a writer returns true
// only when the file was written.
bool Dxf_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);
bool Lwo_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);
bool Mqo_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);
bool Mx_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);
bool Rok_Read(int id, const std::string& path, FileAsker asker = FileAsker::Program);
bool Lwo_Write(int id, const std::string& path);
bool Mx_Write(int id, const std::string& path);
