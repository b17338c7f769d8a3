// Media files for the tests, written with FFmpeg's encoders and muxers: solid frames of a colour
// per frame, a sine tone, a small MIDI file, playlists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

enum class Video { None, Mpeg1, Mjpeg, Wmv2 };
enum class Sound { None, Pcm, Mp2 };

struct Spec {
    std::string container;  // FFmpeg's muxer name: "mpeg", "avi", "asf", "wav", "mp2"
    Video video = Video::None;
    Sound sound = Sound::None;
    int width = 160, height = 120, fps = 25, frames = 10;
    double soundSeconds = 0.0;
    std::uint32_t colour = 0;  // every frame this colour; 0: FrameColour(i)
};

// 0xFFRRGGBB of frame i: far apart, so a probe tells the frames apart after lossy coding.
std::uint32_t FrameColour(int i);
// True when a and b differ by at most `tolerance` in each of R, G and B.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 40);

bool WriteMedia(const std::string& path, const Spec& spec);
// A format-0 MIDI file of one note held for `seconds` (at 120 beats a minute).
std::vector<std::uint8_t> MidiNote(double seconds);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);

}  // namespace mediatest
