/*
 * Tests the ZVP model reader and writer against files built byte by byte, files of older versions,
 * and files with one thing broken. Most tests take a new or rich model, turn it into bytes with
 * Write, and read it back through Read or ReadNew into a fresh record. The refusal cases instead
 * patch a new model's file at fixed offsets, so those offsets hold only while the new-model names
 * and defaults keep their lengths. The first test checks the layout that the offsets rest on. The
 * ZvpFiles tests at the end go through real files in a temporary folder, to cover saving, opening
 * and the reason given on failure.
 */
#include "runtime/model3/model3_zvp.h"

#include "model3_fixtures.h"
#include "platform/base/file.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_sanitize.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Where the fields of a new model's file lie (checked by NewModelIs427BytesLaidOutAsTheFormatSays).
constexpr std::size_t kAtCounts = 7;
// The magic takes 3 bytes and the version 4, so the counts start at 7. Four 4-byte counts bring
// the face count to 23, and its 2 bytes bring the texture count to 25.
constexpr std::size_t kAtFaceCount = 23;
constexpr std::size_t kAtTextureCount = 25;
constexpr std::size_t kAtTexture0Used = 27;
constexpr std::size_t kAtGroupCount = 37;
constexpr std::size_t kAtGroupNameLength = 41;
// This offset and those after it depend on the new model's names. The group name length at 41
// takes 4 bytes, the name 10, the group's fields 69 + 34, shading 16 and subdivision 2, which
// gives 176.
constexpr std::size_t kAtMotionCount = 176;
constexpr std::size_t kAtGroup0KeyCount = 184;
constexpr std::size_t kAtBoneCount = 208;
// Counted from the bone count at 208: 4 for the count, 4 + 8 for the name of bone 0 in CP932, 4
// for the parent and 40 for position, rotation and scale, which gives 268.
constexpr std::size_t kAtBone0KeyCount = 268;

// A refused write is recorded as a failure but does not stop the test, since a helper that returns
// a value cannot use ASSERT. The caller then goes on with whatever bytes holds.
std::vector<std::uint8_t> Write(const Model3& m) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(Model3_WriteZvpBytes(m, bytes));
    return bytes;
}

std::vector<std::uint8_t> NewModelFile() {
    return Write(*Model3_Alloc());
}

// Hands the status back unchecked, so that tests expecting a refusal can use it too. ReadNew is
// the variant for files that must be accepted.
ZvpStatus Read(Model3& m, const std::vector<std::uint8_t>& bytes) {
    return Model3_ReadZvpBytes(m, bytes.data(), bytes.size());
}

// The record starts as a new model, so a field that the file does not carry shows its new-model
// value afterwards. On a failed read the test goes on with the record as it is.
std::unique_ptr<Model3> ReadNew(const std::vector<std::uint8_t>& bytes) {
    auto m = Model3_Alloc();
    EXPECT_EQ(Read(*m, bytes), ZvpStatus::Ok);
    return m;
}

// The 18 group fields every version stores, as the new-model values spell them.
Bytes& DefaultGroupFields18(Bytes& b) {
    // 69 bytes in all: 25 on this line (a word, four floats, a word and a byte) and 44 on the next
    // (four floats and seven words).
    b.i32(0).f32(200).f32(200).f32(200).f32(255).i32(4).u8(0);
    b.f32(0).f32(0).f32(1).f32(1).i32(0).i32(4).i32(0).i32(0).i32(64).i32(64).i32(64);
    return b;
}

// A bone takes 96 bytes plus its name in CP932: 4 for the name length, 44 for parent and pose, 4
// for the key count and 44 for the one key. The rotation is stored with w last, so 0, 0, 0, 1 is
// no rotation.
Bytes& DefaultBone(Bytes& b, const std::string& name) {
    b.name(name).i32(0).vec3(0, 0, 0).f32(0).f32(0).f32(0).f32(1).vec3(1, 1, 1);
    b.i32(1).i32(0).vec3(0, 0, 0).f32(0).f32(0).f32(0).f32(1).vec3(1, 1, 1);  // one default key
    return b;
}

// The expected bytes are spelled out field by field instead of taken from the writer, so a change
// that alters reader and writer alike still fails here.
TEST(Zvp, NewModelIs427BytesLaidOutAsTheFormatSays) {
    Bytes e;
    e.raw("ZVP").i32(2008000);
    e.i32(0).i32(0).i32(0).i32(0);  // counts
    e.u16(0);                       // faces
    e.i16(1).i32(0);                // texture entry 0, unused
    e.i16(0).f32(1.0f);             // displacement
    e.i32(1).name("グループ 0");
    DefaultGroupFields18(e);
    e.u8(1).i16(0).u8(0).i16(1).u8(0).f32(1).u8(0).f32(1).u8(0).i16(0);
    e.u8(0).i16(0).f32(1).u8(0).i16(1).u8(0).f32(1);
    e.i32(1).i32(0).i32(0).f32(1.0f);  // shading
    e.i16(4);                          // subdivision
    // Motion count, then a word of 1 that leads the motion, then the key count of its track for
    // group 0. The motion's name and length follow the group tracks.
    e.i32(1).i32(1).i32(0).name("モーション名").i32(60);
    e.i32(2);
    DefaultBone(e, "親ボーン");
    DefaultBone(e, "ボーン_01");
    // The alpha test and the motion tails come after the bones, not beside the group and motion
    // they belong to. A 2006000 file ends after the bones and has neither.
    e.u8(0).i16(1);   // alpha test of group 0
    e.u8(1).i16(-1);  // loop and next of motion 0

    const std::vector<std::uint8_t> file = NewModelFile();
    // Checked before the comparison, so a slip in the expected bytes shows up as a wrong size and
    // not as a writer error.
    ASSERT_EQ(e.b.size(), 427u);
    EXPECT_EQ(file, e.b);

    // Names are CP932 in the file.
    const std::uint8_t group0[] = {10, 0, 0, 0, 0x83, 0x4F, 0x83, 0x8B, 0x81, 0x5B, 0x83, 0x76, 0x20, 0x30};
    // The length in front of a name counts CP932 bytes, not characters: four two-byte characters,
    // a space and a digit make 10.
    EXPECT_TRUE(std::equal(std::begin(group0), std::end(group0), file.begin() + kAtGroupNameLength));
    EXPECT_EQ(file[kAtGroupCount], 1);
    EXPECT_EQ(file[kAtMotionCount], 1);
    EXPECT_EQ(file[kAtBoneCount], 2);
    EXPECT_EQ(file[kAtBone0KeyCount], 1);
}

