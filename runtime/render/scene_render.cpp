// The frame renderer and its draw lists.
#include "runtime/render/scene_render.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_draw.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "runtime/render/render2d.h"
#include "runtime/render/render_state.h"
#include "runtime/render/texture.h"

namespace gfx = plat::gfx;

// Turns the scene objects and their models into one drawn frame on the device. Render_Frame drives
// the order: the cull pass marks objects, the list building reads those marks and the device's
// view matrix, and after the clear the records are drawn between BeginScene and EndScene. The
// shared SceneRenderer lists live only from one build to the next, as each build empties them
// first. Light, ambient and background values are read from SceneParams and RenderVals every
// frame, so a setter's change shows in the next one.
SceneRendererRecord SceneRenderer;

namespace {

// Rows and columns keep their places; nothing is transposed.
gfx::Matrix ToGfx(const Matrix& m) {
    gfx::Matrix g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
    return g;
}

// Reads the culled byte, so Render_CullPass has to run before the lists are built, or the verdicts
// of the last frame decide.
bool IsObjectDrawable(const OBJECT* o) { return o && o->inUse && o->visible && o->modelId >= 0 && !o->culled; }

void CollectModelGroups() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    // Read once for the whole build: every distance in the lists is measured with the view matrix
    // that the device holds at this moment.
    const gfx::Matrix view = d->GetTransform(gfx::TS::View);
    for (int id = 0; id < Object_Count(); ++id) {
        const OBJECT* o = Object_Get(id);
        if (!IsObjectDrawable(o)) continue;
        const Model3* m = Model3_Get(o->modelId);
        if (!Model3_IsReady(m)) continue;
        const Model3Gpu* gpu = Model3Gpu_Get(o->modelId);
        gfx::Format formats[kModel3MaxTextures] = {};
        // Without GPU data there are no slots, so each texture number counts as outside them and
        // only the alpha and the alpha test can make a group translucent. The cap keeps the loop
        // below inside `formats`.
        const int slots = gpu ? std::min<int>(kModel3MaxTextures, static_cast<int>(gpu->imageInfo.size())) : 0;
        for (int t = 0; t < slots; ++t) formats[t] = gpu->imageInfo[static_cast<std::size_t>(t)].format;
        // The smallest of the stated count, the fixed limit and the real vector size, so that a
        // count larger than the stored groups never indexes past them.
        const int groups = std::min<int>({m->groupCount, kModel3MaxGroups, static_cast<int>(m->groups.size())});
        for (int g = 0; g < groups; ++g) {
            const Model3Group& grp = m->groups[static_cast<std::size_t>(g)];
            const bool translucent =
                Render_GroupIsTranslucent(grp.colour[3], grp.alphaTest != 0, formats, slots, grp.texture);
            const float centre[3] = {grp.centre.x, grp.centre.y, grp.centre.z};
            Render_AddGroupRecord(id, o->modelId, g, centre, translucent, view);
        }
    }
}

// The world matrix has to be on the device before the material is drawn. A record whose object has
// no matrix is skipped.
void DrawRecordFixed(const DrawRecord& r) {
    gfx::Device* d = Lib_Device();
    const ObjectMatrix* om = Object_GetMatrix(r.object);
    if (!d || !om) return;
    d->SetTransform(gfx::TS::World, ToGfx(om->world));
    Model3_DrawMaterial(r);
}

