// The 3D polygon model record: geometry in plain arrays, 256 material groups, 256 texture entries,
// 128 bones, a motion list with per-bone and per-group key tracks, sound names, shading and shadow
// settings, the current motion and the state flags of the loader hand-off.
//
// Does: the record and its parts, allocation with the new-model values, the one resize of the
// motion list. Does not: the model ID table, render data or drawing (those live with the runtime
// core), or any file format (model3_zvp.h).
//
// Text fields hold UTF-8. The files keep them as CP932 of at most kModel3NameBytes bytes; the
// readers and writers convert at the boundary. Counts never exceed the array sizes: an array holds
// at least its count of elements (a preallocated record holds the maximum counts).
#pragma once

#include "runtime/core/math3d.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kModel3MaxGroups = 256;
constexpr int kModel3MaxTextures = 256;
constexpr int kModel3MaxBones = 128;
constexpr int kModel3MaxSounds = 100;
constexpr int kModel3KeySounds = 16;
constexpr int kModel3GroupKeys = 16;
// A name in the files: 255 CP932 bytes (a field of 256 with its terminating zero).
constexpr int kModel3NameBytes = 255;
// Bounds the readers put on lists the record itself does not limit, so that a file cannot make
// the loader allocate without end: a motion costs about 100 KB of group tracks.
constexpr int kModel3MaxMotions = 1000;
constexpr int kModel3MaxBoneKeys = 65535;

constexpr std::int32_t kModel3Version = 2008000;

// One-shot request that the next Model3_Alloc gives the record arrays of the maximum counts.
// Set and taken on the main thread only.
inline int PreallocateFlag = 0;

struct Model3Rgba {
    float r, g, b, a;  // 0..255 each
};

struct Model3Uv {
    float u, v;
};

// One per position. A binding that is created rather than read may be rebound automatically.
struct Model3Binding {
    std::uint8_t bone0 = 0;
    std::uint8_t bone1 = 0;
    float weight = 0.0f;  // share of bone 0
    std::uint8_t autoBind = 1;
};

struct Model3Corner {
    std::int32_t position = 0;
    std::int32_t normal = 0;
    std::int32_t colour = 0;
    std::int32_t uv = 0;
};

struct Model3Face {
    std::uint8_t cornerCount = 0;  // 1..4; corners beyond it are ignored
    Model3Corner corners[4] = {};
    std::int32_t group = 0;
    Vec3 normal{};
};

// A material group; the member values are those of a new model (the name is numbered by Init).
struct Model3Group {
    std::string name;
    std::int32_t texture = 0;  // 0 = no texture
    float colour[4] = {200.0f, 200.0f, 200.0f, 255.0f};
    std::int32_t displayMode = 4;  // 0 hidden, 1 points, 2 wireframe, 3 flat, 4 Gouraud, 5 curved
    std::uint8_t uvMapping = 0;    // 0 front, 1 top, 2 side, 3 cylinder, 4 sphere, 5 face, 10 hand
    float uvOffset[2] = {0.0f, 0.0f};
    float uvScale[2] = {1.0f, 1.0f};
    std::int32_t doubleSided = 0;
    std::int32_t spare = 4;
    std::int32_t mirror = 0;
    std::int32_t specular = 0;
    std::int32_t specularColour[3] = {64, 64, 64};
    std::uint8_t textureOn = 1;
    // The carried fields are stored and copied but mean nothing to this program.
    std::int16_t carried1 = 0;
    std::uint8_t carried2 = 0;
    std::int16_t carried3 = 1;
    std::uint8_t bloom = 0;
    float carried4 = 1.0f;
    std::uint8_t carried5 = 0;
    float carried6 = 1.0f;
    std::uint8_t normalMap = 0;
    std::int16_t normalMapTexture = 0;
    std::uint8_t carried7 = 0;
    std::int16_t carried8 = 0;
    float carried9 = 1.0f;
    std::uint8_t carried10 = 0;
    std::int16_t carried11 = 1;
    std::uint8_t carried12 = 0;
    float carried13 = 1.0f;
    std::uint8_t alphaTest = 0;
    std::int16_t alphaReference = 1;
    Vec3 centre{};  // middle of the group's box, computed at load
    Vec3 boxMin{};
    Vec3 boxMax{};
};