// Counts are compared with ASSERT before the loops that index by them, so a short array ends the
// comparison instead of being read past its end. ASSERT leaves only this helper, and the calling
// test goes on. Vectors are sampled by some of their components.
void ExpectSameStoredFields(const Model3& a, const Model3& b) {
    ASSERT_EQ(a.positionCount, b.positionCount);
    ASSERT_EQ(a.normalCount, b.normalCount);
    ASSERT_EQ(a.colourCount, b.colourCount);
    ASSERT_EQ(a.uvCount, b.uvCount);
    for (int i = 0; i < a.positionCount; ++i) {
        EXPECT_EQ(a.positions[i].x, b.positions[i].x);
        EXPECT_EQ(a.positions[i].y, b.positions[i].y);
        EXPECT_EQ(a.positions[i].z, b.positions[i].z);
        EXPECT_EQ(a.bindings[i].bone0, b.bindings[i].bone0);
        EXPECT_EQ(a.bindings[i].bone1, b.bindings[i].bone1);
        EXPECT_EQ(a.bindings[i].weight, b.bindings[i].weight);
        EXPECT_EQ(a.bindings[i].autoBind, b.bindings[i].autoBind);
    }
    for (int i = 0; i < a.normalCount; ++i) EXPECT_EQ(a.normals[i].z, b.normals[i].z);
    for (int i = 0; i < a.normalCount; ++i) EXPECT_EQ(a.normals[i].y, b.normals[i].y);
    for (int i = 0; i < a.colourCount; ++i) {
        EXPECT_EQ(a.colours[i].r, b.colours[i].r);
        EXPECT_EQ(a.colours[i].a, b.colours[i].a);
    }
    for (int i = 0; i < a.uvCount; ++i) {
        EXPECT_EQ(a.uvs[i].u, b.uvs[i].u);
        EXPECT_EQ(a.uvs[i].v, b.uvs[i].v);
    }
    ASSERT_EQ(a.faceCount, b.faceCount);
    for (int f = 0; f < a.faceCount; ++f) {
        ASSERT_EQ(a.faces[f].cornerCount, b.faces[f].cornerCount);
        EXPECT_EQ(a.faces[f].group, b.faces[f].group);
        for (int c = 0; c < a.faces[f].cornerCount; ++c) {
            const Model3Corner &x = a.faces[f].corners[c], &y = b.faces[f].corners[c];
            EXPECT_EQ(x.position, y.position);
            EXPECT_EQ(x.normal, y.normal);
            EXPECT_EQ(x.colour, y.colour);
            EXPECT_EQ(x.uv, y.uv);
        }
    }
    ASSERT_EQ(a.textureCount, b.textureCount);
    for (int i = 0; i < a.textureCount; ++i) {
        EXPECT_EQ(a.textures[i].used, b.textures[i].used);
        EXPECT_EQ(a.textures[i].fileName, b.textures[i].fileName);
    }
    EXPECT_EQ(a.displacementTexture, b.displacementTexture);
    EXPECT_EQ(a.displacementHeight, b.displacementHeight);
    ASSERT_EQ(a.groupCount, b.groupCount);
    for (int i = 0; i < a.groupCount; ++i) {
        const Model3Group &x = a.groups[i], &y = b.groups[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.texture, y.texture);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(x.colour[c], y.colour[c]);
        EXPECT_EQ(x.displayMode, y.displayMode);
        EXPECT_EQ(x.uvMapping, y.uvMapping);
        EXPECT_EQ(x.uvOffset[0], y.uvOffset[0]);
        EXPECT_EQ(x.uvOffset[1], y.uvOffset[1]);
        EXPECT_EQ(x.uvScale[0], y.uvScale[0]);
        EXPECT_EQ(x.uvScale[1], y.uvScale[1]);
        EXPECT_EQ(x.doubleSided, y.doubleSided);
        EXPECT_EQ(x.spare, y.spare);
        EXPECT_EQ(x.mirror, y.mirror);
        EXPECT_EQ(x.specular, y.specular);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(x.specularColour[c], y.specularColour[c]);
        EXPECT_EQ(x.textureOn, y.textureOn);
        EXPECT_EQ(x.carried1, y.carried1);
        EXPECT_EQ(x.carried2, y.carried2);
        EXPECT_EQ(x.carried3, y.carried3);
        EXPECT_EQ(x.bloom, y.bloom);
        EXPECT_EQ(x.carried4, y.carried4);
        EXPECT_EQ(x.carried5, y.carried5);
        EXPECT_EQ(x.carried6, y.carried6);
        EXPECT_EQ(x.normalMap, y.normalMap);
        EXPECT_EQ(x.normalMapTexture, y.normalMapTexture);
        EXPECT_EQ(x.carried7, y.carried7);
        EXPECT_EQ(x.carried8, y.carried8);
        EXPECT_EQ(x.carried9, y.carried9);
        EXPECT_EQ(x.carried10, y.carried10);
        EXPECT_EQ(x.carried11, y.carried11);
        EXPECT_EQ(x.carried12, y.carried12);
        EXPECT_EQ(x.carried13, y.carried13);
        EXPECT_EQ(x.alphaTest, y.alphaTest);
        EXPECT_EQ(x.alphaReference, y.alphaReference);
    }
    EXPECT_EQ(a.lighting, b.lighting);
    EXPECT_EQ(a.vertexColours, b.vertexColours);
    EXPECT_EQ(a.edge, b.edge);
    EXPECT_EQ(a.edgeWidth, b.edgeWidth);
    EXPECT_EQ(a.subdivisionCount, b.subdivisionCount);
    ASSERT_EQ(a.motions.size(), b.motions.size());
    for (std::size_t i = 0; i < a.motions.size(); ++i) {
        const Model3Motion &x = a.motions[i], &y = b.motions[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.frameCount, y.frameCount);
        EXPECT_EQ(x.loop, y.loop);
        EXPECT_EQ(x.next, y.next);
        // Only the tracks of groups in use are compared. A motion has track slots beyond
        // groupCount, as the capacity test shows by filling slot 255.
        for (int g = 0; g < a.groupCount; ++g) {
            ASSERT_EQ(x.groupTracks[g].keyCount, y.groupTracks[g].keyCount);
            for (int k = 0; k < x.groupTracks[g].keyCount; ++k) {
                const Model3GroupKey &p = x.groupTracks[g].keys[k], &q = y.groupTracks[g].keys[k];
                EXPECT_EQ(p.frame, q.frame);
                EXPECT_EQ(p.carried, q.carried);
                EXPECT_EQ(p.texture, q.texture);
                for (int w = 0; w < 4; ++w) EXPECT_EQ(p.carriedWords[w], q.carriedWords[w]);
            }
        }
    }
    ASSERT_EQ(a.boneCount, b.boneCount);
    for (int i = 0; i < a.boneCount; ++i) {
        const Model3Bone &x = a.bones[i], &y = b.bones[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.parent, y.parent);
        EXPECT_EQ(x.position.y, y.position.y);
        EXPECT_EQ(x.rotation.y, y.rotation.y);
        EXPECT_EQ(x.rotation.w, y.rotation.w);
        EXPECT_EQ(x.scale.y, y.scale.y);
        // A bone must hold one track for each motion, even where a track has no keys, because
        // tracks are indexed by motion number.
        ASSERT_EQ(y.tracks.size(), a.motions.size());
        for (std::size_t t = 0; t < a.motions.size(); ++t) {
            ASSERT_EQ(x.tracks[t].size(), y.tracks[t].size());
            for (std::size_t k = 0; k < x.tracks[t].size(); ++k) {
                const Model3BoneKey &p = x.tracks[t][k], &q = y.tracks[t][k];
                EXPECT_EQ(p.frame, q.frame);
                EXPECT_EQ(p.position.z, q.position.z);
                EXPECT_EQ(p.rotation.x, q.rotation.x);
                EXPECT_EQ(p.rotation.z, q.rotation.z);
                EXPECT_EQ(p.scale.x, q.scale.x);
            }
        }
    }
}

