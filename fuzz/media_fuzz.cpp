// Feeds arbitrary bytes to the media player from memory: as a container and, for bytes with a
// MIDI header, as MIDI. What opens plays up to 30 video frames into a bitmap and one second of
// sound through the null output, then closes. The decoders are not instrumented; our glue is.
#include "platform/audio/audio.h"
#include "platform/base/clock.h"
#include "platform/media/media.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static plat::AudioDevice device({plat::AudioBackend::Null, 44100, 0});
    static const bool ready = [] {
        plat::ClockUseVirtual(true);
        plat::MediaSetSoundFont("TimGM6mb.sf2");
        return true;
    }();
    (void)ready;

    plat::MediaPlayer player(&device);
    std::string reason;
    if (!player.OpenMemory(data, size, &reason)) {
        if (reason.empty() || player.IsOpen()) std::abort();
        return 0;
    }
    if (player.HasVideo()) {
        int w = player.VideoWidth(), h = player.VideoHeight();
        if (w <= 0 || h <= 0 || w > plat::kMediaMaxVideoSide || h > plat::kMediaMaxVideoSide || player.FrameRate() <= 0)
            std::abort();
    }
    player.Play((size & 1) != 0);
    plat::Bitmap32 target;
    target.Resize(48 + static_cast<int>(size % 17), 27 + static_cast<int>(size % 5));
    const double frameTime = player.HasVideo() ? 1.0 / player.FrameRate() : 0.0;
    std::vector<std::int16_t> sound(2 * 1024);
    int frames = 0;
    for (int chunk = 0; chunk < 44; ++chunk) {  // one second of sound in chunks of 1024 frames
        player.Pump();
        device.Render(sound.data(), 1024);
        plat::ClockAdvance(23);
        if (player.HasVideo() && frames < 30) {
            player.FrameSerialAt(frames * frameTime);
            player.DrawFrameAt(frames * frameTime, target);
            ++frames;
            if (target.pixels.size() != std::size_t(target.width) * std::size_t(target.height)) std::abort();
        }
        if (player.TakeEnded()) break;
    }
    player.Stop();
    player.Close();
    return 0;
}
