/*
 * Exercises reading and writing ZVM motion files in memory and on disk, comparing whole byte
 * streams as well as single fields. A model is turned into bytes, those bytes or a damaged copy
 * are read into another model, and writing that model again shows what the read changed. Because a
 * ZVM file carries no keys, loop flags or motion links, those are checked directly on the model. A
 * refused read must return its status and leave the model as it was.
 */
#include "runtime/import/zvm.h"

#include "model3_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A failed write is recorded without stopping the test, since the ASSERT macros return void and
// cannot be used in a function that returns a value.
std::vector<std::uint8_t> WriteZvm(const Model3& m) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(Motion3_WriteBytes(m, bytes));
    return bytes;
}

ZvmStatus ReadZvm(Model3& m, const std::vector<std::uint8_t>& bytes) {
    return Motion3_ReadBytes(m, bytes.data(), bytes.size());
}

TEST(Zvm, NewModelIs63Bytes) {
    // A name is a four-byte length and then its text, two bytes for each Japanese character here.
    // So 3 for the magic, 20 for five integers, 8 for two more, 4 + 12 for the motion name, 4
    // after it, 4 for the sound count and 4 + 4 for the sound name make 63.
    Bytes e;
    e.raw("ZVM").i32(2002040).i32(60).i32(0).i32(0).i32(0);
    e.i32(1).i32(1).name("モーション名").i32(60);
    e.i32(1).name("なし");
    ASSERT_EQ(e.b.size(), 63u);
    EXPECT_EQ(WriteZvm(*Model3_Alloc()), e.b);
}

// Three motions and two sounds, written from one model and read into another of two motions.
struct ZvmPair {
    std::unique_ptr<Model3> source = Model3_Alloc();
    std::unique_ptr<Model3> target = MakeRichModel();

    ZvmPair() {
        Model3_ResizeMotions(*source, 3);
        source->motions[0].name = "立つ";
        source->motions[0].frameCount = 5;
        source->motions[1].name = "x";
        source->motions[2].name = "跳ぶ";
        source->motions[2].frameCount = 45;
        // Distinct values, one of them negative, so that a lost sign or a swapped order shows up
        // when the streams are compared.
        source->reserved[0] = 7, source->reserved[1] = -8, source->reserved[2] = 9;
        source->soundCount = 2;
        // Sound 0 keeps the default name of a new model, which the test expects back after the
        // read.
        source->soundNames[1] = "se\\足音.wav";
    }
};

TEST(Zvm, ReadingRenamesMotionsAndReplacesTheSoundsButKeepsTheKeys) {
    ZvmPair p;
    ASSERT_EQ(ReadZvm(*p.target, WriteZvm(*p.source)), ZvmStatus::Ok);
    Model3& t = *p.target;
    ASSERT_EQ(t.motions.size(), 3u);
    EXPECT_EQ(t.motions[0].name, "立つ");
    EXPECT_EQ(t.motions[0].frameCount, 5);
    EXPECT_EQ(t.motions[1].name, "x");  // "走る" replaced whole by a shorter name
    EXPECT_EQ(t.motions[2].name, "跳ぶ");
    EXPECT_EQ(t.motions[2].frameCount, 45);
    // What the file does not carry stays with the motions that were there.
    EXPECT_EQ(t.motions[0].loop, 0);
    EXPECT_EQ(t.motions[0].next, 1);
    EXPECT_EQ(t.motions[0].groupTracks[0].keyCount, 2);
    EXPECT_EQ(t.bones[0].tracks[0].size(), 2u);
    // The new motion is a default one, and every bone has a track for it.
    EXPECT_EQ(t.motions[2].loop, 1);
    EXPECT_EQ(t.motions[2].next, -1);
    EXPECT_EQ(t.motions[2].groupTracks[0].keyCount, 0);
    for (const Model3Bone& b : t.bones) EXPECT_EQ(b.tracks.size(), 3u);
    EXPECT_EQ(t.reserved[1], -8);
    EXPECT_EQ(t.soundCount, 2);
    EXPECT_EQ(t.soundNames[0], "なし");
    EXPECT_EQ(t.soundNames[1], "se\\足音.wav");
    // Equal streams cover the carried fields not checked one by one, such as the other two
    // reserved values.
    EXPECT_EQ(WriteZvm(t), WriteZvm(*p.source));
}