TEST(Zvp, WriteAndReadBackRestoresEveryStoredField) {
    auto rich = MakeRichModel();
    // The tint, the sounds and the texture folder have no place in the file. They are set to
    // values other than the defaults, so that finding the defaults after the read proves they were
    // not carried.
    rich->tint[2] = 17;
    rich->soundCount = 2;
    rich->soundNames[1] = "歩く.wav";
    rich->textures[1].folder = "Chara";
    const std::vector<std::uint8_t> file = Write(*rich);
    auto back = ReadNew(file);
    ExpectSameStoredFields(*rich, *back);
    EXPECT_EQ(back->version, 2008000);

    // What the file does not carry keeps the new-model values.
    EXPECT_EQ(back->textures[1].folder, "");
    EXPECT_EQ(back->textures[1].path, "");
    EXPECT_EQ(back->tint[2], 255.0f);
    EXPECT_EQ(back->soundCount, 1);
    EXPECT_EQ(back->vbType, 0);

    // A second save of what was read is the same file.
    EXPECT_EQ(Write(*back), file);
}

TEST(Zvp, JapaneseNamesTravelAsCp932AndComeBackAsUtf8) {
    auto m = Model3_Alloc();
    m->groups[0].name = "グループ 0";
    m->bones[1].name = "ボーン_01";
    m->soundNames[0] = "なし";
    const std::vector<std::uint8_t> file = Write(*m);
    // Put into a string so that find can look for a byte sequence anywhere in the file, without
    // relying on an offset.
    const std::string bytes(file.begin(), file.end());
    EXPECT_NE(bytes.find("\x90\x65\x83\x7B\x81\x5B\x83\x93"), std::string::npos);    // 親ボーン
    EXPECT_NE(bytes.find("\x83\x7B\x81\x5B\x83\x93\x5F\x30\x31"), std::string::npos);  // ボーン_01
    EXPECT_EQ(bytes.find("ボーン"), std::string::npos);                                  // no UTF-8

    // Bone 0 and the motion were not named by this test, so their names show that the new-model
    // names make the same trip.
    auto back = ReadNew(file);
    EXPECT_EQ(back->bones[0].name, "親ボーン");
    EXPECT_EQ(back->bones[1].name, "ボーン_01");
    EXPECT_EQ(back->groups[0].name, "グループ 0");
    EXPECT_EQ(back->motions[0].name, "モーション名");
}

TEST(Zvp, ANameLongerThanItsFieldIsCutAtACharacterBoundary) {
    auto m = Model3_Alloc();
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "あ";  // 400 bytes in CP932
    m->groups[0].name = "x" + longName;              // 401: the cut must not split a character
    auto back = ReadNew(Write(*m));
    // The record holds UTF-8, where あ takes 3 bytes, so 127 characters are 381 bytes to substr but
    // 254 in the file. With the x in front that fills the 255 bytes a name may have.
    EXPECT_EQ(back->groups[0].name, "x" + longName.substr(0, 127 * 3));  // 1 + 127 x 2 = 255 bytes
}

// 65000 does not fit a signed 16-bit number and would read back as -536.
TEST(Zvp, FaceCountOf65000IsStoredUnsigned) {
    auto m = Model3_Alloc();
    m->positionCount = 3;
    m->positions.resize(3);
    m->bindings.resize(3);
    m->faceCount = 65000;
    m->faces.resize(65000);
    for (int f = 0; f < 65000; ++f) {
        m->faces[f].cornerCount = 3;
        m->faces[f].corners[1].position = 1;
        // Stays within the three positions, since an index outside them would be reset to 0 on
        // reading. The last face gets 64999 % 3 = 1, which a reset could not produce.
        m->faces[f].corners[2].position = f % 3;
    }
    const std::vector<std::uint8_t> file = Write(*m);
    // The face count moves back by what the three positions add: 12 bytes each for the coordinates
    // and 7 each for the binding, so it lies at 23 + 36 + 21 = 80.
    const std::size_t at = kAtFaceCount + 3 * 12 + 3 * 7;
    // 65000 is 0xFDE8, stored low byte first.
    EXPECT_EQ(file[at], 0xE8);
    EXPECT_EQ(file[at + 1], 0xFD);
    auto back = ReadNew(file);
    EXPECT_EQ(back->faceCount, 65000);
    EXPECT_EQ(back->faces[64999].corners[2].position, 64999 % 3);
}

TEST(Zvp, AnUnusedTextureEntryTakesFourBytes) {
    auto m = Model3_Alloc();
    const std::size_t plain = Write(*m).size();
    m->textureCount = 3;
    m->textures[2].used = 1;
    m->textures[2].fileName = "a.bmp";
    const std::vector<std::uint8_t> file = Write(*m);
    // The plain file already holds entry 0, so only two entries are added. Entry 2 takes 4 for its
    // used word, 4 for the name length and 5 for "a.bmp", so the file grows by 17 bytes.
    EXPECT_EQ(file.size(), plain + 4 + (4 + 4 + 5));  // entry 1: used word only; entry 2: word and name
    auto back = ReadNew(file);
    EXPECT_EQ(back->textures[1].used, 0);
    EXPECT_EQ(back->textures[2].used, 1);
    EXPECT_EQ(back->textures[2].fileName, "a.bmp");
}

// A used word of 2 still brings the name along, but comes back as 1. If the name were stored only
// for a 1, it would be lost here.
TEST(Zvp, AUsedWordOtherThanOneStillTravelsWithItsName) {
    auto m = Model3_Alloc();
    m->textureCount = 2;
    m->textures[1].used = 2;
    m->textures[1].fileName = "a.bmp";
    auto back = ReadNew(Write(*m));
    EXPECT_EQ(back->textures[1].used, 1);
    EXPECT_EQ(back->textures[1].fileName, "a.bmp");
}

