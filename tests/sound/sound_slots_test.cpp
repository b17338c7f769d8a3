// The sound slots, the play slots and the start-up, on the null output in a headless host with the
// log window open, so every load error can be read back from the "Log" list box.
#include "runtime/sound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/lib_init.h"
#include "runtime/core/log.h"
#include "tests/sound/support/wav_builder.h"
#include "log_lines.h"

namespace fs = std::filesystem;

namespace {

using wavtest::Bytes;
using wavtest::Chunk;
using wavtest::Fmt;
using wavtest::Pcm16;
using wavtest::Wav;

int CountLine(const std::string& line) {
    std::vector<std::string> lines = Test_LogLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The load-error line, with the reason in brackets after it.
std::string LoadError(const std::string& name, const std::string& reason) {
    return "*** ERROR *** " + name + " Loadできませんでした。 (" + reason + ")";
}

Bytes Mono16Wav(const std::vector<int>& samples, int rate = 44100) {
    return Wav({{"fmt ", Fmt(1, 1, rate, 16)}, {"data", Pcm16(samples)}});
}

// A folder of its own as the current folder, the log window, fresh globals and the null output.
class SoundSlots : public testing::Test {
protected:
    void SetUp() override {
        start_ = plat::CurrentFolder();
        root_ = fs::temp_directory_path() /
                ("quillon_sound_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        plat::SetCurrentFolder(root_.string());
        Log_ResetForTests();
        Log_CreateWindow();
        Lib_StartGlobals();
        Sound_SetOutput(plat::AudioBackend::Null);
        ASSERT_TRUE(Sound_Init());
    }
    void TearDown() override {
        Lib_StopGlobals();
        Sound_SetOutput(plat::AudioBackend::Sdl);
        Log_ResetForTests();
        plat::SetCurrentFolder(start_);
        fs::remove_all(root_);
    }

    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(root_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    plat::AudioDevice& Device() { return *Sound_GetManager()->device; }
    plat::AudioBuffer PlaySlot(int i) { return Sound_GetManager()->playSlots[i]; }

    std::vector<std::int16_t> Render(int frames) {
        std::vector<std::int16_t> out(std::size_t(frames) * 2, 12345);
        EXPECT_TRUE(Device().Render(out.data(), frames));
        return out;
    }

    plat::HeadlessHost host;
    std::string start_;
    fs::path root_;
};

TEST_F(SoundSlots, OneShotsTakeTurnsAndTheLoopKeepsSlotZero) {
    Write("a.wav", Mono16Wav(std::vector<int>(4000, 1000)));
    ASSERT_TRUE(Sound_Load(0, "a.wav"));
    ASSERT_EQ(Sound_GlobalFlag(0), 1);
    const WaveRecord& record = *Sound_GlobalRecord(0);

    // The counter starts at 1, so the first one-shot lands in play slot 2.
    const int expected[] = {2, 3, 4, 5, 6, 7, 1, 2};
    for (int i = 0; i < 8; ++i) {
        plat::AudioBuffer before = PlaySlot(expected[i]);
        ASSERT_TRUE(Sound_Play(0)) << "play " << i;
        plat::AudioBuffer now = PlaySlot(expected[i]);
        EXPECT_NE(now.id, 0u) << "play " << i;
        EXPECT_NE(now.id, before.id) << "play " << i << " made a fresh buffer";
        EXPECT_TRUE(Device().IsPlaying(now));
        // The buffer it replaced is released, not left playing.
        if (before.id != 0) {
            EXPECT_FALSE(Device().IsValid(before));
        }
    }
    EXPECT_EQ(PlaySlot(0).id, 0u);

    // A looping play goes to slot 0 and replaces the previous loop; the one-shots play on.
    ASSERT_TRUE(Sound_PlayWave(record, 0, 0, true));
    plat::AudioBuffer firstLoop = PlaySlot(0);
    ASSERT_TRUE(Sound_PlayWave(record, 0, 0, true));
    EXPECT_FALSE(Device().IsValid(firstLoop));
    EXPECT_TRUE(Device().IsPlaying(PlaySlot(0)));
    for (int i = 1; i < kSoundPlaySlotCount; ++i) EXPECT_TRUE(Device().IsPlaying(PlaySlot(i))) << i;
    // The loop did not move the one-shot counter: the next one-shot is slot 3.
    plat::AudioBuffer three = PlaySlot(3);
    ASSERT_TRUE(Sound_Play(0));
    EXPECT_NE(PlaySlot(3).id, three.id);
}

TEST_F(SoundSlots, SlotBoundsAndTheModelIdBound) {
    Write("a.wav", Mono16Wav({1, 2, 3, 4}));
    EXPECT_FALSE(Sound_Load(-1, "a.wav"));
    EXPECT_FALSE(Sound_Load(100, "a.wav"));
    EXPECT_FALSE(Sound_Play(100));
    EXPECT_FALSE(Sound_Play(-1));
    EXPECT_FALSE(Sound_LoadModelSound(0, 100, "a.wav"));
    EXPECT_FALSE(Sound_LoadModelSound(0, -1, "a.wav"));
    EXPECT_FALSE(Sound_LoadModelSound(-1, 1, "a.wav"));

    // The last ID with entries loads into its own entry; the first ID past the table is refused
    // with a log line and touches no entry.
    ASSERT_TRUE(Sound_LoadModelSound(255, 99, "a.wav"));
    ASSERT_NE(Sound_ModelRecord(255, 99), nullptr);
    EXPECT_EQ(Sound_ModelRecord(255, 99)->dataSize, 8u);
    EXPECT_EQ(Sound_ModelFlag(255, 99), 0);
    for (int id : {256, 257, 1000}) {
        EXPECT_FALSE(Sound_LoadModelSound(id, 0, "a.wav")) << id;
        EXPECT_EQ(CountLine(LoadError("a.wav", "モデルID " + std::to_string(id) + " にサウンドの枠がありません")),
                  1)
            << id;
    }
    EXPECT_EQ(Sound_ModelRecord(256, 0), nullptr);
    EXPECT_EQ(Sound_GlobalRecord(0), nullptr);
}

TEST_F(SoundSlots, ReloadingReplacesTheRecord) {
    Write("low.wav", Mono16Wav({100, 100}));
    Write("high.wav", Mono16Wav({900, 900, 900}));
    ASSERT_TRUE(Sound_Load(5, "low.wav"));
    ASSERT_EQ(Sound_GlobalRecord(5)->dataSize, 4u);
    ASSERT_TRUE(Sound_Load(5, "high.wav"));
    ASSERT_EQ(Sound_GlobalRecord(5)->dataSize, 6u);
    EXPECT_EQ(Sound_GlobalRecord(5)->samples, Pcm16({900, 900, 900}));
    EXPECT_EQ(Sound_GlobalFlag(5), 1);
    // A reload from a missing file leaves the slot with an empty record: unplayable.
    ASSERT_TRUE(Sound_Load(5, "gone.wav"));
    EXPECT_EQ(Sound_GlobalFlag(5), 0);
    EXPECT_TRUE(Sound_GlobalRecord(5)->samples.empty());
    EXPECT_FALSE(Sound_Play(5));
    EXPECT_EQ(CountLine(LoadError("gone.wav", std::strerror(ENOENT))), 1);

    ASSERT_TRUE(Sound_LoadModelSound(3, 1, "low.wav"));
    ASSERT_TRUE(Sound_LoadModelSound(3, 1, "high.wav"));
    EXPECT_EQ(Sound_ModelRecord(3, 1)->dataSize, 6u);
    // (The records replaced here are freed; LeakSanitizer would report them otherwise.)
}

TEST_F(SoundSlots, ClearingAModelForgetsOnlyItsEntries) {
    Write("a.wav", Mono16Wav({1, 2, 3, 4}));
    for (int slot : {1, 2, 99}) ASSERT_TRUE(Sound_LoadModelSound(7, slot, "a.wav"));
    ASSERT_TRUE(Sound_LoadModelSound(6, 99, "a.wav"));
    ASSERT_TRUE(Sound_LoadModelSound(8, 0, "a.wav"));
    ASSERT_TRUE(Sound_Load(1, "a.wav"));

    Sound_ClearModelSounds(7);
    for (int slot = 0; slot < kSoundSlotCount; ++slot) EXPECT_EQ(Sound_ModelRecord(7, slot), nullptr);
    // The neighbours on either side of the model's 100 entries stay.
    EXPECT_NE(Sound_ModelRecord(6, 99), nullptr);
    EXPECT_NE(Sound_ModelRecord(8, 0), nullptr);
    EXPECT_NE(Sound_GlobalRecord(1), nullptr);
    // IDs without entries are ignored.
    Sound_ClearModelSounds(-1);
    Sound_ClearModelSounds(256);
    EXPECT_NE(Sound_ModelRecord(6, 99), nullptr);
}

struct RefusalCase {
    const char* name;
    Bytes image;
    const char* reason;
};

// A file that opens but is refused leaves the slot as it was; one that does not open empties it.
TEST_F(SoundSlots, ARefusedFileKeepsTheSlotAMissingOneEmptiesIt) {
    Bytes riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'};
    Bytes fmt14 = Fmt(1, 1, 8000, 8);
    fmt14.resize(14);
    Bytes pastEnd = Wav({{"fmt ", Fmt(1, 1, 8000, 8)}, {"LIST", {1, 2}, 400}});
    const RefusalCase cases[] = {
        {"short.wav", riffOnly, Wave_RefusalText(WaveRefusal::TooShort)},
        {"notwave.wav", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
         Wave_RefusalText(WaveRefusal::NotRiffWave)},
        {"pastend.wav", pastEnd, Wave_RefusalText(WaveRefusal::ChunkPastEnd)},
        {"fmt14.wav", Wav({{"fmt ", fmt14}, {"data", {1, 2}}}),
         Wave_RefusalText(WaveRefusal::FormatTooShort)},
        {"adpcm.wav", Wav({{"fmt ", Fmt(2, 1, 8000, 4)}, {"data", {1, 2}}}),
         Wave_RefusalText(WaveRefusal::NotPcm)},
        {"float.wav", Wav({{"fmt ", Fmt(3, 1, 8000, 32)}, {"data", {1, 2, 3, 4}}}),
         Wave_RefusalText(WaveRefusal::NotPcm)},
        {"ext-float.wav", Wav({{"fmt ", wavtest::FmtExtensible(1, 8000, 32, 3)}, {"data", {1, 2, 3, 4}}}),
         Wave_RefusalText(WaveRefusal::NotPcm)},
        {"nodata.wav", Wav({{"fmt ", Fmt(1, 1, 8000, 8)}}), Wave_RefusalText(WaveRefusal::NoData)},
        {"missing.wav", {}, nullptr},  // never written
        {"folder.wav", {}, nullptr},   // a folder of that name
    };
    fs::create_directories(root_ / "folder.wav");
    int slot = 0;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason) Write(c.name, c.image);
        // A good sound first, so what the refusal does to the slot shows.
        Write("good.wav", Mono16Wav({5, 5}));
        ASSERT_TRUE(Sound_Load(slot, "good.wav"));
        ASSERT_EQ(Sound_GlobalFlag(slot), 1);
        const WaveRecord* good = Sound_GlobalRecord(slot);
        ASSERT_TRUE(Sound_Load(slot, c.name));
        const bool opened = c.reason != nullptr;
        EXPECT_EQ(Sound_GlobalFlag(slot), opened ? 1 : 0);
        EXPECT_EQ(Sound_Play(slot), opened);
        if (opened) {
            EXPECT_EQ(Sound_GlobalRecord(slot), good);
        }
        const std::string reason = c.reason                                ? c.reason
                                   : std::string(c.name) == "missing.wav" ? std::strerror(ENOENT)
                                                                          : std::strerror(EISDIR);
        EXPECT_EQ(CountLine(LoadError(c.name, reason)), 1);
        // So does a model's entry: a missing file leaves a record without samples.
        ASSERT_TRUE(Sound_LoadModelSound(1, slot, "good.wav"));
        ASSERT_TRUE(Sound_LoadModelSound(1, slot, c.name));
        ASSERT_NE(Sound_ModelRecord(1, slot), nullptr);
        EXPECT_EQ(Sound_ModelRecord(1, slot)->samples.empty(), !opened);
        ++slot;
    }
}

// A sound the user chose shows its refusal in a box too; a game's load only logs.
TEST_F(SoundSlots, ARefusedSoundTheUserAskedForIsShownInABox) {
    Write("bad.wav", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "bad.wav を開くことができませんでした。");
    ASSERT_TRUE(Sound_Load(0, "bad.wav", FileAsker::User));
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "none.wav を開くことができませんでした。");
    ASSERT_TRUE(Sound_Load(1, "none.wav", FileAsker::User));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    ASSERT_TRUE(Sound_Load(2, "bad.wav"));  // no box: the default handler fails the test on one
    EXPECT_EQ(host.Requests().size(), 2u);
    EXPECT_EQ(CountLine(LoadError("bad.wav", Wave_RefusalText(WaveRefusal::NotRiffWave))), 2);
    EXPECT_EQ(CountLine(LoadError("none.wav", std::strerror(ENOENT))), 1);
}

TEST_F(SoundSlots, AcceptedFilesLoadTheirFormatAndBytes) {
    Bytes odd = {'x', 'y', 'z'};
    Bytes d8 = {0x80, 0xC0, 0x40};
    Write("m8.wav", Wav({{"fmt ", Fmt(1, 1, 11025, 8)}, {"junk", odd}, {"data", d8}}));
    // "data" claims more than the file holds: the bytes present are kept and play.
    Write("cut.wav", Wav({{"fmt ", Fmt(1, 2, 22050, 16)}, {"data", Pcm16({1, 2, 3, 4}), 4000}}));
    ASSERT_TRUE(Sound_Load(0, "m8.wav"));
    ASSERT_TRUE(Sound_Load(1, "cut.wav"));
    const WaveRecord& m8 = *Sound_GlobalRecord(0);
    EXPECT_EQ(m8.format.formatTag, 1);
    EXPECT_EQ(m8.format.channels, 1);
    EXPECT_EQ(m8.format.samplesPerSecond, 11025u);
    EXPECT_EQ(m8.format.bitsPerSample, 8);
    EXPECT_EQ(m8.format.extraSize, 0);
    EXPECT_EQ(m8.samples, d8);
    EXPECT_EQ(Sound_GlobalRecord(1)->dataSize, 8u);
    EXPECT_EQ(Sound_GlobalFlag(1), 1);
    EXPECT_TRUE(Sound_Play(1));
}

TEST_F(SoundSlots, AFailedPlayReportsFailureAndLeavesItsPlaySlotEmpty) {
    // Accepted by the reader, but 24-bit PCM has no buffer format on the output.
    Write("deep.wav", Wav({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", {1, 2, 3, 4, 5, 6}}}));
    Write("empty.wav", Wav({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {}}}));
    Write("ok.wav", Mono16Wav({7, 7}));
    ASSERT_TRUE(Sound_Load(0, "ok.wav"));
    ASSERT_TRUE(Sound_Load(1, "deep.wav"));
    ASSERT_TRUE(Sound_Load(2, "empty.wav"));
    ASSERT_EQ(Sound_GlobalFlag(1), 1);

    ASSERT_TRUE(Sound_Play(0));  // slot 2
    plat::AudioBuffer good = PlaySlot(2);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Sound_Play(0));  // slots 3..7, 1
    // The next one-shot goes to slot 2 again: its buffer is released, the create fails, and the
    // slot must not keep the released handle.
    EXPECT_FALSE(Sound_Play(1));
    EXPECT_FALSE(Device().IsValid(good));
    EXPECT_EQ(PlaySlot(2).id, 0u);
    EXPECT_FALSE(Sound_Play(2));  // no whole frame: slot 3
    EXPECT_EQ(PlaySlot(3).id, 0u);
    // The slots work again afterwards.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(Sound_Play(0));
    EXPECT_NE(PlaySlot(2).id, 0u);
    EXPECT_NE(PlaySlot(3).id, 0u);
}

float Gain(int hundredthsDb) { return std::pow(10.0f, hundredthsDb / 2000.0f); }

TEST_F(SoundSlots, APlayIsHeardAtItsVolumeAndPan) {
    const std::vector<int> samples = {10000, -10000, 20000, -20000, 3000, 0, -3000, 16000};
    const int n = static_cast<int>(samples.size());
    Write("s.wav", Mono16Wav(samples, Device().OutputRate()));
    ASSERT_TRUE(Sound_Load(0, "s.wav"));
    const WaveRecord& record = *Sound_GlobalRecord(0);

    struct Case {
        int pan, volume;
        float left, right;  // gains
    };
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},  // the library's own play parameters
        {0, -600, Gain(-600), Gain(-600)},
        {2000, -1000, Gain(-1000) * Gain(-2000), Gain(-1000)},  // right: the left attenuated
        {-10000, 0, 1.0f, 0.0f},
        {0, -10000, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " volume " << c.volume);
        ASSERT_TRUE(Sound_PlayWave(record, c.pan, c.volume, false));
        std::vector<std::int16_t> out = Render(n + 4);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(out[2 * i], samples[i] * c.left, 1.0) << "left " << i;
            EXPECT_NEAR(out[2 * i + 1], samples[i] * c.right, 1.0) << "right " << i;
        }
        // A one-shot ends with its data.
        for (int i = n; i < n + 4; ++i) EXPECT_EQ(out[2 * i], 0) << i;
    }

    // Through the slot: full volume, centre, so the mix holds the samples exactly.
    ASSERT_TRUE(Sound_Play(0));
    std::vector<std::int16_t> out = Render(n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[2 * i], samples[i]);
        EXPECT_EQ(out[2 * i + 1], samples[i]);
    }
}

TEST(SoundStart, MusicStartUpSucceeds) { EXPECT_TRUE(Sound_InitMusic()); }

}  // namespace