// Entry 0 stands for "no texture" and is never filled.
struct Model3Texture {
    std::int32_t used = 0;  // 1 when the entry names an image
    std::string folder;
    // As the model file spells it (folders with "\", possibly absolute or climbing out), so
    // a save writes it back unchanged; the load looks it up below the model's folder.
    std::string fileName;
    std::string path;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// 44 bytes in the file. The member values are the default key.
struct Model3BoneKey {
    std::int32_t frame = 0;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

using Model3BoneTrack = std::vector<Model3BoneKey>;

struct Model3Bone {
    std::string name;
    Vec3 position{0.0f, 0.0f, 0.0f};  // relative to the parent
    Quat rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    std::int32_t parent = 0;  // bone 0 is the root and its own parent
    std::int32_t firstChild = 0;
    std::int32_t nextSibling = 0;
    std::vector<Model3BoneTrack> tracks;  // one per motion
    Vec3 keyPosition{};  // the interpolated key translation, before the parent's part is added
    Vec3 currentPosition{};
    Quat currentRotation{};
    Vec3 currentScale{};
    std::int32_t currentKey = 0;
    float fraction = 0.0f;
    std::int32_t rowOpen = 0;
};

// 24 bytes in the file.
struct Model3GroupKey {
    std::int32_t frame = 0;
    std::int16_t carried = 0;
    std::int16_t texture = 0;
    std::uint32_t carriedWords[4] = {};
};

struct Model3GroupTrack {
    Model3GroupKey keys[kModel3GroupKeys] = {};
    std::int32_t keyCount = 0;  // 0..16
    std::int32_t currentKey = 0;
    float fraction = 0.0f;
};

// The member values are the default motion.
struct Model3Motion {
    std::string name = "モーション名";
    std::int32_t frameCount = 60;
    std::uint8_t loop = 1;
    std::int16_t next = -1;  // -1 for none
    std::array<Model3GroupTrack, kModel3MaxGroups> groupTracks{};
};

// The record as Model3_Alloc zero-fills it; Model3_Init gives the new-model values.
struct Model3 {
    std::int32_t version = 0;
    std::string folder;
    std::string fileName;
    std::string path;

    std::int32_t positionCount = 0;
    std::int32_t normalCount = 0;
    std::int32_t colourCount = 0;
    std::int32_t uvCount = 0;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // indexed by the corners' normal indices
    std::vector<Model3Rgba> colours;
    std::vector<Model3Uv> uvs;
    std::vector<Model3Binding> bindings;  // one per position
    std::vector<Model3Face> faces;
    std::int32_t faceCount = 0;

    std::vector<Model3Group> groups;  // 256 entries
    std::int32_t groupCount = 0;
    std::vector<Model3Texture> textures;  // 256 entries
    std::int16_t textureCount = 0;
    std::int16_t displacementTexture = 0;  // above 0 selects the displaced-copy drawing
    float displacementHeight = 0.0f;

    std::array<Model3Bone, kModel3MaxBones> bones;
    std::int32_t boneCount = 0;
    std::int16_t subdivisionCount = 0;
    float tint[4] = {};

    std::int32_t soundCount = 0;
    // 0 means none. As the ZVM file spells them, looked up like texture names.
    std::array<std::string, kModel3MaxSounds> soundNames;
    std::int32_t keySounds[kModel3KeySounds] = {};

    std::int32_t lighting = 0;
    std::int32_t vertexColours = 0;
    std::int32_t edge = 0;
    float edgeWidth = 0.0f;

    std::vector<Model3Motion> motions;  // never empty once initialised
    std::int32_t reserved[3] = {};      // only the motion-table file carries them

    std::int32_t shadowKind = 0;  // 1/11 blob, 2/21 planar, 3 stencil volume
    float shadowHeight = 0.0f;
    float shadowSize = 0.0f;
    Vec3 shadowDirection{};

    std::int32_t id = 0;
    std::uint8_t inUse = 0;
    // Set last by the loader thread: the hand-off of the record to the main thread.
    std::atomic<std::uint8_t> loaded{0};
    std::uint8_t visible = 0;
    std::atomic<std::uint8_t> releaseRequested{0};
    std::int32_t normalSkinning = 0;
    std::int32_t vbType = 0;
    std::int32_t rebuild = 0;
    std::int32_t animate = 0;
    std::vector<Vec3> skinnedPositions;
    std::vector<Vec3> skinnedNormals;
    std::int32_t drawMode = 0;  // 0 points, 1 wireframe, 2 solid, 3 weight view
    std::int32_t currentFrame = 0;
    float frameFraction = 0.0f;
    std::int32_t currentMotion = 0;
    std::uint8_t motionEnded = 0;
    float collisionRadius = 0.0f;
};

// A zero-filled record in use with the new-model values; with PreallocateFlag set (which it
// clears) its arrays have the maximum counts. The caller owns it.
std::unique_ptr<Model3> Model3_Alloc();

// The new-model values. Applied to an existing record it keeps the arrays, the ID, the folder and
// path, the reserved words and key sounds; the counts become 0 and the record is not loaded.
void Model3_Init(Model3& model);

bool Model3_IsReady(const Model3* model);

// Frees the record and all it owns; null is ignored.
void Model3_Free(std::unique_ptr<Model3>& model);

// Makes the motion list exactly n long (n >= 1): the first min(old, n) motions stay, new ones are
// default motions. Every bone's track list follows, so each bone keeps one key track per motion
// (new tracks empty). False, with nothing changed, when n is below 1.
bool Model3_ResizeMotions(Model3& model, int n);