// The file holds no vbType; the read sets it from the displacement texture. A texture in the list
// gives 8 and asks for a rebuild, while index 0 means no map and leaves 0.
TEST(Zvp, ADisplacementMapSelectsTheDisplacedCopy) {
    auto m = Model3_Alloc();
    // Without the second entry, index 1 would lie outside the texture list and be reset to 0, and
    // the displaced copy would not be chosen.
    m->textureCount = 2;
    m->textures[1].used = 1;
    m->textures[1].fileName = "height.bmp";
    m->displacementTexture = 1;
    auto back = ReadNew(Write(*m));
    EXPECT_EQ(back->vbType, 8);
    EXPECT_EQ(back->rebuild, 1);

    m->displacementTexture = 0;
    auto plain = ReadNew(Write(*m));
    EXPECT_EQ(plain->vbType, 0);
}

// A name is kept as the file spells it, whatever it points at, and goes back unchanged; the
// load decides where to look (not the reader).
TEST(Zvp, TextureNamesAreKeptAndWrittenBackAsTheFileSpellsThem) {
    const char* names[] = {"tex\\木.bmp", "tex/Wood.BMP", "../x.bmp", "..\\tex\\wood.bmp", "a\\..\\..\\x.bmp",
                           "/etc/x.bmp", "\\x.bmp", "C:\\Users\\me\\wood.bmp"};
    for (const char* name : names) {
        std::vector<std::uint8_t> file = NewModelFile();
        // Turns the unused entry 0 into a used one. With the used word at 27 set to 1, the reader
        // expects a name at 31, so the length and name are inserted there and the rest of the file
        // moves back.
        PutI32(file, kAtTexture0Used, 1);
        Bytes n;
        n.name(name);
        file.insert(file.begin() + kAtTexture0Used + 4, n.b.begin(), n.b.end());
        auto m = ReadNew(file);
        EXPECT_EQ(m->textures[0].used, 1) << name;
        EXPECT_EQ(m->textures[0].fileName, name);
        EXPECT_EQ(Write(*m), file) << name;  // byte for byte
    }
}

// The layouts of the older versions, spelled out: three positions, one face, a used texture,
// one group, bones with keys.
std::vector<std::uint8_t> OlderFile(std::int32_t version) {
    // From 2006000 on, the vertex counts and the corner indices are 32-bit and the file has
    // displacement and subdivision fields. Older files use 16 bits for the former and lack the
    // latter.
    const bool wide = version >= 2006000;
    Bytes b;
    b.raw("ZVP").i32(version);
    // In order: positions, normals, colours and UVs. The data blocks below follow the same order.
    for (int n : {3, 1, 1, 1}) wide ? b.i32(n) : b.u16(static_cast<std::uint16_t>(n));
    b.vec3(0, 0, 0).vec3(1, 0, 0).vec3(0, 1, 0);
    b.vec3(0, 0, -1);
    b.f32(1).f32(2).f32(3).f32(4);
    b.f32(0.5f).f32(0.25f);
    // One binding for each position, 12 bytes each in these versions against 7 in the current one.
    // Of 0x0101 the bone index 1 is left, and the flag 5 becomes 1.
    b.u16(0x0101).u16(2).f32(0.75f).i32(5);  // bones keep their low byte; a non-zero flag is 1
    b.u16(0).u16(0).f32(1).i32(0);
    b.u16(0x0203).u16(0x0100).f32(0).i32(1);
    b.u16(1);
    // A narrow file has an extra word in front of the face. It belongs to the face data and not to
    // the count: the file without faces in OlderCountsAreUnsigned goes straight on to the texture
    // count.
    if (!wide) b.i32(12345);
    b.u8(3);
    // Each corner is four indices with the position first. The face's group follows after the last
    // corner.
    for (int p : {0, 1, 2}) wide ? b.i32(p).i32(0).i32(0).i32(0) : b.u16(p).u16(0).u16(0).u16(0);
    b.i32(0);
    b.i16(2).i32(0).i32(1).name("木.bmp");
    if (wide) b.i16(0).f32(3.0f);
    b.i32(1).name("幹");
    b.i32(1).f32(10).f32(20).f32(30).f32(40).i32(3).u8(1).f32(0).f32(0).f32(2).f32(2);
    b.i32(1).i32(4).i32(0).i32(1).i32(1).i32(2).i32(3);
    b.i32(0).i32(1).i32(1).f32(1.5f);
    if (wide) b.i16(2);
    // How many key tracks each bone writes below. A 2004002 file has no motion block and no bone
    // tracks, so the value is not used for it.
    int motions = 1;
    if (version == 2006000) {
        b.i32(1).i32(1);
        // One key of 24 bytes: a 4-byte frame, two 16-bit fields of which the second is the
        // texture, and four carried words.
        b.i32(1).i32(30).i16(0).i16(1).u32(0).u32(0).u32(0).u32(0);  // one group key
        b.name("揺れ").i32(90);
    } else if (version == 2005000) {
        motions = 2;
        // Before 2006000 a motion has no group tracks, so the name comes right after the leading
        // word.
        b.i32(2).i32(1).name("揺れ").i32(90).i32(1).name("止まる").i32(10);
    }
    if (version == 2004002) {
        // Three bones with 2, 0 and 5 keys. No names, poses or keys follow, and the file ends
        // here.
        b.i32(3).i32(2).i32(0).i32(5);  // key counts only
    } else {
        b.i32(2);
        for (const char* name : {"根", "枝"}) {
            b.name(name).i32(0).vec3(0, 1, 0).f32(0).f32(0).f32(0).f32(1).vec3(1, 1, 1);
            // A bone has one track for each motion, with its own key count. With two motions, the
            // second track must be read before the next bone's name is reached.
            for (int m = 0; m < motions; ++m) b.i32(1).i32(7).vec3(1, 2, 3).f32(0).f32(0).f32(0).f32(1).vec3(2, 2, 2);
        }
    }
    return b.b;
}

