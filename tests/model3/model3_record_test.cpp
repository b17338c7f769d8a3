/*
 * Pins down the values a model record holds after each call that creates, resets or resizes it.
 * Model3_Alloc builds a record, Model3_Init puts an existing one back to the new-model state while
 * keeping its arrays, and Model3_ResizeMotions changes the motion table together with the tracks
 * of all bones. The tests share the global PreallocateFlag, which Model3_Alloc reads and clears,
 * so a test that depends on it sets it before allocating.
 */
#include "runtime/model3/model3.h"

#include "runtime/core/lib_core.h"

#include <gtest/gtest.h>

namespace {

// Checks one or two components of each part, enough to tell an identity key (no offset, rotation w
// of 1, scale of 1) from a zeroed one.
void ExpectDefaultKey(const Model3BoneKey& k) {
    EXPECT_EQ(k.frame, 0);
    EXPECT_EQ(k.position.x, 0.0f);
    EXPECT_EQ(k.rotation.w, 1.0f);
    EXPECT_EQ(k.rotation.x, 0.0f);
    EXPECT_EQ(k.scale.y, 1.0f);
}

// Applied both to the motion of a new model and to motions added by Model3_ResizeMotions, so the
// two paths have to give the same defaults.
void ExpectDefaultMotion(const Model3Motion& m) {
    EXPECT_EQ(m.name, "モーション名");
    EXPECT_EQ(m.frameCount, 60);
    EXPECT_EQ(m.loop, 1);
    EXPECT_EQ(m.next, -1);
    for (const Model3GroupTrack& t : m.groupTracks) EXPECT_EQ(t.keyCount, 0);
}

TEST(Model3Record, NewModelHasTheNewModelValues) {
    // The flag is global, so it is cleared here; left at 1, the arrays below would be allocated
    // and the empty checks would fail.
    PreallocateFlag = 0;
    auto m = Model3_Alloc();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inUse, 1);
    EXPECT_EQ(m->loaded, 0);
    EXPECT_EQ(m->visible, 1);
    EXPECT_EQ(m->releaseRequested, 0);
    EXPECT_EQ(m->version, 2008000);
    EXPECT_EQ(m->fileName, "新規.ZVP");
    EXPECT_EQ(m->folder, "");

    // No geometry and, without preallocation, no arrays.
    EXPECT_EQ(m->positionCount + m->normalCount + m->colourCount + m->uvCount + m->faceCount, 0);
    EXPECT_TRUE(m->positions.empty() && m->faces.empty() && m->bindings.empty() && m->skinnedNormals.empty());

    // The table has its full 256 entries from the start while groupCount says how many are in use,
    // so entry 255 is already named although the count is 1.
    ASSERT_EQ(m->groups.size(), 256u);
    EXPECT_EQ(m->groupCount, 1);
    EXPECT_EQ(m->groups[0].name, "グループ 0");
    EXPECT_EQ(m->groups[255].name, "グループ 255");
    const Model3Group& g = m->groups[7];
    EXPECT_EQ(g.colour[0], 200.0f);
    EXPECT_EQ(g.colour[3], 255.0f);
    EXPECT_EQ(g.displayMode, 4);
    EXPECT_EQ(g.spare, 4);
    EXPECT_EQ(g.specularColour[2], 64);
    EXPECT_EQ(g.textureOn, 1);
    EXPECT_EQ(g.carried3, 1);
    EXPECT_EQ(g.carried13, 1.0f);
    EXPECT_EQ(g.alphaReference, 1);
    EXPECT_EQ(g.uvScale[1], 1.0f);

    ASSERT_EQ(m->textures.size(), 256u);
    EXPECT_EQ(m->textureCount, 1);
    EXPECT_EQ(m->textures[0].used, 0);
    EXPECT_EQ(m->textures[0].fileName, "");
    EXPECT_EQ(m->displacementTexture, 0);
    EXPECT_EQ(m->displacementHeight, 1.0f);

    EXPECT_EQ(m->boneCount, 2);
    EXPECT_EQ(m->bones[0].name, "親ボーン");
    EXPECT_EQ(m->bones[1].name, "ボーン_01");
    EXPECT_EQ(m->bones[127].name, "ボーン_127");
    // Walks the whole bone table, not just the two bones in use: each entry needs one track for
    // the single motion. The size assertions come first because the last line indexes into both
    // levels.
    for (const Model3Bone& b : m->bones) {
        EXPECT_EQ(b.parent, 0);
        EXPECT_EQ(b.rotation.w, 1.0f);
        ASSERT_EQ(b.tracks.size(), 1u);
        ASSERT_EQ(b.tracks[0].size(), 1u);
        ExpectDefaultKey(b.tracks[0][0]);
    }

    ASSERT_EQ(m->motions.size(), 1u);
    ExpectDefaultMotion(m->motions[0]);

    EXPECT_EQ(m->soundCount, 1);
    EXPECT_EQ(m->soundNames[0], "なし");
    for (float c : m->tint) EXPECT_EQ(c, 255.0f);
    EXPECT_EQ(m->vbType, 0);
    EXPECT_EQ(m->drawMode, 2);
    EXPECT_EQ(m->subdivisionCount, 4);
    EXPECT_EQ(m->lighting, 1);
    EXPECT_EQ(m->normalSkinning, 1);
    EXPECT_EQ(m->edgeWidth, 1.0f);
    EXPECT_EQ(m->shadowKind, 0);
    EXPECT_EQ(m->shadowHeight, -0.01f);
    EXPECT_EQ(m->shadowSize, 1.0f);
    EXPECT_EQ(m->shadowDirection.y, 1.0f);
    EXPECT_EQ(m->collisionRadius, 3.0f);
    // The OR is zero only if all three values are zero.
    EXPECT_EQ(m->reserved[0] | m->reserved[1] | m->reserved[2], 0);
}

