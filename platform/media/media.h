// Media playback: one music or video file decoded for the mixer and for a bitmap.
//
// Does: open a file by name, or the same from bytes, as FFmpeg's containers and codecs (video
// and sound), MIDI (".mid" / ".midi" in any case, or bytes starting "MThd") through FluidSynth with
// a General MIDI soundfont, or an ASX playlist (".asx" in any case) whose first local entry found
// plays; play once or looping, stop, close; say whether it has a video stream and its size; draw
// the frame due at a time into a Bitmap32, scaled with the aspect kept and black around; report
// the end once. Sound goes into a stream voice of the audio device at its rate, and the frames
// played of it are the clock; without sound (or without an open output) the clock is the
// platform's millisecond clock. Every decoder runs on the thread that calls in: no thread of its
// own, none of the libraries'.
// Does not: show windows, seek on request, pick among several video or sound streams (the best
// of each kind plays), or write anything (no name from a playlist is ever used to write).
//
// Refused at open, with a reason: nothing found, a file no decoder takes, a video stream of size 0
// or above 8192 pixels a side or without a frame rate, a MIDI file with a bad header or no
// soundfont, a playlist without a local entry found. A decoding error later ends the media as its
// end does.
//
// Threads: every member takes the player's own lock, so one thread may pump while another draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/bitmap.h"

namespace plat {

class AudioDevice;

inline constexpr int kMediaMaxVideoSide = 8192;

// The soundfont MIDI plays with. Empty (the start value): the first found in the soundfont
// folder of FluidR3_GM.sf2, default-GM.sf2, TimGM6mb.sf2. A bare file name is looked for in that
// folder; a path is taken as it is. Tests name one so that results do not depend on what else is
// installed.
void MediaSetSoundFont(const std::string& nameOrPath);
// The soundfont file MIDI would use now; "" when none is found.
std::string MediaFindSoundFont();
// The folder the search looks in (/usr/share/sounds/sf2); tests may point it elsewhere.
void MediaSetSoundFontFolder(const std::string& folder);

enum class MediaBackend {
    Decoders,  // FFmpeg and FluidSynth
    Null,      // opens nothing (every open is refused); for builds and tests without media
};

class MediaPlayer {
public:
    // `audio` may be null or an output that did not open: sound then plays nothing and the
    // clock is the platform's.
    explicit MediaPlayer(AudioDevice* audio, MediaBackend backend = MediaBackend::Decoders);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Closes what was open first. False with `reason` set (one line) when nothing can play it.
    bool Open(const std::string& path, std::string* reason);
    // The same from bytes (copied): MIDI when they start with "MThd", else a container.
    bool OpenMemory(const void* data, std::size_t size, std::string* reason);
    void Close();
    bool IsOpen() const;

    bool HasVideo() const;
    bool HasSound() const;
    int VideoWidth() const;
    int VideoHeight() const;
    double FrameRate() const;

    // Starts from the beginning; with `loop` the media starts again at its end instead of ending.
    void Play(bool loop);
    // Stops; the media stays open and Play starts it again from the beginning.
    void Stop();
    bool IsPlaying() const;

    // Decodes sound ahead into the stream voice (without one, along the clock) and video up to
    // the clock, and notes the end. Call it often (every few milliseconds) while playing.
    void Pump();
    // Seconds since the current pass started.
    double Clock() const;
    // Draws the frame due at `seconds` (shown from its time to the next frame's) into `target`:
    // scaled to fit with the aspect kept, black around. False without video or a frame.
    bool DrawFrameAt(double seconds, Bitmap32& target);
    bool DrawFrame(Bitmap32& target);
    // Makes the frame due at `seconds` current and returns its serial number (it grows with each
    // new frame), -1 without one: a caller redraws only when it changed.
    std::int64_t FrameSerialAt(double seconds);
    // True once when the media played to its end (or a decoding error ended it); playing stops.
    bool TakeEnded();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
