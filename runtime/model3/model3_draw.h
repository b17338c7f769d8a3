// Model drawing: one material group of one scene instance by the model's VB_TYPE, the material
// set-up around it (alpha test, stage-0 texture, toon stage, specular), the faces assembled on the
// processor every frame (type 0, the mixed faces of type 4) with their mirrored and double-sided
// copies and the weight view, the point-and-line pass, 3D-object parts and the edge pass.
//
// Does: fixed-function drawing through the device the library holds, between BeginScene and
// EndScene, main thread only; the caller sets the world transform of the instance first.
// Does not: collect or sort groups (the frame renderer does), build render data (model3_gpu.h),
// or the shader path, bump maps (types 6 and 7) and the displaced copy (type 8), which wait for
// their own work and draw their fallbacks here.
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"
#include "runtime/model3/model3.h"

struct DrawRecord;
struct Model3Gpu;

// What the editors and options tell the model drawing (the runtime never includes the editor).
struct Model3DrawState {
    std::int32_t lightOption = 1;    // 0: models are drawn unlit
    std::int32_t currentBone = 0;    // the weight view's bone
    float boneTime = 0.0f;           // "fTime" of the bone effect, +0.01 a draw
    float partBoneTime = 0.0f;       // the same for 3D-object parts
    std::uint8_t insideEffectPass = 0;  // set by the shader path around its own passes
};
extern Model3DrawState Model3Draw;

// Texture of a render-data texture number; none for a number outside the table.
plat::gfx::TextureId Model3Draw_Texture(const Model3Gpu* gpu, int number);

void Material_AlphaTestOn(const Model3& model, int group);
void Material_AlphaTestOff(const Model3& model, int group);

// One group of one instance: the record's model and group, drawn by the model's VB_TYPE.
void Model3_DrawMaterial(DrawRecord record);
// Every group of a 3D object's part. `part` -1 takes textures from the render data of the scene
// object's model, else from `partTextures` (256 entries by texture number, may be null).
void Model3_DrawAsObjectPart(int part, int slot, Model3& record, const plat::gfx::TextureId* partTextures);
// The edge pass: an inflated black copy with reversed winding of every visible scene object's
// model whose edge flag is set.
void Model3_DrawAllFixed();