void SetViewport(gfx::Device& d, const gfx::Viewport& vp) {
    d.SetViewport(Render_ClipViewport(vp, d.BackBufferWidth(), d.BackBufferHeight()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Draw lists

void Render_ClearDrawLists() {
    SceneRenderer.opaque.clear();
    SceneRenderer.translucent.clear();
}

bool Render_GroupIsTranslucent(float alpha, bool alphaTest, const gfx::Format* formats, int slotCount,
                               int textureNumber) {
    // Alpha runs on a 0 to 255 scale here, not 0 to 1. This test comes first, so a group with
    // alpha 128 is translucent even when `formats` is null.
    if (alpha < 255.0f || alphaTest) return true;
    // A number from a file may point past the slots: that is no texture, so opaque by this test.
    if (!formats || textureNumber < 0 || textureNumber >= slotCount) return false;
    return formats[textureNumber] == gfx::Format::A8R8G8B8;
}

void Render_AddGroupRecord(int object, int model, int group, const float centre[3], bool translucent,
                           const gfx::Matrix& view) {
    DrawRecord r;
    r.object = object, r.model = model, r.group = group;
    for (int i = 0; i < 3; ++i) r.centre[i] = centre[i];
    // In view space the camera sits at the origin, so the length of the transformed point is its
    // distance: (0, 3, 4) gives 5.
    const gfx::Vec3 p = gfx::Vec3TransformCoord(gfx::Vec3{centre[0], centre[1], centre[2]}, view);
    r.distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    (translucent ? SceneRenderer.translucent : SceneRenderer.opaque).push_back(r);
}

// Distances 2, 9, NaN, 5 come out as 9, 5, 2, NaN, so that nearer surfaces blend over farther
// ones.
void Render_SortTranslucent(std::vector<DrawRecord>& list) {
    if (list.size() < 2) return;
    // A stable sort gives the order of repeated neighbour swaps; a distance that is not a number
    // counts as nearest, so the ordering stays strict.
    auto key = [](float d) { return std::isnan(d) ? -std::numeric_limits<float>::infinity() : d; };
    std::stable_sort(list.begin(), list.end(),
                     [&](const DrawRecord& a, const DrawRecord& b) { return key(a.distance) > key(b.distance); });
}

// The clear has to come first, since the collecting only appends. The opaque list needs no sort
// because the depth test settles what is in front.
void Render_BuildDrawLists() {
    Render_ClearDrawLists();
    CollectModelGroups();
    Render_SortTranslucent(SceneRenderer.translucent);
}

// Opaque groups go first so that the translucent ones blend with what is already behind them. `fn`
// must not add to or clear the lists, as that would invalidate the running loop.
void Render_ForEachRecordInDrawOrder(const std::function<void(const DrawRecord&)>& fn) {
    for (const DrawRecord& r : SceneRenderer.opaque) fn(r);
    for (const DrawRecord& r : SceneRenderer.translucent) fn(r);
}

void Render_DrawListsFixed() {
    if (Model3_Count() == 0) return;
    Render_ForEachRecordInDrawOrder([](const DrawRecord& r) { DrawRecordFixed(r); });
}

void Render_CullPass() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    const int w = d->BackBufferWidth(), h = d->BackBufferHeight();
    for (int id = 0; id < Object_Count(); ++id) {
        OBJECT* o = Object_Get(id);
        if (!o) continue;
        // Cleared before the flag is looked at, so an object whose cull test has been switched off
        // shows again instead of keeping an old verdict.
        o->culled = 0;
        if (!o->cullTest) continue;
        float at[3], above[3];
        Render_ProjectToScreen(at, o->position.x, o->position.y, o->position.z);
        Render_ProjectToScreen(above, o->position.x, o->position.y + 5.0f, o->position.z);
        o->culled = Render_CullVerdict(at, above, w, h) ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Culling

bool Render_CullVerdict(const float at[3], const float above[3], int w, int h) {
    // Screen y grows downwards, so the top edge is tested with the object's position and the
    // bottom edge with the point above it. On 1280 x 720, x from -128 to 1408 is kept; a position
    // at y 800 is also kept if its upper point is at 700, because only an upper point beyond 784
    // culls. Values exactly on a limit stay visible.
    if (at[2] < -5.0f || at[2] > 500.0f) return true;
    if (at[0] < -128.0f || at[0] > static_cast<float>(w) + 128.0f) return true;
    if (at[1] < -64.0f) return true;
    return above[1] > static_cast<float>(h) + 64.0f;
}

// ---------------------------------------------------------------------------------------------
// States

void RenderStates_Default() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    d->SetSamplerState(0, gfx::SS::MinFilter, gfx::kFilterLinear);
    d->SetSamplerState(0, gfx::SS::MagFilter, gfx::kFilterLinear);
    d->SetSamplerState(0, gfx::SS::MipFilter, gfx::kFilterLinear);
    d->SetTextureStageState(0, gfx::TSS::ColorArg1, gfx::kArgTexture);
    d->SetTextureStageState(0, gfx::TSS::ColorArg2, gfx::kArgDiffuse);
    d->SetTextureStageState(0, gfx::TSS::ColorOp, gfx::kOpModulate);
    d->SetRenderState(gfx::RS::DitherEnable, gfx::kTrue);
    d->SetRenderState(gfx::RS::ZEnable, gfx::kTrue);
    // Scaling in a world matrix also scales the normals; without this the lighting of a scaled
    // object would change with its size.
    d->SetRenderState(gfx::RS::NormalizeNormals, gfx::kTrue);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, gfx::kTrue);
    d->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kFalse);
    d->SetRenderState(gfx::RS::AlphaFunc, gfx::kCmpGreaterEqual);
    // With the greater-or-equal compare, a draw that turns the alpha test on drops only pixels of
    // alpha 0.
    d->SetRenderState(gfx::RS::AlphaRef, 1);
    d->SetRenderState(gfx::RS::ShadeMode, gfx::kShadeGouraud);
    d->SetRenderState(gfx::RS::SrcBlend, gfx::kBlendSrcAlpha);
    d->SetRenderState(gfx::RS::DestBlend, gfx::kBlendInvSrcAlpha);
    d->SetTextureStageState(0, gfx::TSS::AlphaArg1, gfx::kArgTexture);
    d->SetTextureStageState(0, gfx::TSS::AlphaOp, gfx::kOpModulate);
    d->SetRenderState(gfx::RS::FillMode, gfx::kFillSolid);
    d->SetSamplerState(0, gfx::SS::AddressU, gfx::kAddressWrap);
    d->SetSamplerState(0, gfx::SS::AddressV, gfx::kAddressWrap);
}

void Render_SetLighting(std::uint8_t on) {
    if (gfx::Device* d = Lib_Device()) d->SetRenderState(gfx::RS::Lighting, on);
}

void Render_SetFrameMaterialAndLight() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    gfx::Material m;
    // A white material passes the light and ambient colours on unchanged.
    m.diffuse = m.ambient = gfx::Color4{1, 1, 1, 1};
    m.specular = m.emissive = gfx::Color4{0, 0, 0, 0};
    m.power = 20.0f;
    d->SetMaterial(m);
    gfx::Light l;
    l.type = gfx::LightType::Point;
    l.diffuse = gfx::Color4{SceneParams.lightColor[0], SceneParams.lightColor[1], SceneParams.lightColor[2], 0};
    l.specular = gfx::Color4{1, 1, 1, 0};
    l.ambient = gfx::Color4{RenderVals.ambient[0], RenderVals.ambient[1], RenderVals.ambient[2], 0};
    for (int i = 0; i < 3; ++i) l.position[i] = SceneParams.lightPosition[i];
    // A point light shines in all directions, so this direction and the cone values below have no
    // effect on it.
    l.direction[0] = 1, l.direction[1] = -1, l.direction[2] = 1;
    l.range = 65000.0f;
    // Attenuation is 1 / (1 + 0·d + 0·d²) = 1, so the light does not fade with distance inside its
    // range.
    l.attenuation0 = 1, l.attenuation1 = 0, l.attenuation2 = 0;
    l.falloff = l.theta = l.phi = 0;
    d->SetLight(1, l);
    d->LightEnable(1, true);
}