void ExpectOlderCommonPart(const Model3& m) {
    EXPECT_EQ(m.positionCount, 3);
    EXPECT_EQ(m.positions[1].x, 1.0f);
    EXPECT_EQ(m.colours[0].a, 4.0f);
    EXPECT_EQ(m.uvs[0].v, 0.25f);
    EXPECT_EQ(m.bindings[0].bone0, 1);
    EXPECT_EQ(m.bindings[0].bone1, 2);
    EXPECT_EQ(m.bindings[0].weight, 0.75f);
    EXPECT_EQ(m.bindings[0].autoBind, 1);
    EXPECT_EQ(m.bindings[1].autoBind, 0);
    // 0x0203 keeps its low byte 3. That is past the two or three bones these files have, yet it
    // stays: a binding is not held to boneCount, though 128 is reset to 0 elsewhere in these
    // tests.
    EXPECT_EQ(m.bindings[2].bone0, 3);
    EXPECT_EQ(m.bindings[2].bone1, 0);
    EXPECT_EQ(m.faceCount, 1);
    EXPECT_EQ(m.faces[0].cornerCount, 3);
    EXPECT_EQ(m.faces[0].corners[2].position, 2);
    EXPECT_EQ(m.textureCount, 2);
    EXPECT_EQ(m.textures[1].fileName, "木.bmp");
    EXPECT_EQ(m.groupCount, 1);
    EXPECT_EQ(m.groups[0].name, "幹");
    EXPECT_EQ(m.groups[0].texture, 1);
    EXPECT_EQ(m.groups[0].colour[3], 40.0f);
    EXPECT_EQ(m.groups[0].uvMapping, 1);
    EXPECT_EQ(m.groups[0].specularColour[2], 3);
    EXPECT_EQ(m.lighting, 0);
    EXPECT_EQ(m.edgeWidth, 1.5f);
    // Fields past the specular colour, the alpha test and the motion tails are not in these files.
    EXPECT_EQ(m.groups[0].textureOn, 1);
    EXPECT_EQ(m.groups[0].carried13, 1.0f);
    EXPECT_EQ(m.groups[0].alphaTest, 0);
    EXPECT_EQ(m.groups[0].alphaReference, 1);
    // These are the values a new motion has: it loops, and no motion follows it.
    for (const Model3Motion& motion : m.motions) {
        EXPECT_EQ(motion.loop, 1);
        EXPECT_EQ(motion.next, -1);
    }
}

TEST(Zvp, Version2006000LeavesAlphaTestAndMotionTailsAtTheirDefaults) {
    auto m = ReadNew(OlderFile(2006000));
    EXPECT_EQ(m->version, 2006000);
    ExpectOlderCommonPart(*m);
    EXPECT_EQ(m->displacementHeight, 3.0f);
    EXPECT_EQ(m->subdivisionCount, 2);
    ASSERT_EQ(m->motions.size(), 1u);
    EXPECT_EQ(m->motions[0].name, "揺れ");
    EXPECT_EQ(m->motions[0].frameCount, 90);
    EXPECT_EQ(m->motions[0].groupTracks[0].keyCount, 1);
    EXPECT_EQ(m->motions[0].groupTracks[0].keys[0].frame, 30);
    EXPECT_EQ(m->motions[0].groupTracks[0].keys[0].texture, 1);
    EXPECT_EQ(m->boneCount, 2);
    EXPECT_EQ(m->bones[1].name, "枝");
    EXPECT_EQ(m->bones[1].tracks[0][0].frame, 7);
    EXPECT_EQ(m->bones[1].tracks[0][0].scale.z, 2.0f);
}

TEST(Zvp, Version2005000HasNoGroupKeysDisplacementOrSubdivision) {
    auto m = ReadNew(OlderFile(2005000));
    EXPECT_EQ(m->version, 2005000);
    ExpectOlderCommonPart(*m);
    // The file has neither field, so the new-model values 1.0 and 4 remain, not the 3.0 and 2 that
    // the 2006000 file stores.
    EXPECT_EQ(m->displacementHeight, 1.0f);
    EXPECT_EQ(m->subdivisionCount, 4);
    ASSERT_EQ(m->motions.size(), 2u);
    EXPECT_EQ(m->motions[1].name, "止まる");
    EXPECT_EQ(m->motions[1].frameCount, 10);
    for (const Model3Motion& motion : m->motions) {
        for (const Model3GroupTrack& t : motion.groupTracks) EXPECT_EQ(t.keyCount, 0);
    }
    EXPECT_EQ(m->bones[0].name, "根");
    ASSERT_EQ(m->bones[0].tracks.size(), 2u);
    EXPECT_EQ(m->bones[0].tracks[1][0].position.y, 2.0f);
    // Bone 127 is far past the file's two bones, so the unused slots are given tracks for both
    // motions as well.
    EXPECT_EQ(m->bones[127].tracks.size(), 2u);  // every bone a track per motion
}

// The file gives only a key count for each bone, so motion and bone names come from the new model,
// and the keys are made with default values: no rotation and a scale of 1.
TEST(Zvp, Version2004002KeepsTheMotionAndGivesBonesOnlyDefaultKeys) {
    auto m = ReadNew(OlderFile(2004002));
    EXPECT_EQ(m->version, 2004002);
    ExpectOlderCommonPart(*m);
    ASSERT_EQ(m->motions.size(), 1u);
    EXPECT_EQ(m->motions[0].name, "モーション名");
    EXPECT_EQ(m->motions[0].frameCount, 60);
    EXPECT_EQ(m->boneCount, 3);
    EXPECT_EQ(m->bones[0].name, "親ボーン");
    EXPECT_EQ(m->bones[2].name, "ボーン_02");
    EXPECT_EQ(m->bones[0].tracks[0].size(), 2u);
    // A new model's bone 1 has one key, so an empty track shows that the file's count of 0
    // replaces it.
    EXPECT_EQ(m->bones[1].tracks[0].size(), 0u);
    ASSERT_EQ(m->bones[2].tracks[0].size(), 5u);
    EXPECT_EQ(m->bones[2].tracks[0][4].rotation.w, 1.0f);
    EXPECT_EQ(m->bones[2].tracks[0][4].scale.x, 1.0f);
}

TEST(Zvp, OlderCountsAreUnsigned) {
    // 40000 UVs in a 16-bit count: read as 40000, not as a negative count.
    Bytes b;
    // As a signed 16-bit number 40000 would be -25536. The order of the counts puts it in the UV
    // place.
    b.raw("ZVP").i32(2005000).u16(0).u16(0).u16(0).u16(40000);
    for (int i = 0; i < 40000; ++i) b.f32(float(i)).f32(0);
    b.u16(0).i16(1).i32(0).i32(0);          // no faces, texture entry 0, no groups
    b.i32(1).i32(0).i32(0).f32(1);          // shading
    b.i32(1).i32(1).name("").i32(60);       // one motion
    b.i32(0);                               // no bones
    auto m = ReadNew(b.b);
    EXPECT_EQ(m->uvCount, 40000);
    EXPECT_EQ(m->uvs[39999].u, 39999.0f);
    // An empty name in the file is taken as it is and replaces the new-model name.
    EXPECT_EQ(m->motions[0].name, "");
}

