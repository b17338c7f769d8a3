// The model-ID fronts: the ZVM load with the model's sounds, the sound slots cleared with the ID,
// the bone-and-motion import through the loader, and the copy by ID.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "loader_fixture.h"
#include "model3_fixtures.h"
#include "runtime/import/motion3_load.h"
#include "runtime/import/zvm.h"
#include "runtime/core/loader.h"
#include "runtime/model3/model3_copy.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/sound/sound.h"
#include "tests/sound/support/wav_builder.h"

namespace {

// Runs the library with sound started on the Null backend, so model sounds can be loaded and
// inspected without an audio device. The tests write their files below dir_ and reach models by
// ID, as a program would.
class ModelFronts : public LibraryFixture {
protected:
    // The backend is chosen before Sound_Init so that the sound system starts on it.
    void SetUp() override {
        LibraryFixture::SetUp();
        Sound_SetOutput(plat::AudioBackend::Null);
        ASSERT_TRUE(Sound_Init());
    }
    // The backend choice is put back after the library has stopped, so that later tests do not
    // inherit Null.
    void TearDown() override {
        LibraryFixture::TearDown();
        Sound_SetOutput(plat::AudioBackend::Sdl);
    }
    // Each 16-bit sample takes two bytes, so dataSize tells which file was opened: 8 samples give
    // 16.
    void WriteWav(const std::string& name, int samples) {
        std::vector<int> pcm(static_cast<std::size_t>(samples), 100);
        WriteFile(name, wavtest::Wav({{"fmt ", wavtest::Fmt(1, 1, 22050, 16)}, {"data", wavtest::Pcm16(pcm)}}));
    }
    // Model3_Release only flags a model; its ID is free after the release pass. The pass is run
    // once the loader's queue is empty.
    void FreeReleased() {
        while (Lib_Loader()->QueueLength() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Model3_ProcessReleases();
    }
    // Tracks are indexed by motion number, so every entry of the bone table, in use or not, needs
    // as many tracks as there are motions.
    static void ExpectOneTrackPerMotion(const Model3& m) {
        for (int b = 0; b < kModel3MaxBones; ++b)
            ASSERT_EQ(m.bones[b].tracks.size(), m.motions.size()) << "bone " << b;
    }
};

TEST_F(ModelFronts, ZvmLoadFillsTheModelsSoundSlotsBelowTheFilesFolder) {
    std::filesystem::create_directories(dir_ / "m" / "se");
    WriteWav("m/se/hit.wav", 8);
    WriteWav("m/step.wav", 4);
    std::filesystem::create_directories(dir_ / "se");
    WriteWav("se/step.wav", 2);  // where "..\se\STEP.WAV" points: never opened
    auto source = Model3_Alloc();
    source->soundCount = 5;
    // Differs from the file on disk in both case and separator, and must still find se/hit.wav.
    source->soundNames[1] = "SE\\Hit.wav";
    source->soundNames[2] = "gone.wav";
    source->soundNames[3] = "..\\se\\STEP.WAV";  // climbs out: its last component, here
    source->soundNames[4] = "C:\\game\\step.wav";
    // Saved inside m, which makes m the folder its sound names are looked up in.
    ASSERT_TRUE(Motion3_Write(*source, Path("m/a.zvm")));

    const int id = Model3_Create();
    ASSERT_TRUE(Motion3_Load(id, Path("m/a.zvm")));
    EXPECT_EQ(Model3_Get(id)->soundCount, 5);
    EXPECT_EQ(Model3_Get(id)->soundNames[3], "..\\se\\STEP.WAV");  // kept as the file spells it
    EXPECT_EQ(Sound_ModelRecord(id, 0), nullptr);  // "none" is never loaded
    ASSERT_NE(Sound_ModelRecord(id, 1), nullptr);
    EXPECT_EQ(Sound_ModelRecord(id, 1)->dataSize, 16u);
    for (int slot : {3, 4}) {
        ASSERT_NE(Sound_ModelRecord(id, slot), nullptr);
        // Four samples of m/step.wav make 8 bytes; 4 bytes would mean that se/step.wav had been
        // opened. The drive path in slot 4 is cut to its last component in the same way as slot 3.
        EXPECT_EQ(Sound_ModelRecord(id, slot)->dataSize, 8u) << slot;
    }
    // A missing sound is only logged: the load above still returned true and the other slots were
    // filled.
    EXPECT_TRUE(LogHas("*** ERROR *** " + Path("m/gone.wav") + " Loadできませんでした。 (" + std::strerror(ENOENT) + ")"));

    // A refused file keeps the model and its sounds; a missing model is false.
    Bytes old;
    // Just a tag and a version number, enough for the load to refuse the file as too old.
    old.raw("ZVM").i32(2002039);
    WriteFile("old.zvm", old.b);
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "ZVM形式のバージョンが古いので");
    EXPECT_FALSE(Motion3_Load(id, Path("old.zvm")));
    EXPECT_EQ(Model3_Get(id)->soundCount, 5);
    EXPECT_NE(Sound_ModelRecord(id, 1), nullptr);
    EXPECT_FALSE(Motion3_Load(id + 1, Path("m/a.zvm")));
    EXPECT_FALSE(Motion3_WriteById(id + 1, Path("b.zvm")));
    EXPECT_TRUE(Motion3_WriteById(id, Path("b.zvm")));

