// MediaPlay and Media_Stop in quick cycles while the SDL output's own thread pulls the mixer, the
// media thread decodes ahead and loop notifications arrive: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/clock.h"
#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/media/media.h"
#include "runtime/content/media.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/sound/sound.h"
#include "program_folder.h"
#include "tests/media/support/media_files.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

TEST(MediaThreads, PlayAndStopCyclesWhileTheOutputPullsAndLoopsArrive) {
    plat::HeadlessHost host;
    const std::string start = plat::CurrentFolder();
    const fs::path root = Test_MakeProgramFolder("quillon_media_threads");
    Log_ResetForTests();
    Lib_StartGlobals();
    Sound_SetOutput(plat::AudioBackend::Sdl);  // SDL_AUDIODRIVER=dummy: a real thread pulls
    plat::MediaSetSoundFont("TimGM6mb.sf2");
    plat::SetCurrentFolder(root.string());
    // The main window with the library's procedure and the sound output; no 3D device, whose
    // driver has threads of its own that are not ours to check.
    plat::RegisterWindowClass({"MediaThreadsMain", &Window_Proc, 0, 0});
    plat::WindowDesc main;
    main.className = "MediaThreadsMain";
    main.width = 1280;
    main.height = 720;
    ZV.mainWindow = plat::CreateWindow(main);
    ASSERT_TRUE(plat::IsWindow(ZV.mainWindow));
    Sound_Init();
    ASSERT_NE(Sound_GetManager(), nullptr);
    ASSERT_TRUE(Sound_GetManager()->device) << "the dummy output did not open";

    const fs::path dir = root / "media";
    fs::create_directories(dir);
    Spec clip{"avi", Video::Mjpeg, Sound::None};
    clip.frames = 3;
    ASSERT_TRUE(WriteMedia((dir / "clip.AVI").string(), clip));
    Spec movie{"mpeg", Video::Mpeg1, Sound::Mp2};
    movie.frames = 5;
    movie.soundSeconds = 0.2;
    ASSERT_TRUE(WriteMedia((dir / "movie.MPG").string(), movie));
    Spec tone{"wav", Video::None, Sound::Pcm};
    tone.soundSeconds = 0.05;
    ASSERT_TRUE(WriteMedia((dir / "tone.wav").string(), tone));
    ASSERT_TRUE(WriteBytes((dir / "note.mid").string(), MidiNote(0.05)));
    plat::SetCurrentFolder(dir.string());

    const char* files[] = {"note.mid", "tone.wav", "clip.AVI", "movie.MPG"};
    int loopsSeen = 0;
    for (int i = 0; i < 200; ++i) {
        const char* file = files[(i % 20 == 1 ? i / 20 : i) % 4];
        const std::uint8_t loop = static_cast<std::uint8_t>(i % 2);
        ASSERT_TRUE(MediaPlay(file, loop)) << file;
        const std::uint64_t serial = Media_PlaySerial();
        if (i % 20 == 1) {
            // Let it end and start again on its notification.
            for (int k = 0; k < 1000 && Media_PlaySerial() == serial; ++k) {
                host.Advance(20);
                Media_Update();
                host.Pump();
                plat::SleepMilliseconds(1);
            }
            if (Media_PlaySerial() > serial) ++loopsSeen;
        } else {
            // Stopped in the middle of decoding.
            for (int k = 0; k < i % 4; ++k) {
                host.Advance(15);
                Media_Update();
                host.Pump();
                plat::SleepMilliseconds(1);
            }
        }
        Media_Stop();
        host.Pump();
        EXPECT_EQ(ZV.mediaPlaying, 0);
    }
    EXPECT_GT(loopsSeen, 0);
    plat::DestroyWindow(ZV.mainWindow);

    Lib_StopGlobals();
    Sound_SetOutput(plat::AudioBackend::Sdl);
    plat::MediaSetSoundFont("");
    Log_ResetForTests();
    plat::SetCurrentFolder(start);
    fs::remove_all(root);
}

}  // namespace