// A rich model first, so that "kept" means something; then the file that must be refused.
struct Refusal {
    const char* what;
    std::vector<std::uint8_t> file;
    ZvpStatus status;
    const char* why = "";  // part of the reason a refusal gives, where the case checks it
};

std::vector<Refusal> Refusals() {
    std::vector<Refusal> cases;
    // Breaks one thing in an otherwise good file, so that the status can be put down to that one
    // edit.
    auto patched = [](auto edit) {
        std::vector<std::uint8_t> f = NewModelFile();
        edit(f);
        return f;
    };
    // Only the 7 bytes of magic and version, with nothing behind them. The version must therefore
    // be judged before the counts are read, or these cases would end as Broken.
    auto header = [](const std::string& magic, std::int32_t version) {
        Bytes b;
        b.raw(magic).i32(version);
        return b.b;
    };
    cases.push_back({"empty file", {}, ZvpStatus::WrongMagic});
    cases.push_back({"two bytes", {'Z', 'V'}, ZvpStatus::WrongMagic});
    cases.push_back({"lower-case magic", patched([](auto& f) { f[0] = 'z', f[1] = 'v', f[2] = 'p'; }),
                     ZvpStatus::WrongMagic});
    cases.push_back({"another format", header("ZVO", 2008000), ZvpStatus::WrongMagic});
    // The magic is complete but only two of the four version bytes are there, so this is Broken
    // and not WrongMagic.
    cases.push_back({"header cut short", {'Z', 'V', 'P', 0x40, 0xA3}, ZvpStatus::Broken, "offset 3, version: the file ends"});
    cases.push_back({"2003000", header("ZVP", 2003000), ZvpStatus::TooOld});
    cases.push_back({"2004001", header("ZVP", 2004001), ZvpStatus::TooOld});
    cases.push_back({"negative version", header("ZVP", -1), ZvpStatus::TooOld});
    cases.push_back({"2008001", header("ZVP", 2008001), ZvpStatus::TooNew});
    // Between the oldest version read, 2004002, and the newest, 2008000, a number without a reader
    // of its own is refused as unknown and not taken for a neighbour.
    cases.push_back({"2004003", header("ZVP", 2004003), ZvpStatus::UnknownVersion});
    cases.push_back({"2007000", header("ZVP", 2007000), ZvpStatus::UnknownVersion, "offset 3, version: 2007000 has no reader"});
    cases.push_back({"positions past the maximum",
                     patched([](auto& f) { PutI32(f, kAtCounts, ZV.maxVertexCount + 1); }), ZvpStatus::Broken,
                     "offset 7, position count: 260001 is outside 0..260000"});
    // 1000 is within the maximum but needs 12000 bytes of positions. The reason names offset 23,
    // right behind the counts, so the size is checked before any vertex data is read.
    cases.push_back({"positions the file does not hold", patched([](auto& f) { PutI32(f, kAtCounts, 1000); }),
                     ZvpStatus::Broken, "offset 23, vertex data: the counts need"});
    cases.push_back({"negative normal count", patched([](auto& f) { PutI32(f, kAtCounts + 4, -1); }),
                     ZvpStatus::Broken});
    // -1 is stored as FF FF, which the unsigned face count takes as 65535.
    cases.push_back({"faces past the maximum", patched([](auto& f) { PutI16(f, kAtFaceCount, -1); }),
                     ZvpStatus::Broken});
    cases.push_back({"a face of five corners", patched([](auto& f) {
                         PutI16(f, kAtFaceCount, 1);
                         Bytes face;
                         face.u8(5);
                         // Four indices for each of the five corners and one word for the group.
                         // The face is there in full, so the corner count is what gets it refused,
                         // not missing data.
                         for (int i = 0; i < 5 * 4 + 1; ++i) face.i32(0);
                         f.insert(f.begin() + kAtFaceCount + 2, face.b.begin(), face.b.end());
                     }),
                     ZvpStatus::Broken});
    cases.push_back({"257 texture entries", patched([](auto& f) { PutI16(f, kAtTextureCount, 257); }),
                     ZvpStatus::Broken});
    cases.push_back({"negative texture count", patched([](auto& f) { PutI16(f, kAtTextureCount, -2); }),
                     ZvpStatus::Broken});
    cases.push_back({"257 groups", patched([](auto& f) { PutI32(f, kAtGroupCount, 257); }), ZvpStatus::Broken,
                     "offset 37, group count: 257 is outside 0..256"});
    cases.push_back({"a name of 256 bytes", patched([](auto& f) { PutI32(f, kAtGroupNameLength, 256); }),
                     ZvpStatus::Broken, "offset 41, group 0: 256 is outside 0..255"});
    cases.push_back({"a negative name length", patched([](auto& f) { PutI32(f, kAtGroupNameLength, -4); }),
                     ZvpStatus::Broken});
    cases.push_back({"no motions", patched([](auto& f) { PutI32(f, kAtMotionCount, 0); }), ZvpStatus::Broken});
    cases.push_back({"more motions than the reader takes",
                     patched([](auto& f) {
                         PutI32(f, kAtMotionCount, kModel3MaxMotions + 1);
                         // 16 bytes is the least a motion takes with one group: leading word, key
                         // count, name length and frame count. The padding makes sure that the
                         // motion limit is tested and not the end of the file.
                         f.resize(f.size() + 16 * (kModel3MaxMotions + 1));
                     }),
                     ZvpStatus::Broken});
    cases.push_back({"17 keys in a group track", patched([](auto& f) {
                         PutI32(f, kAtGroup0KeyCount, 17);
                         // Supplies all 17 keys of 24 bytes, so the refusal comes from the limit
                         // of 16 keys in a track.
                         f.insert(f.begin() + kAtGroup0KeyCount + 4, 17 * 24, 0);
                     }),
                     ZvpStatus::Broken});
    cases.push_back({"129 bones", patched([](auto& f) { PutI32(f, kAtBoneCount, 129); }), ZvpStatus::Broken});
    cases.push_back({"negative bone count", patched([](auto& f) { PutI32(f, kAtBoneCount, -1); }),
                     ZvpStatus::Broken});
    // The count says 3 where one key is stored. Three keys of 44 bytes from offset 272 would run
    // through bone 1 up to 404, where the bytes taken as its name length form a negative number.
    cases.push_back({"bone keys the file does not hold", patched([](auto& f) { PutI32(f, kAtBone0KeyCount, 3); }),
                     ZvpStatus::Broken});
    // The last three bytes are the loop and next of motion 0, starting at 424. Losing even one of
    // them makes the file Broken.
    cases.push_back({"motion tails cut off", patched([](auto& f) { f.resize(f.size() - 1); }), ZvpStatus::Broken,
                     "offset 424, motion 0 tail: the file ends"});
    return cases;
}