TEST(Model3Record, PreallocationIsOneShot) {
    PreallocateFlag = 1;
    auto big = Model3_Alloc();
    // The allocation clears the flag itself, which is why the second model below gets no arrays
    // although the test never resets it.
    EXPECT_EQ(PreallocateFlag, 0);
    const std::size_t v = static_cast<std::size_t>(ZV.maxVertexCount);
    EXPECT_EQ(big->positions.size(), v);
    EXPECT_EQ(big->normals.size(), v);
    EXPECT_EQ(big->colours.size(), v);
    EXPECT_EQ(big->uvs.size(), v);
    EXPECT_EQ(big->skinnedPositions.size(), v);
    EXPECT_EQ(big->skinnedNormals.size(), v);
    ASSERT_EQ(big->bindings.size(), v);
    // The last entry shows that the binding defaults reach the end of the array.
    EXPECT_EQ(big->bindings[v - 1].autoBind, 1);
    EXPECT_EQ(big->bindings[v - 1].bone0, 0);
    EXPECT_EQ(big->faces.size(), static_cast<std::size_t>(ZV.maxFaceCount));
    EXPECT_EQ(big->positionCount, 0);

    auto small = Model3_Alloc();
    EXPECT_TRUE(small->positions.empty());
    EXPECT_TRUE(small->faces.empty());
    // Takes the owning pointer by reference and leaves it empty, so the caller cannot go on using
    // the freed record.
    Model3_Free(big);
    EXPECT_FALSE(big);
    std::unique_ptr<Model3> none;
    Model3_Free(none);  // null is ignored
}

TEST(Model3Record, InitOnAnExistingRecordKeepsArraysIdAndFolder) {
    auto m = Model3_Alloc();
    // Every field set here differs from its new-model value, so the checks after Model3_Init can
    // tell a reset field from a kept one.
    m->id = 5;
    m->folder = "3D/Chara";
    m->positions.resize(10);
    m->positionCount = 10;
    m->faces.resize(3);
    m->faceCount = 3;
    m->groupCount = 9;
    m->groups[3].name = "x";
    m->boneCount = 40;
    m->bones[4].tracks.assign(3, Model3BoneTrack(5));
    Model3_ResizeMotions(*m, 4);
    m->loaded = 1;
    m->reserved[1] = 77;

    Model3_Init(*m);
    EXPECT_EQ(m->id, 5);
    EXPECT_EQ(m->folder, "3D/Chara");
    // The array size is capacity and the count is what is in use: ten positions stay allocated
    // while positionCount drops to 0.
    EXPECT_EQ(m->positions.size(), 10u);
    EXPECT_EQ(m->faces.size(), 3u);
    EXPECT_EQ(m->positionCount, 0);
    EXPECT_EQ(m->faceCount, 0);
    EXPECT_EQ(m->loaded, 0);
    EXPECT_EQ(m->groupCount, 1);
    EXPECT_EQ(m->groups[3].name, "グループ 3");
    EXPECT_EQ(m->boneCount, 2);
    EXPECT_EQ(m->bones[4].tracks.size(), 1u);
    EXPECT_EQ(m->bones[4].tracks[0].size(), 1u);
    EXPECT_EQ(m->motions.size(), 1u);
    EXPECT_EQ(m->reserved[1], 77);  // only the motion-table file carries these
}

TEST(Model3Record, ResizeMotionsKeepsEveryBoneOnATrackPerMotion) {
    auto m = Model3_Alloc();
    m->motions[0].name = "歩く";
    m->motions[0].groupTracks[3].keyCount = 2;
    // Bone 127 lies far past the two bones in use; its four keys must survive both the growth and
    // the tracks added beside them.
    m->bones[127].tracks[0].resize(4);

    ASSERT_TRUE(Model3_ResizeMotions(*m, 3));
    ASSERT_EQ(m->motions.size(), 3u);
    EXPECT_EQ(m->motions[0].name, "歩く");
    EXPECT_EQ(m->motions[0].groupTracks[3].keyCount, 2);
    ExpectDefaultMotion(m->motions[1]);
    ExpectDefaultMotion(m->motions[2]);
    for (const Model3Bone& b : m->bones) {
        ASSERT_EQ(b.tracks.size(), 3u);
        // An added track has no keys at all, unlike the first track of a new model, which starts
        // with one default key.
        EXPECT_TRUE(b.tracks[1].empty());
        EXPECT_TRUE(b.tracks[2].empty());
    }
    EXPECT_EQ(m->bones[127].tracks[0].size(), 4u);

    ASSERT_TRUE(Model3_ResizeMotions(*m, 1));
    EXPECT_EQ(m->motions.size(), 1u);
    EXPECT_EQ(m->motions[0].name, "歩く");
    for (const Model3Bone& b : m->bones) EXPECT_EQ(b.tracks.size(), 1u);

    // A model keeps at least one motion: zero and negative counts are refused and the table stays
    // as it was.
    EXPECT_FALSE(Model3_ResizeMotions(*m, 0));
    EXPECT_FALSE(Model3_ResizeMotions(*m, -3));
    EXPECT_EQ(m->motions.size(), 1u);
}

TEST(Model3Record, ReadyMeansInUseAndLoaded) {
    EXPECT_FALSE(Model3_IsReady(nullptr));
    auto m = Model3_Alloc();
    EXPECT_FALSE(Model3_IsReady(m.get()));
    m->loaded = 1;
    EXPECT_TRUE(Model3_IsReady(m.get()));
    // loaded stays 1 here, so the result turns on inUse alone.
    m->inUse = 0;
    EXPECT_FALSE(Model3_IsReady(m.get()));
}

}  // namespace
