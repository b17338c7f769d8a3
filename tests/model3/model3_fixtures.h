// Shared by the model3 tests: a little-endian byte builder for spelling files out, and a model that
// sets every field the ZVP file stores to a value no default has.
#pragma once

#include "platform/base/text.h"
#include "runtime/model3/model3.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Makes test input in two ways. Bytes spells a file out field by field: its writers append and
// return the same object for chaining, and the wider numbers break down to u8, low byte first.
// PutI32 and PutI16 instead overwrite bytes of a finished buffer. MakeRichModel fills a model in
// memory, where counts, array sizes and indices have to agree.
struct Bytes {
    std::vector<std::uint8_t> b;

    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    // Low half first: 2009000 is 0x001EA7A8 and goes out as A8 A7 1E 00.
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v) {
        std::uint32_t u;
        // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, written 00 00 80 3F.
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    // A file name field: int32 length, then the CP932 bytes of the UTF-8 text.
    Bytes& name(const std::string& utf8) {
        // Converted before it is measured, as the length counts CP932 bytes: "肌.bmp" gives 6,
        // though its UTF-8 text has 7. No terminator follows.
        std::string cp = plat::ToCp932(utf8);
        i32(static_cast<std::int32_t>(cp.size()));
        return raw(cp);
    }
    Bytes& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
};

// The buffer must already reach at + 4, since nothing grows here. The unsigned cast makes the
// shifts plain bit moves for negative values: -2 is stored as FE FF FF FF.
inline void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

inline void PutI16(std::vector<std::uint8_t>& b, std::size_t at, std::int16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}

// Four positions, two faces (a triangle and a quad) in two groups, three texture entries, two
// motions with group and bone keys, three bones.
inline std::unique_ptr<Model3> MakeRichModel() {
    auto m = Model3_Alloc();
    m->positionCount = 4;
    m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
    m->normalCount = 2;
    m->normals = {{0, 0, -1}, {0, 0.6f, -0.8f}};
    m->colourCount = 2;
    m->colours = {{255, 0, 0, 255}, {10, 20, 30, 128}};
    m->uvCount = 3;
    m->uvs = {{0, 0}, {1, 0}, {0.25f, 0.75f}};
    m->bindings = {{0, 1, 0.5f, 0}, {1, 2, 1.0f, 1}, {2, 0, 0.25f, 0}, {1, 1, 0.0f, 1}};
    m->faceCount = 2;
    m->faces.resize(2);
    m->faces[0].cornerCount = 3;
    m->faces[0].corners[0] = {0, 0, 0, 0};
    m->faces[0].corners[1] = {1, 0, 1, 1};
    m->faces[0].corners[2] = {2, 1, 0, 2};
    m->faces[0].group = 0;
    m->faces[1].cornerCount = 4;
    m->faces[1].corners[0] = {0, 1, 1, 0};
    m->faces[1].corners[1] = {1, 1, 1, 1};
    // Position 3 comes before 2 so that the corners 0, 1, 3, 2 go round the quad instead of
    // crossing it. Its box spans x 0..1 and z 0..0.5, which gives the centre 0.5 and 0.25 the
    // loader test expects.
    m->faces[1].corners[2] = {3, 0, 0, 2};
    m->faces[1].corners[3] = {2, 1, 0, 1};
    m->faces[1].group = 1;
    m->skinnedPositions.resize(4);
    // Sized by the four positions, not by the two normals.
    m->skinnedNormals.resize(4);

    m->textureCount = 3;
    m->textures[1].used = 1;
    m->textures[1].fileName = "肌.bmp";
    m->textures[2].used = 1;
    m->textures[2].fileName = "tex/sub/b.png";
    m->displacementTexture = 0;
    m->displacementHeight = 2.5f;

    m->groupCount = 2;
    m->groups[0].name = "顔";
    m->groups[0].texture = 1;
    Model3Group& g = m->groups[1];
    g.name = "服 (赤)";
    g.texture = 2;
    g.colour[0] = 1, g.colour[1] = 2, g.colour[2] = 3, g.colour[3] = 4;
    g.displayMode = 3;
    g.uvMapping = 10;
    g.uvOffset[0] = 0.5f, g.uvOffset[1] = -0.5f;
    g.uvScale[0] = 2, g.uvScale[1] = 3;
    g.doubleSided = 1;
    g.spare = 7;
    g.mirror = 1;
    g.specular = 1;
    g.specularColour[0] = 9, g.specularColour[1] = 8, g.specularColour[2] = 7;
    g.textureOn = 0;
    // carried1 to carried13 all differ, so two of them swapped on the way through a file would
    // show; the fractions are exact in binary and compare equal.
    g.carried1 = -5, g.carried2 = 6, g.carried3 = 7, g.bloom = 1, g.carried4 = 0.125f, g.carried5 = 9;
    g.carried6 = 10.5f, g.normalMap = 1, g.normalMapTexture = 1, g.carried7 = 11, g.carried8 = -12;
    g.carried9 = 13.25f, g.carried10 = 14, g.carried11 = 15, g.carried12 = 16, g.carried13 = -17.5f;
    g.alphaTest = 1;
    g.alphaReference = 128;

    m->lighting = 0;
    m->vertexColours = 1;
    m->edge = 1;
    m->edgeWidth = 2.0f;
    m->subdivisionCount = 3;

    // Comes before the references below, which a later resize could leave dangling.
    Model3_ResizeMotions(*m, 2);
    Model3Motion& walk = m->motions[0];
    walk.name = "歩く";
    walk.frameCount = 30;
    walk.loop = 0;
    walk.next = 1;
    walk.groupTracks[0].keyCount = 2;
    walk.groupTracks[0].keys[0] = {0, 3, 1, {1, 2, 3, 4}};
    walk.groupTracks[0].keys[1] = {15, -3, 2, {0xFFFFFFFFu, 0, 0x3F800000u, 5}};
    walk.groupTracks[1].keyCount = 1;
    walk.groupTracks[1].keys[0] = {10, 0, 2, {}};
    Model3Motion& run = m->motions[1];
    run.name = "走る";
    run.frameCount = 20;

    m->boneCount = 3;
    m->bones[0].name = "親ボーン";
    m->bones[1].name = "腕";
    m->bones[1].parent = 0;
    m->bones[1].position = {0, 1, 0};
    m->bones[1].rotation = {0, 0.7071f, 0, 0.7071f};
    m->bones[1].scale = {1, 2, 1};
    m->bones[2].name = "手";
    m->bones[2].parent = 1;
    m->bones[2].position = {0.5f, 0, 0};
    m->bones[0].tracks[0] = {Model3BoneKey{}, Model3BoneKey{29, {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    // The squares of this rotation sum to 0.95, not 1, so a load that normalised it would change
    // the saved bytes.
    m->bones[1].tracks[0] = {Model3BoneKey{5, {1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.9f}, {2, 2, 2}}};
    m->bones[1].tracks[1] = {};
    m->bones[2].tracks[1] = {Model3BoneKey{}, Model3BoneKey{10, {}, {0, 0, 1, 0}, {1, 1, 1}}};
    return m;
}