// A read takes effect completely or not at all. The target starts as a rich model, so a reader
// that filled it in while parsing would leave traces in the second write.
TEST(Zvp, RefusedFilesLeaveTheRecordAsItWas) {
    auto rich = MakeRichModel();
    const std::vector<std::uint8_t> before = Write(*rich);
    for (const Refusal& c : Refusals()) {
        auto target = ReadNew(before);
        // The id is not stored in the file, so comparing the written bytes could not show that it
        // was lost. It is checked on its own below.
        target->id = 9;
        std::string why;
        EXPECT_EQ(Model3_ReadZvpBytes(*target, c.file.data(), c.file.size(), &why), c.status) << c.what;
        // A reason is given only for Broken and UnknownVersion. For the other refusals the status
        // says it all, and why must stay empty.
        const bool reasoned = c.status == ZvpStatus::Broken || c.status == ZvpStatus::UnknownVersion;
        EXPECT_EQ(why.empty(), !reasoned) << c.what << ": " << why;
        // Cases without a text have an empty string here, which find reports at position 0, so
        // they pass.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(Write(*target), before) << c.what;
        EXPECT_EQ(target->positions.size(), 4u) << c.what;
        EXPECT_EQ(target->version, 2008000) << c.what;
        EXPECT_EQ(target->id, 9) << c.what;
    }
}

TEST(Zvp, ANameOf255BytesIsTakenAndOneOf256Refused) {
    for (std::int32_t length : {255, 256}) {
        std::vector<std::uint8_t> f = NewModelFile();
        PutI32(f, kAtGroupNameLength, length);
        // Takes out the 10 bytes of the old name and puts in as many letters as the new length
        // says. Both files are consistent, and only the limit of 255 tells them apart.
        f.erase(f.begin() + kAtGroupNameLength + 4, f.begin() + kAtGroupNameLength + 4 + 10);
        f.insert(f.begin() + kAtGroupNameLength + 4, static_cast<std::size_t>(length), 'a');
        auto m = Model3_Alloc();
        EXPECT_EQ(Read(*m, f), length == 255 ? ZvpStatus::Ok : ZvpStatus::Broken);
        EXPECT_EQ(m->groups[0].name, length == 255 ? std::string(255, 'a') : "グループ 0");
    }
}

// Fills the last slot of each table: group track 255, key 15 and bone 127. The counts are raised
// without a resize, since a new model already has these slots.
TEST(Zvp, TheRecordsFullCapacitiesRoundTrip) {
    auto m = Model3_Alloc();
    m->groupCount = 256;
    m->textureCount = 256;
    m->boneCount = 128;
    m->motions[0].groupTracks[255].keyCount = 16;
    m->motions[0].groupTracks[255].keys[15].frame = 59;
    m->bones[127].parent = 126;
    auto back = ReadNew(Write(*m));
    EXPECT_EQ(back->groupCount, 256);
    EXPECT_EQ(back->textureCount, 256);
    EXPECT_EQ(back->boneCount, 128);
    EXPECT_EQ(back->motions[0].groupTracks[255].keys[15].frame, 59);
    EXPECT_EQ(back->bones[127].parent, 126);
}

TEST(Zvp, EveryTruncationOfAFileIsRefused) {
    auto rich = MakeRichModel();
    const std::vector<std::uint8_t> file = Write(*rich);
    const std::vector<std::uint8_t> other = NewModelFile();
    auto target = ReadNew(other);
    // Starts behind the complete header. Under three bytes the status would be WrongMagic, as the
    // refusal cases show; from 7 on, each missing tail must give Broken.
    for (std::size_t n = 7; n < file.size(); ++n) {
        ASSERT_EQ(Model3_ReadZvpBytes(*target, file.data(), n), ZvpStatus::Broken) << n;
    }
    EXPECT_EQ(Write(*target), other);
    // Bytes after the last block are not read.
    std::vector<std::uint8_t> longer = file;
    longer.push_back(0xEE);
    EXPECT_EQ(Read(*target, longer), ZvpStatus::Ok);
}

// The bad indices are written without complaint, so it is the trip through the file that resets
// them. An index is wrong when it is negative or equal to the count or above it, and it becomes 0,
// which for the displacement means no map.
TEST(Zvp, IndicesThatAddressNothingAreReset) {
    auto m = MakeRichModel();
    m->faces[0].corners[0].position = 99;
    m->faces[0].corners[1].normal = -1;
    m->faces[0].corners[2].colour = 2;  // colour count 2
    m->faces[1].corners[3].uv = 3;      // UV count 3
    m->faces[1].group = 2;              // group count 2
    m->groups[0].texture = 3;           // texture count 3
    m->groups[1].normalMapTexture = -3;
    m->displacementTexture = 40;
    m->motions[0].groupTracks[0].keys[1].texture = 5;
    m->motions[0].next = 2;  // two motions
    m->motions[1].next = -7;
    m->bones[0].parent = 2;
    m->bones[1].parent = 128;
    m->bones[2].parent = -1;
    // 128 is the first number past the 128 bone slots, whose last index is 127.
    m->bindings[0].bone0 = 128;
    m->bindings[3].bone1 = 255;
    auto back = ReadNew(Write(*m));
    EXPECT_EQ(back->faces[0].corners[0].position, 0);
    EXPECT_EQ(back->faces[0].corners[1].normal, 0);
    EXPECT_EQ(back->faces[0].corners[2].colour, 0);
    EXPECT_EQ(back->faces[1].corners[3].uv, 0);
    EXPECT_EQ(back->faces[1].corners[2].position, 3);  // good ones stay
    EXPECT_EQ(back->faces[1].group, 0);
    EXPECT_EQ(back->groups[0].texture, 0);
    EXPECT_EQ(back->groups[1].texture, 2);
    EXPECT_EQ(back->groups[1].normalMapTexture, 0);
    EXPECT_EQ(back->displacementTexture, 0);
    EXPECT_EQ(back->vbType, 0);  // the map named nothing
    EXPECT_EQ(back->motions[0].groupTracks[0].keys[1].texture, 0);
    EXPECT_EQ(back->motions[0].groupTracks[0].keys[0].texture, 1);
    // A following motion that does not exist becomes -1, meaning none. Here 0 would be wrong, as
    // it names the first motion.
    EXPECT_EQ(back->motions[0].next, -1);
    EXPECT_EQ(back->motions[1].next, -1);
    EXPECT_EQ(back->bones[0].parent, 0);
    EXPECT_EQ(back->bones[1].parent, 0);
    EXPECT_EQ(back->bones[2].parent, 0);
    EXPECT_EQ(back->bindings[0].bone0, 0);
    EXPECT_EQ(back->bindings[0].bone1, 1);
    EXPECT_EQ(back->bindings[3].bone1, 0);
}