TEST(Zvm, FewerMotionsEraseTheRestAndWhatPointedAtThem) {
    auto m = MakeRichModel();  // motion 0 goes on to motion 1
    // The current motion is set to the one about to be erased, so the read has to bring it back to
    // 0; likewise the link from motion 0 has to become -1.
    m->currentMotion = 1;
    ASSERT_EQ(ReadZvm(*m, WriteZvm(*Model3_Alloc())), ZvmStatus::Ok);
    ASSERT_EQ(m->motions.size(), 1u);
    EXPECT_EQ(m->motions[0].name, "モーション名");
    EXPECT_EQ(m->motions[0].next, -1);
    EXPECT_EQ(m->currentMotion, 0);
    for (const Model3Bone& b : m->bones) EXPECT_EQ(b.tracks.size(), 1u);
}

// The file with its sound list replaced by `count` names.
std::vector<std::uint8_t> WithSounds(std::vector<std::uint8_t> f, int count) {
    // Takes off 27 bytes: the count, 4 + 4 for the first name and 4 + 11 for the second. This fits
    // only a file that ends in exactly the sound list of ZvmPair.
    f.resize(f.size() - (4 + 8 + 15));  // the sound list: count, "なし", "se\\足音.wav"
    Bytes tail;
    tail.i32(count);
    for (int i = 0; i < count; ++i) tail.name("a.wav");
    f.insert(f.end(), tail.b.begin(), tail.b.end());
    return f;
}

// Sound names are kept as the file spells them, also those that point outside its folder; the
// load looks them up (motion3_load).
TEST(Zvm, SoundNamesGoBackAsTheFileSpellsThem) {
    // Built by hand, so the expected spelling does not depend on the writer.
    Bytes f;
    f.raw("ZVM").i32(2002040).i32(60).i32(0).i32(0).i32(0).i32(1).i32(1).name("a").i32(60);
    f.i32(4).name("なし").name("../a.wav").name("C:\\se\\B.WAV").name("/snd/c.wav");
    auto m = Model3_Alloc();
    ASSERT_EQ(ReadZvm(*m, f.b), ZvmStatus::Ok);
    EXPECT_EQ(m->soundNames[1], "../a.wav");
    EXPECT_EQ(m->soundNames[2], "C:\\se\\B.WAV");
    EXPECT_EQ(WriteZvm(*m), f.b);
}

TEST(Zvm, ASoundListOf100IsTaken) {
    auto m = Model3_Alloc();
    ASSERT_EQ(ReadZvm(*m, WithSounds(WriteZvm(*ZvmPair().source), 100)), ZvmStatus::Ok);
    EXPECT_EQ(m->soundCount, 100);
    EXPECT_EQ(m->soundNames[99], "a.wav");
}