// ---------------------------------------------------------------------------------------------
// Viewports

bool Render_SceneViewport(int editorKind, int backWidth, int backHeight, gfx::Viewport& out) {
    // `out` is reset even when the answer is false, so a caller may use it only after true.
    out = gfx::Viewport{};
    if (editorKind == 23) {
        // A 1920 x 1080 back buffer gives the origin 320, 180. One smaller than 1280 x 720 gives a
        // negative origin, which the caller has to clip.
        out.x = (backWidth - 1280) / 2;
        out.y = (backHeight - 720) / 2;
        out.width = 1280, out.height = 720;
        return true;
    }
    if (editorKind == 24) {
        double cx = 0, cy = 0;
        // A sub-mode outside the table leaves the offset at 0, which means plain centring. With a
        // 1280 x 720 screen and a view centre of 10, 0 the origin becomes 330, 120.
        if (ZV.subMode >= 0 && ZV.subMode < kSubModeCount) {
            cx = ZV.views[ZV.subMode][0].centreX;
            cy = ZV.views[ZV.subMode][0].centreY;
        }
        // Summed exactly: a float sum can round up to the next pixel before the truncation.
        out.x = static_cast<int>((ZV.screenWidth - 640) * 0.5 + cx);
        out.y = static_cast<int>((ZV.screenHeight - 480) * 0.5 + cy);
        out.width = 640, out.height = 480;
        return true;
    }
    return false;
}