TEST(Zvp, EveryArrayExistsAfterARead) {
    auto empty = ReadNew(NewModelFile());
    for (std::size_t size : {empty->positions.size(), empty->normals.size(), empty->colours.size(), empty->uvs.size(),
                             empty->bindings.size(), empty->faces.size(), empty->skinnedPositions.size(),
                             empty->skinnedNormals.size()})
        EXPECT_EQ(size, 1u);
    EXPECT_EQ(empty->bindings[0].autoBind, 1);
    EXPECT_EQ(empty->faces[0].cornerCount, 0);

    // Fewer normals than positions: the normal list can still take one per position.
    auto few = ReadNew(OlderFile(2006000));
    EXPECT_EQ(few->normalCount, 1);
    // The file has three positions and one normal. The array is made long enough for one normal
    // per position, and the added ones are zero.
    EXPECT_GE(few->normals.size(), 3u);
    EXPECT_EQ(few->normals[2].x, 0.0f);
}

TEST(Zvp, APreallocatedRecordKeepsItsArrays) {
    // Must be set before Model3_Alloc, which makes the arrays at their maximum size when it is on.
    PreallocateFlag = 1;
    auto big = Model3_Alloc();
    EXPECT_EQ(Read(*big, Write(*MakeRichModel())), ZvpStatus::Ok);
    // After the read the array size no longer tells how much is in use: it stays at the maximum
    // while positionCount is 4. Code that walks the positions must go by the count.
    EXPECT_EQ(big->positions.size(), static_cast<std::size_t>(ZV.maxVertexCount));
    EXPECT_EQ(big->faces.size(), static_cast<std::size_t>(ZV.maxFaceCount));
    EXPECT_EQ(big->positionCount, 4);
    EXPECT_EQ(big->positions[3].z, 0.5f);
}

TEST(Zvp, ARecordThatBreaksItsLimitsIsNotWritten) {
    // Recognisable content that must still be there at the end: a refused write leaves the
    // caller's buffer as it was.
    std::vector<std::uint8_t> out{1, 2, 3};
    auto m = Model3_Alloc();
    m->faceCount = 2;  // no faces allocated
    EXPECT_FALSE(Model3_WriteZvpBytes(*m, out));
    m = Model3_Alloc();
    m->positionCount = 1;
    // Each position needs a binding of its own, so raising one array without the other breaks the
    // record.
    m->positions.resize(1);  // but no binding
    EXPECT_FALSE(Model3_WriteZvpBytes(*m, out));
    m = Model3_Alloc();
    m->groupCount = 257;
    EXPECT_FALSE(Model3_WriteZvpBytes(*m, out));
    m = Model3_Alloc();
    m->bones[1].tracks.clear();  // a bone without its motion's track
    EXPECT_FALSE(Model3_WriteZvpBytes(*m, out));
    m = Model3_Alloc();
    m->motions[0].groupTracks[0].keyCount = 17;
    EXPECT_FALSE(Model3_WriteZvpBytes(*m, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
}

class ZvpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder name, so tests that run at the same time do not
        // share a folder. Leftovers of an earlier run that was cut short are removed before the
        // folder is made.
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillon_zvp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

TEST_F(ZvpFiles, SaveAndReadBackByPath) {
    auto m = MakeRichModel();
    // As if the model had come from an older file. Saving writes the current version and also sets
    // it in the record, which is why Model3_Save changes the model it is given.
    m->version = 2006000;
    const std::string path = PathOf("木.ZVP");
    ASSERT_TRUE(Model3_Save(*m, path));
    EXPECT_EQ(m->version, 2008000);
    auto back = Model3_Alloc();
    EXPECT_EQ(Model3_ReadZvpFile(*back, PathOf("木.zvp")), ZvpStatus::Ok);  // the name resolves without case
    ExpectSameStoredFields(*m, *back);
}

TEST_F(ZvpFiles, AFailedSaveSaysSoAndKeepsTheOldFile) {
    const std::string path = PathOf("a.ZVP");
    auto m = Model3_Alloc();
    ASSERT_TRUE(Model3_Save(*m, path));
    std::vector<std::uint8_t> old;
    ASSERT_TRUE(plat::ReadWholeFile(path, old));

    auto broken = MakeRichModel();
    // Makes the writer refuse the record, so the save fails before there are bytes to store and
    // the file of the first save must stay whole.
    broken->faceCount = 3;  // one face more than it has
    EXPECT_FALSE(Model3_Save(*broken, path));
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(plat::ReadWholeFile(path, now));
    EXPECT_EQ(now, old);
    // The braces stand for a default directory_iterator, which is the end. A count of 1 means that
    // the folder holds the old file alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);  // no temporary left

    EXPECT_FALSE(Model3_Save(*m, PathOf("missing/a.ZVP")));
}

TEST_F(ZvpFiles, AFileThatCannotBeOpenedIsReportedWithTheSystemsReason) {
    auto m = Model3_Alloc();
    std::string why;
    EXPECT_EQ(Model3_ReadZvpFile(*m, PathOf("none.ZVP"), &why), ZvpStatus::CannotOpen);
    EXPECT_EQ(why, std::strerror(ENOENT));
    // The same string is passed again without being cleared. As it is compared whole, the new
    // reason must replace the old one and not be added to it.
    EXPECT_EQ(Model3_ReadZvpFile(*m, folder_.string(), &why), ZvpStatus::CannotOpen);
    EXPECT_EQ(why, std::strerror(EISDIR));
    EXPECT_EQ(m->fileName, "新規.ZVP");
}

TEST(Zvp, MessagesNameThePathAndSayWhereTheyGo) {
    // The %s in the path must come out unchanged, which shows that the path is put into the
    // message as plain text and not used as a format. A failed open, a broken file and an unknown
    // version share one text that does not go to a box; a wrong magic and a version out of range
    // do.
    struct Case {
        ZvpStatus status;
        const char* text;
        bool box;
    } cases[] = {
        {ZvpStatus::Ok, "", false},
        {ZvpStatus::CannotOpen, "a%s.ZVP を開くことができませんでした。", false},
        {ZvpStatus::Broken, "a%s.ZVP を開くことができませんでした。", false},
        {ZvpStatus::UnknownVersion, "a%s.ZVP を開くことができませんでした。", false},
        {ZvpStatus::WrongMagic, "a%s.ZVP は、ZVP形式ではありません。", true},
        {ZvpStatus::TooOld, "ZVP 2004 以上に対応しています。\n\na%s.ZVP", true},
        {ZvpStatus::TooNew,
         "ZVP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\na%s.ZVP",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Model3_ZvpMessage(c.status, "a%s.ZVP"), c.text);
        EXPECT_EQ(Model3_ZvpMessageIsBox(c.status), c.box);
    }
}

}  // namespace
