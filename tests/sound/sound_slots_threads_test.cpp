// A model's sounds loading on another thread (as the loader does) while the main thread loads and
// plays global slots and clears other models (run under TSan).
#include "runtime/sound/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/base/path.h"
#include "tests/sound/support/wav_builder.h"

namespace fs = std::filesystem;

// Runs two threads over the sound slots at once: the loader fills slots 1 to 9 of model 3 twenty
// times, while the main thread reloads and plays global slots 0 to 4 and clears model 4. Clearing
// one model must leave the other's records alone, so slot 9 of model 3 still has its record after
// the join.
TEST(SoundSlotsThreads, ModelLoadsBesideGlobalPlays) {
    const std::string start = plat::CurrentFolder();
    const fs::path root = fs::temp_directory_path() / ("quillon_sound_threads_" + std::to_string(::getpid()));
    fs::create_directories(root);
    wavtest::Bytes wav = wavtest::Wav(
        {{"fmt ", wavtest::Fmt(1, 1, 44100, 16)}, {"data", wavtest::Pcm16(std::vector<int>(64, 500))}});
    std::ofstream(root / "a.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    // The current folder belongs to the whole process and "a.wav" is relative to it, so it changes
    // before the loader starts and goes back only after the join.
    plat::SetCurrentFolder(root.string());

    Sound_SetOutput(plat::AudioBackend::Null);
    ASSERT_TRUE(Sound_Init());
    std::thread loader([] {
        for (int round = 0; round < 20; ++round) {
            for (int slot = 1; slot < 10; ++slot) EXPECT_TRUE(Sound_LoadModelSound(3, slot, "a.wav"));
        }
    });
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(Sound_Load(round % 5, "a.wav"));
        EXPECT_TRUE(Sound_Play(round % 5));
        Sound_ClearModelSounds(4);
        EXPECT_EQ(Sound_ModelFlag(3, 1), 0);
    }
    loader.join();
    EXPECT_NE(Sound_ModelRecord(3, 9), nullptr);
    Sound_Release();
    Sound_SetOutput(plat::AudioBackend::Sdl);

    plat::SetCurrentFolder(start);
    fs::remove_all(root);
}