    // The ID freed and taken again: the previous model's sounds are gone.
    Model3_Release(id);
    FreeReleased();
    EXPECT_EQ(Sound_ModelRecord(id, 1), nullptr);
    // Loaded while no model holds the ID, so the slot can only be emptied by Model3_Create taking
    // the ID again.
    ASSERT_TRUE(Sound_LoadModelSound(id, 1, Path("m/se/hit.wav")));
    EXPECT_EQ(Model3_Create(), id);
    EXPECT_EQ(Sound_ModelRecord(id, 1), nullptr);
}

// A target with one motion and two bones; the source (saved and loaded) has two motions and three.
TEST_F(ModelFronts, ImportGivesTheSourcesBonesMotionsAndNearestBindings) {
    auto source = MakeRichModel();
    source->bones[2].tracks[1] = {Model3BoneKey{}, Model3BoneKey{}, Model3BoneKey{}};
    // Frame 19 on the third key marks this track, so the checks after the import can recognise it
    // on the target.
    source->bones[2].tracks[1][2].frame = 19;
    for (Model3Binding& b : source->bindings) b.autoBind = 0;  // kept as saved by the load
    ASSERT_TRUE(Model3_Save(*source, Path("src.zvp")));

    const int id = Model3_Create();
    Model3& t = *Model3_Get(id);
    t.positionCount = 3;
    // Vertex 0 sits on source vertex 3, vertex 1 halfway between 0 and 1 (the lower wins),
    // vertex 2 far from everything (it takes vertex 1's source).
    t.positions = {{1, 1, 0.5f}, {0.5f, 0, 0}, {500000, 0, 0}};
    // Bone 9 and an open autoBind match nothing expected below, so a binding the import skipped
    // would show.
    t.bindings = {{9, 9, 0.0f, 1}, {9, 9, 0.0f, 1}, {9, 9, 0.0f, 1}};
    t.faceCount = 0;
    t.loaded = 1;
    ASSERT_EQ(t.motions.size(), 1u);

    Model3_ImportBonesAndMotions(id, "src.zvp");
    EXPECT_EQ(t.positionCount, 3);
    EXPECT_EQ(t.positions[2].x, 500000.0f);
    ASSERT_EQ(t.motions.size(), 2u);
    EXPECT_EQ(t.motions[0].name, "歩く");
    EXPECT_EQ(t.motions[0].next, 1);
    EXPECT_EQ(t.motions[0].groupTracks[0].keyCount, 2);
    EXPECT_EQ(t.boneCount, 3);
    EXPECT_EQ(t.bones[2].name, "手");
    EXPECT_EQ(t.bones[1].parent, 0);
    ASSERT_EQ(t.bones[2].tracks[1].size(), 3u);
    EXPECT_EQ(t.bones[2].tracks[1][2].frame, 19);
    ExpectOneTrackPerMotion(t);
    // Vertex 0 coincides with source vertex 3. Vertex 1 is 0.5 away from both source 0 and source
    // 1, and the tie goes to 0. Vertex 2 finds nothing in reach and repeats the choice of vertex
    // 1, so 0 again.
    const Model3Binding expect[] = {source->bindings[3], source->bindings[0], source->bindings[0]};
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(t.bindings[v].bone0, expect[v].bone0);
        EXPECT_EQ(t.bindings[v].bone1, expect[v].bone1);
        EXPECT_EQ(t.bindings[v].weight, expect[v].weight);
        EXPECT_EQ(t.bindings[v].autoBind, 0);
    }
    // The temporary model is flagged and freed by the release pass.
    EXPECT_EQ(Model3_Count(), 2);
    FreeReleased();
    // The target holds ID 0, so the temporary model had taken ID 1.
    EXPECT_EQ(Model3_Get(1), nullptr);
}

