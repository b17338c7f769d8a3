// Feeds arbitrary bytes to the WAV reader; what it accepts goes on to the mixer, as a load and a
// play would.
#include "platform/audio/audio.h"
#include "runtime/sound/wave_riff.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WaveRiff r = Wave_ParseRiff(data, size);
    if (r.refusal != WaveRefusal::None) {
        if (r.samples != nullptr || r.dataSize != 0) {
            std::abort();
        }
        return 0;
    }
    if (r.samples < data || r.samples + r.dataSize > data + size || r.format.formatTag != 1) {
        std::abort();
    }
    static plat::AudioDevice device({plat::AudioBackend::Null});
    plat::AudioBuffer b = device.CreateBuffer(
        {{r.format.channels, int(r.format.samplesPerSecond), r.format.bitsPerSample}, r.samples,
         r.dataSize});
    if (b.id != 0) {
        std::int16_t out[2 * 64];
        device.SetPan(b, int(size % 20001) - 10000);
        device.Play(b, (size & 1) != 0);
        device.Render(out, 64);
        device.DestroyBuffer(b);
    }
    return 0;
}