TEST(Zvm, RefusedFilesLeaveTheModelAsItWas) {
    const std::vector<std::uint8_t> good = WriteZvm(*ZvmPair().source);
    // Each edit works on its own copy, so the damage of one case does not reach the next.
    auto patched = [&](auto edit) {
        std::vector<std::uint8_t> f = good;
        edit(f);
        return f;
    };
    // Only seven bytes long: the magic and version have to be judged before the rest is read, or
    // these cases would come out as Broken.
    auto header = [](const char* magic, std::int32_t version) {
        Bytes b;
        b.raw(magic).i32(version);
        return b.b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        ZvmStatus status;
        const char* why;  // part of the reason a broken file gives
    } cases[] = {
        {"empty", {}, ZvmStatus::WrongMagic, ""},
        {"lower-case magic", header("zvm", 2002040), ZvmStatus::WrongMagic, ""},
        {"2002039", header("ZVM", 2002039), ZvmStatus::TooOld, ""},
        {"2002041", header("ZVM", 2002041), ZvmStatus::TooNew, ""},
        {"no motions", patched([](auto& f) { f[23] = 0; }), ZvmStatus::Broken, "offset 23, motion count: 0 is outside"},
        {"a name of 256 bytes", patched([](auto& f) { f[31] = 0, f[32] = 1; }), ZvmStatus::Broken,
         "offset 27, motion 0: 256 is outside 0..255"},
        {"101 sounds", WithSounds(good, 101), ZvmStatus::Broken, "sound count: 101 is outside 0..100"},
        {"cut in the sound list", patched([](auto& f) { f.pop_back(); }), ZvmStatus::Broken,
         "sound 1 name: the file ends"},
    };
    for (const Case& c : cases) {
        auto m = MakeRichModel();
        const std::vector<std::uint8_t> before = WriteZvm(*m);
        std::string why;
        EXPECT_EQ(Motion3_ReadBytes(*m, c.file.data(), c.file.size(), &why), c.status) << c.what;
        // An empty expected text is found in any string, so the check after this one is what
        // proves that only Broken gives a reason.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.empty(), c.status != ZvmStatus::Broken) << c.what;
        EXPECT_EQ(WriteZvm(*m), before) << c.what;
        // The keys are not in the written bytes, so the comparison above could not notice their
        // loss.
        EXPECT_EQ(m->motions[0].groupTracks[0].keyCount, 2) << c.what;
    }
    auto m = MakeRichModel();
    const std::vector<std::uint8_t> before = WriteZvm(*m);
    // Cuts the good file at every length short of the whole. The same model takes all the
    // attempts, so one comparison after the loop covers them together.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ASSERT_NE(Motion3_ReadBytes(*m, good.data(), n), ZvmStatus::Ok) << n;
    }
    EXPECT_EQ(WriteZvm(*m), before);
}

TEST(Zvm, FilesAndMessages) {
    const auto folder = std::filesystem::temp_directory_path() / "quillon_zvm_test";
    // Clears what an interrupted run may have left, so the files expected to be missing really
    // are.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "walk.ZVM").string();
    ZvmPair p;
    ASSERT_TRUE(Motion3_Write(*p.source, path));
    // The name differs from the written one in case only, and must be found on file systems that
    // tell case apart too.
    EXPECT_EQ(Motion3_ReadFile(*p.target, (folder / "WALK.zvm").string()), ZvmStatus::Ok);
    EXPECT_EQ(p.target->motions[2].name, "跳ぶ");
    EXPECT_EQ(Motion3_ReadFile(*p.target, ""), ZvmStatus::NoName);
    EXPECT_EQ(Motion3_ReadFile(*p.target, (folder / "none.ZVM").string()), ZvmStatus::CannotOpen);
    // The parent folder was not created, so the file cannot be opened for writing.
    EXPECT_FALSE(Motion3_Write(*p.source, (folder / "missing" / "a.ZVM").string()));
    std::filesystem::remove_all(folder);

    // The path passed in does not appear in this message, unlike in the others.
    EXPECT_EQ(Motion3_Message(ZvmStatus::NoName, "a"), "ファイル名が指定されていません。");
    EXPECT_EQ(Motion3_Message(ZvmStatus::WrongMagic, "a.ZVM"), "a.ZVM は、ZVM形式ではありません。");
    EXPECT_EQ(Motion3_Message(ZvmStatus::TooOld, "a.ZVM"), "ZVM形式のバージョンが古いので\n読み込むことができません。\n\na.ZVM");
    EXPECT_EQ(Motion3_Message(ZvmStatus::TooNew, "a.ZVM"),
              "ZVM形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\na.ZVM");
    EXPECT_EQ(Motion3_Message(ZvmStatus::Broken, "a.ZVM"), "a.ZVM を開くことができませんでした。");
    EXPECT_TRUE(Motion3_MessageIsBox(ZvmStatus::TooNew));
    EXPECT_FALSE(Motion3_MessageIsBox(ZvmStatus::CannotOpen));
    EXPECT_FALSE(Motion3_MessageIsBox(ZvmStatus::Ok));

    // The writer keeps to the limits of the reader: a model with no motions or with 101 sounds is
    // refused, as such files are on reading.
    auto none = Model3_Alloc();
    none->motions.clear();
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(Motion3_WriteBytes(*none, out));
    none = Model3_Alloc();
    none->soundCount = 101;
    EXPECT_FALSE(Motion3_WriteBytes(*none, out));
}

}  // namespace