TEST_F(ModelFronts, ImportKeepsAFirstVertexWithNoSourceNearAndAFailedLoadChangesNothing) {
    auto source = MakeRichModel();
    // Moves the whole source out of reach of the target. The first vertex then has no earlier
    // match to repeat, unlike the last vertex of the previous test.
    for (Vec3& p : source->positions) p.x += 200000.0f;
    ASSERT_TRUE(Model3_Save(*source, Path("far.zvp")));
    const int id = Model3_Create();
    Model3& t = *Model3_Get(id);
    t.positionCount = 2;
    t.positions = {{0, 0, 0}, {1, 0, 0}};
    t.bindings = {{1, 0, 0.5f, 1}, {1, 0, 0.5f, 1}};
    Model3_ImportBonesAndMotions(id, "far.zvp");
    for (const Model3Binding& b : t.bindings) {
        EXPECT_EQ(b.bone0, 1);
        EXPECT_EQ(b.autoBind, 1);
    }
    // Bones and motions are taken over even though no vertex found a source, leaving only the
    // bindings as they were.
    EXPECT_EQ(t.motions.size(), 2u);
    ExpectOneTrackPerMotion(t);

    const int before = t.boneCount;
    Model3_ImportBonesAndMotions(id, "missing.zvp");
    EXPECT_EQ(t.boneCount, before);
    EXPECT_EQ(t.motions.size(), 2u);
    Model3_ImportBonesAndMotions(id + 7, "far.zvp");  // no target: nothing is even loaded
    FreeReleased();
    EXPECT_EQ(Model3_Get(id)->boneCount, before);
}

TEST_F(ModelFronts, CopyByIdChecksItsIdsAndGivesTheCopyItsOwnId) {
    auto rich = MakeRichModel();
    const int a = Model3_Create();
    const int b = Model3_Create();
    const int freed = Model3_Create();
    Model3_CopyRecord(*rich, *Model3_Get(a), true);
    // Leaves an ID that was handed out once but has no record now, which the cases below use both
    // as source and as target.
    Model3_Release(freed);
    FreeReleased();
    ASSERT_EQ(Model3_Get(freed), nullptr);

    struct Case {
        int from, to;
        bool ok;
    };
    // IDs 0 to 2 have been handed out, so 3 is refused as a target, as are -1 and 256. The freed
    // ID is refused as a source because it has nothing to copy, but accepted as a target, where
    // the copy gets a new record. The cases run in order on the same models, the refusals first.
    const Case cases[] = {{-1, b, false}, {a, -1, false}, {a, 256, false}, {a, 3, false},
                          {freed, b, false}, {a, b, true}, {a, freed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(Model3_CopyById(c.from, c.to), c.ok);
    }
    EXPECT_EQ(Model3_Count(), 3);
    for (int id : {b, freed}) {
        const Model3& m = *Model3_Get(id);
        // The copy takes over the contents but not the ID, which must go on matching the record's
        // place in the table.
        EXPECT_EQ(m.id, id);
        EXPECT_EQ(m.positionCount, 4);
        EXPECT_GE(m.positions.size(), 5u);  // b held no arrays: they were made to fit
        EXPECT_EQ(m.positions[3].z, 0.5f);
        EXPECT_EQ(m.rebuild, 1);
        ExpectOneTrackPerMotion(m);
    }
}

// Slots 0 to 99 are valid. Both 100, one past the end, and -1 fall back to 0, while 99 is the
// highest value that stays.
TEST(Model3KeySounds, OnlyTheHundredSlotsAreKept) {
    auto m = Model3_Alloc();
    m->keySounds[0] = 100;
    m->keySounds[1] = 99;
    m->keySounds[2] = -1;
    Model3_Sanitize(*m);
    EXPECT_EQ(m->keySounds[0], 0);
    EXPECT_EQ(m->keySounds[1], 99);
    EXPECT_EQ(m->keySounds[2], 0);
}

}  // namespace
