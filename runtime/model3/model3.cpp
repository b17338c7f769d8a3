/*
 * Creates, resets, resizes and frees the model record. Allocation marks a fresh record as in use,
 * may size its geometry arrays, and then runs the same reset that also serves existing records.
 * The reset therefore zeroes the geometry counts and leaves those arrays alone. It also clears the
 * loaded flag, so a record does not test as ready until a loader sets that flag.
 */
#include "runtime/model3/model3.h"

#include <cstdio>

#include "runtime/core/lib_core.h"

std::unique_ptr<Model3> Model3_Alloc() {
    auto model = std::make_unique<Model3>();
    model->inUse = 1;
    // The request is cleared as it is taken, so it serves one allocation. The arrays get their
    // full length here while Init sets the counts to 0: the counts, not the vector sizes, tell how
    // much is in use.
    if (PreallocateFlag) {
        PreallocateFlag = 0;
        const std::size_t vertices = static_cast<std::size_t>(ZV.maxVertexCount);
        model->positions.resize(vertices);
        model->normals.resize(vertices);
        model->bindings.resize(vertices);  // every one open to automatic binding
        model->skinnedPositions.resize(vertices);
        model->skinnedNormals.resize(vertices);
        model->colours.resize(vertices);
        model->uvs.resize(vertices);
        model->faces.resize(static_cast<std::size_t>(ZV.maxFaceCount));
    }
    Model3_Init(*model);
    return model;
}

void Model3_Init(Model3& m) {
    m.positionCount = 0;
    m.normalCount = 0;
    m.colourCount = 0;
    m.uvCount = 0;
    m.faceCount = 0;

    m.textures.assign(kModel3MaxTextures, Model3Texture{});
    m.displacementHeight = 1.0f;
    m.textureCount = 1;
    m.displacementTexture = 0;

    m.groupCount = 1;
    m.groups.assign(kModel3MaxGroups, Model3Group{});
    for (int g = 0; g < kModel3MaxGroups; ++g) {
        char name[32];
        std::snprintf(name, sizeof name, "グループ %d", g);
        m.groups[g].name = name;
    }

    m.shadowHeight = -0.01f;
    m.subdivisionCount = 4;
    m.vbType = 0;
    m.shadowDirection = {0.0f, 1.0f, 0.0f};
    m.animate = 0;
    m.shadowSize = 1.0f;
    m.shadowKind = 0;
    m.boneCount = 2;
    m.version = kModel3Version;
    m.fileName = "新規.ZVP";

    // All 128 bones are set although boneCount is 2, so raising the count exposes bones with valid
    // values.
    for (int b = 0; b < kModel3MaxBones; ++b) {
        Model3Bone& bone = m.bones[b];
        if (b == 0) {
            bone.name = "親ボーン";
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "ボーン_%02d", b);
            bone.name = name;
        }
        bone.position = {0.0f, 0.0f, 0.0f};
        bone.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        bone.scale = {1.0f, 1.0f, 1.0f};
        bone.parent = 0;
        bone.tracks.clear();
        // One track holding one default key, to match the single motion made below.
        bone.tracks.emplace_back(1, Model3BoneKey{});
    }

    m.motions.clear();
    m.motions.emplace_back();

    for (float& c : m.tint) c = 255.0f;
    m.loaded = 0;
    m.visible = 1;
    m.releaseRequested = 0;
    m.normalSkinning = 1;
    m.drawMode = 2;
    m.soundCount = 1;
    m.soundNames[0] = "なし";
    m.edgeWidth = 1.0f;
    m.lighting = 1;
    m.vertexColours = 0;
    m.edge = 0;
    m.currentFrame = 0;
    m.currentMotion = 0;
    m.motionEnded = 0;
    m.collisionRadius = 3.0f;
}

bool Model3_IsReady(const Model3* model) {
    return model && model->inUse && model->loaded;
}

void Model3_Free(std::unique_ptr<Model3>& model) {
    model.reset();
}

// Covers all bones, not just the first boneCount. Going from 1 motion to 3 leaves track 0 as it
// was and adds tracks 1 and 2 without keys. Current and next motion numbers are not adjusted here.
bool Model3_ResizeMotions(Model3& model, int n) {
    if (n < 1) return false;
    model.motions.resize(static_cast<std::size_t>(n));
    for (Model3Bone& bone : model.bones) bone.tracks.resize(static_cast<std::size_t>(n));
    return true;
}
