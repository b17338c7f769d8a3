// The least behaviour of the subsystems the runtime core calls before they exist. Every entry is
// marked with the subsystem it waits for, which replaces it when it is built.
#include "runtime/core/pending.h"

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"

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

namespace {

// A format whose reader is not built: the file is refused like any file our checks refuse.
bool RefuseUnbuilt(const char* format, const std::string& path, FileAsker asker) {
    Lib_ReportCannotOpen(path, std::string("the ") + format + " reader is not built yet", asker);
    return false;
}

// A format whose writer is not built: the save fails with its reason in the log; the command
// shows the failure box.
bool FailUnbuilt(const char* format, const std::string& path) {
    Log_Print("%s を保存できませんでした。%s", path.c_str(),
              (std::string(" (the ") + format + " writer is not built yet)").c_str());
    return false;
}

}  // namespace

// waiting for the model importers: DXF, LWO, MQO, MX and ROK files are refused.
bool Dxf_Read(int, const std::string& path, FileAsker asker) { return RefuseUnbuilt("DXF", path, asker); }
bool Lwo_Read(int, const std::string& path, FileAsker asker) { return RefuseUnbuilt("LWO", path, asker); }
bool Mqo_Read(int, const std::string& path, FileAsker asker) { return RefuseUnbuilt("MQO", path, asker); }
bool Mx_Read(int, const std::string& path, FileAsker asker) { return RefuseUnbuilt("MX", path, asker); }
bool Rok_Read(int, const std::string& path, FileAsker asker) { return RefuseUnbuilt("ROK", path, asker); }
// waiting for the model exporters: LWO and MX saves fail.
bool Lwo_Write(int, const std::string& path) { return FailUnbuilt("LWO", path); }
bool Mx_Write(int, const std::string& path) { return FailUnbuilt("MX", path); }
