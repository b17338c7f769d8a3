// One frame of the scene: the cull verdicts, the draw lists of material groups (opaque in build
// order, translucent far to near), the default states, the material and light of the frame, the
// clear and the special kinds' viewports, and the fixed-function path that ends with the 2D
// overlay.
//
// Does: build the lists from records of IDs, so the lists never hold pointers into the model
// tables; set the device's states explicitly at the start of the pass.
// Does not: draw a model's groups (the model drawing does, for each record it is handed), or
// the shader path, shadows and the toon transform (they come with the effect path).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/device.h"

void Render_Frame();

// One entry of a draw list; copied by value into the draw routine.
struct DrawRecord {
    std::int32_t object = 0;  // scene-object ID
    std::int32_t model = 0;   // its model ID
    std::int32_t group = 0;   // material group of the model
    float centre[3] = {0, 0, 0};  // the group's centre, model coordinates
    float distance = 0.0f;        // from the camera, for sorting
};

struct SceneRendererRecord {
    std::uint8_t drawVisibleGroups = 1;
    std::uint8_t drawBloomGroups = 0;
    std::vector<DrawRecord> opaque;
    std::vector<DrawRecord> translucent;
};
extern SceneRendererRecord SceneRenderer;

// ---- draw lists
void Render_ClearDrawLists();
// Empties the lists, collects the groups of the drawable objects and sorts the translucent list.
void Render_BuildDrawLists();
// Whether a group goes to the translucent list: alpha below 255, the alpha test, or a texture
// stored with alpha. `formats` are the stored formats of the model's texture slots; a texture
// number outside them is no texture.
bool Render_GroupIsTranslucent(float alpha, bool alphaTest, const plat::gfx::Format* formats, int slotCount,
                               int textureNumber);
// Appends one group's record; its distance is the length of the centre through `view`.
void Render_AddGroupRecord(int object, int model, int group, const float centre[3], bool translucent,
                           const plat::gfx::Matrix& view);
// Far to near; equal distances keep their build order.
void Render_SortTranslucent(std::vector<DrawRecord>& list);
// The opaque records, then the translucent ones, in list order.
void Render_ForEachRecordInDrawOrder(const std::function<void(const DrawRecord&)>& fn);
// World := each record's object matrix, then its group's draw; nothing with an empty model table.
void Render_DrawListsFixed();

// ---- culling
// Whether an object is culled, from the projection of its position and of the point 5 units
// above it (Render_ProjectToScreen results) on a back buffer of w x h. Bounds are not culled.
bool Render_CullVerdict(const float at[3], const float above[3], int w, int h);
// Every scene object's culled byte: cleared, then the verdict for those with the cull-test flag.
void Render_CullPass();

// ---- states
void RenderStates_Default();
void Render_SetLighting(std::uint8_t on);
// The frame's material and light 1 from SceneParams and the ambient colour.
void Render_SetFrameMaterialAndLight();

// ---- viewports
// The viewport of the 3D scene for an editor kind: the movie kind's centred 1280 x 720 and the
// program kind's 640 x 480 at the monitor's centre moved by view 0's centre. False for the other
// kinds, which keep the current one.
bool Render_SceneViewport(int editorKind, int backWidth, int backHeight, plat::gfx::Viewport& out);
// The part of a viewport inside the back buffer (an empty one when none is).
plat::gfx::Viewport Render_ClipViewport(const plat::gfx::Viewport& vp, int backWidth, int backHeight);