// The edges are worked out in 64 bits so that origin plus size cannot overflow. For x -128 and
// width 1280 on a 1024 buffer, the edges are 0 and 1024, giving width 1024. For x 2000 and width
// 100 on 1280, the difference is negative, so the width becomes 0 and x is held at 1280. The depth
// range is carried over from `vp`.
gfx::Viewport Render_ClipViewport(const gfx::Viewport& vp, int backWidth, int backHeight) {
    gfx::Viewport out = vp;
    const long long x0 = std::max<long long>(vp.x, 0), y0 = std::max<long long>(vp.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(vp.x) + vp.width, backWidth);
    const long long y1 = std::min<long long>(static_cast<long long>(vp.y) + vp.height, backHeight);
    out.x = static_cast<int>(std::min<long long>(x0, backWidth));
    out.y = static_cast<int>(std::min<long long>(y0, backHeight));
    out.width = static_cast<int>(std::max<long long>(x1 - x0, 0));
    out.height = static_cast<int>(std::max<long long>(y1 - y0, 0));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The frame

void Render_Frame() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    // waiting for the effect path: the shader-mode resources; until then the fixed path is the
    // only path, whatever the shader-mode byte says.
    if (ZV.videoPlaying) return;
    // This order is fixed: the list building leaves out the objects that this pass marks as
    // culled.
    Render_CullPass();
    Render_BuildDrawLists();
    d->SetRenderState(gfx::RS::ShadeMode, gfx::kShadeGouraud);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, gfx::kTrue);
    Render_SetFrameMaterialAndLight();

    std::uint32_t flags = gfx::clear::kTarget | gfx::clear::kDepth;
    if (ZV.settings.stencilShadow) flags |= gfx::clear::kStencil;
    // Cleared before the scene's own viewport is set, because a Direct3D clear reaches only the
    // current viewport and the border around a smaller scene needs clearing too.
    d->Clear(flags, gfx::MakeColor(255, RenderVals.backColor[0], RenderVals.backColor[1], RenderVals.backColor[2]),
             1.0f, 0);
    const int w = d->BackBufferWidth(), h = d->BackBufferHeight();
    gfx::Viewport scene;
    const bool ownViewport = Render_SceneViewport(ZV.editorKind, w, h, scene);
    if (ownViewport) SetViewport(*d, scene);

    // waiting for the effect path: the toon texture transform while the toon ramp is loaded.
    if (!d->BeginScene()) return;
    // Set again each frame, so states left behind by the previous frame's overlay or shell passes
    // do not leak into this one.
    RenderStates_Default();
    // Switching 3D off skips only the model draws; the shell's scene pass and the overlay below
    // still run.
    if (RenderVals.scene3D != 0) {
        d->SetRenderState(gfx::RS::AlphaBlendEnable, gfx::kTrue);
        // waiting for 2D models and scene content: the 3D objects of the ZVO slots.
        Render_DrawListsFixed();
        // waiting for the shadows: blob, planar and stencil shadows.
        Model3_DrawAllFixed();
    }
    // The record draws leave the last object's world matrix on the device, so the world is set
    // anew, and stage 0 emptied, before the shell's pass draws.
    World3DSet(0, 0, 0, 0, 0, 0, 1, 1, 1);
    d->SetTexture(0, gfx::TextureId{});
    if (RenderShell.drawScene) RenderShell.drawScene();
    // The overlay covers the whole back buffer, so the full viewport has to be back before it is
    // drawn.
    if (ownViewport) d->SetViewport(gfx::Viewport{0, 0, w, h, 0.0f, 1.0f});
    // Stage 1 is emptied so that the toon ramp cannot be mixed into the 2D draws.
    if (Toon.on) d->SetTexture(1, gfx::TextureId{});
    // Comes last inside the scene so that the overlay lies on top of everything drawn before it.
    Render_Overlay2D();
    d->EndScene();
}
