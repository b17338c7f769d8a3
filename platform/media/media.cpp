// The media player: picks the source for a file, feeds its sound into a stream voice and keeps
// the clock, the loop and the end.
#include "platform/media/media.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/base/clock.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/media/asx.h"
#include "platform/media/media_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace plat {

namespace {

// Rate that sound is decoded at when no output is open; with an open output the player's
// constructor replaces it by the output's own rate.
constexpr int kFallbackRate = 44100;
// Counted in frames, so a buffer for one chunk holds twice as many 16-bit values, left and right
// interleaved.
constexpr int kChunkFrames = 2048;
constexpr std::size_t kMaxMidiBytes = 16u << 20;
constexpr std::size_t kMaxPlaylistBytes = 1u << 20;
// Sound decoded ahead of the clock when no output plays it.
constexpr double kSilentLeadSeconds = 0.05;

// Guards both strings below, so a search cannot see the setting or the folder half changed. It is
// separate from the lock of a player.
std::mutex FontLock;
std::string FontSetting;
std::string FontFolder = "/usr/share/sounds/sf2";

// Assigns `out` only on success, so a refused file leaves the caller's bytes as they were. A file
// of exactly `limit` bytes still passes.
bool ReadBounded(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* out, std::string* reason) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        *reason = "cannot be read";
        return false;
    }
    if (bytes.size() > limit) {
        *reason = "too large (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    *out = std::move(bytes);
    return true;
}

}  // namespace

void MediaSetSoundFont(const std::string& nameOrPath) {
    std::lock_guard<std::mutex> hold(FontLock);
    FontSetting = nameOrPath;
}

void MediaSetSoundFontFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(FontLock);
    FontFolder = folder;
}

std::string MediaFindSoundFont() {
    std::lock_guard<std::mutex> hold(FontLock);
    auto usable = [](const std::string& p) { return PathExists(p) && !IsFolder(p); };
    if (!FontSetting.empty()) {
        // A setting with a slash is used as written, another is joined to the folder: "my.sf2"
        // becomes "/usr/share/sounds/sf2/my.sf2" with the start value. When that file is missing
        // the result is empty; the default names below are not tried in its place.
        std::string p = FontSetting.find('/') != std::string::npos ? FontSetting : PathJoin(FontFolder, FontSetting);
        return usable(p) ? p : std::string();
    }
    // The order is the preference: the first name that exists as a file wins.
    for (const char* name : {"FluidR3_GM.sf2", "default-GM.sf2", "TimGM6mb.sf2"}) {
        std::string p = PathJoin(FontFolder, name);
        if (usable(p)) return p;
    }
    return {};
}

// State behind the player, guarded by `lock`. An open fills `input`, then `source`, then `stream`
// if an output can play the sound; Pump moves sound from the source through `chunk` into the
// stream and lets the picture follow ClockLocked. The methods here expect the caller to hold the
// lock and do not take it: it is not recursive, so taking it again would hang.
struct MediaPlayer::Impl {
    std::mutex lock;
    AudioDevice* audio = nullptr;
    MediaBackend backend = MediaBackend::Decoders;
    // Shared by the source, the stream and the clock arithmetic. Changing it while media is open
    // would make played frames convert to wrong seconds.
    int rate = kFallbackRate;

    media::Input input;  // what was opened, so a source that cannot rewind is opened again
    bool midi = false;
    std::unique_ptr<media::Source> source;
    std::shared_ptr<AudioStream> stream;

    bool playing = false, loop = false, ended = false;
    bool used = false;  // played from since it opened
    // soundDrained means the source has no more sound to give; soundDone means that what it gave
    // has been played as well. The end of the media waits for the second.
    bool soundDrained = false, soundDone = false, videoDone = false;
    bool streamClock = false;     // the clock is the stream's played frames
    double clockBase = 0.0;       // seconds at startMs
    std::uint32_t startMs = 0;
    std::uint64_t silentFrames = 0;  // sound decoded with no output to play it
    // Decoded sound the stream has not taken yet: frames chunkPos up to chunkFrames are still to
    // be pushed. It outlives a Pump call because the stream may accept only part of it.
    std::vector<std::int16_t> chunk;
    std::size_t chunkFrames = 0, chunkPos = 0;

    // Seconds into the current pass. The unsigned 32-bit difference stays right when the
    // millisecond counter wraps: a start at 0xFFFFFF00 and a reading of 0x00000100 give 512 ms, so
    // 0.512 s.
    double ClockLocked() const {
        if (streamClock) return static_cast<double>(stream->PlayedFrames()) / rate;
        return clockBase + static_cast<std::uint32_t>(ClockMilliseconds() - startMs) / 1000.0;
    }

    // Brings flags, counters and clock to the start of a pass without touching the source's
    // position. Callers rewind the source first, since a rewind may replace it and the choice of
    // clock below asks the source whether it has sound.
    void ResetPass() {
        soundDrained = soundDone = videoDone = false;
        silentFrames = 0;
        chunkFrames = chunkPos = 0;
        if (stream) stream->Clear();
        // Played frames can serve as the clock only if sound will be pushed; otherwise the clock
        // would stand still and the picture with it.
        streamClock = stream != nullptr && source && source->HasSound();
        clockBase = 0.0;
        startMs = ClockMilliseconds();
    }

    // Needs `midi` and `input` set beforehand. A failure leaves `source` null, which the rest of
    // the player reads as nothing open.
    bool OpenSource(std::string* reason) {
        source = midi ? media::OpenMidi(input.bytes, rate, reason) : media::OpenContainer(input, rate, reason);
        return source != nullptr;
    }

    // Falls back to opening the kept input again when the source cannot go back by itself. If that
    // fails too, `source` is null afterwards, and references to the old source are invalid either
    // way.
    bool Rewind() {
        if (source && source->Rewind()) return true;
        std::string reason;
        source.reset();
        return OpenSource(&reason);
    }

    // Also serves to clear up after a failed open, so it copes with a state that is only partly
    // filled. The stream is taken off the device before the player's reference to it is dropped.
    void CloseLocked() {
        playing = ended = used = false;
        source.reset();
        if (stream && audio) audio->RemoveStream(stream);
        stream.reset();
        // Bytes left here would make the next open by path read them instead of the file, because
        // the container source prefers bytes over a path.
        input = {};
        midi = false;
    }

    // The stream voice for a source with sound, when an output plays it.
    bool AddStream() {
        // Having no stream is not a failure: the media still opens, and Pump then decodes the
        // sound along the clock and throws it away.
        if (source->HasSound() && audio && audio->Ok()) stream = audio->CreateStream(rate / 2);
        return true;
    }

    // Picks the kind of media by the file extension alone. It may leave `input` partly filled on
    // failure, which the caller clears through CloseLocked. `depth` is 0 for the file asked for
    // and 1 for an entry of a playlist.
    bool OpenFile(const std::string& name, std::string* reason, int depth) {
        std::string path = ResolvePath(name);
        if (!PathExists(path) || IsFolder(path)) {
            *reason = "not found";
            return false;
        }
        std::string ext = PathExtension(path);
        if (EqualsIgnoreCase(ext, "mid") || EqualsIgnoreCase(ext, "midi")) {
            if (!ReadBounded(path, kMaxMidiBytes, &input.bytes, reason)) return false;
            midi = true;
            return OpenSource(reason) && AddStream();
        }
        if (EqualsIgnoreCase(ext, "asx")) {
            // Bounds the recursion to one level, so a playlist that names itself cannot loop.
            if (depth > 0) {
                *reason = "a playlist inside a playlist";
                return false;
            }
            // Kept apart from `input.bytes`: the entry opened below may be a container read by
            // path, and that works only while `input.bytes` is empty.
            std::vector<std::uint8_t> text;
            if (!ReadBounded(path, kMaxPlaylistBytes, &text, reason)) return false;
            std::string folder = PathFolder(path);
            for (const std::string& ref : AsxReadRefs(text.data(), text.size())) {
                // URLs and entries that are not found are passed over. The first entry that exists
                // decides the result: if it fails to open, its reason is reported and later
                // entries are not tried.
                if (AsxIsUrl(ref)) continue;
                const std::string found = FindNamedFile(ref, folder);
                if (found.empty() || !PathExists(found) || IsFolder(found)) continue;
                std::string inner;
                if (OpenFile(found, &inner, depth + 1)) return true;
                *reason = "playlist entry " + ref + ": " + inner;
                return false;
            }
            *reason = "playlist without a local entry found";
            return false;
        }
        input.path = path;
        return OpenSource(reason) && AddStream();
    }
};

MediaPlayer::MediaPlayer(AudioDevice* audio, MediaBackend backend) : impl_(std::make_unique<Impl>()) {
    static std::once_flag quiet;
    // Damaged files make the decoders talk; the player gives the one reason that matters.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    impl_->audio = audio;
    impl_->backend = backend;
    // Decoding at the output's rate makes one decoded frame one played frame. The rate is read
    // once, here, and kept for the life of the player.
    if (audio && audio->Ok()) impl_->rate = audio->OutputRate();
}

// Closing takes the stream off the audio device, so a device passed to the constructor has to
// outlive the player.
MediaPlayer::~MediaPlayer() { Close(); }

// Closes the old media before trying the new, so a failed open leaves the player empty and not on
// the previous file.
bool MediaPlayer::Open(const std::string& path, std::string* reason) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->CloseLocked();
    std::string why;
    bool ok = false;
    if (impl_->backend == MediaBackend::Null) why = "media playback is not available";
    else ok = impl_->OpenFile(path, &why, 0);
    if (!ok) impl_->CloseLocked();
    if (reason) *reason = why;
    return ok;
}

bool MediaPlayer::OpenMemory(const void* data, std::size_t size, std::string* reason) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->CloseLocked();
    std::string why;
    bool ok = false;
    if (impl_->backend == MediaBackend::Null) {
        why = "media playback is not available";
    } else if (data == nullptr || size == 0) {
        why = "empty";
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        impl_->input.bytes.assign(bytes, bytes + size);
        // The size test comes first so that fewer than four bytes are never read past their end;
        // such input goes to the container source.
        impl_->midi = size >= 4 && std::equal(bytes, bytes + 4, "MThd");
        ok = impl_->OpenSource(&why) && impl_->AddStream();
    }
    if (!ok) impl_->CloseLocked();
    if (reason) *reason = why;
    return ok;
}

void MediaPlayer::Close() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->CloseLocked();
}

bool MediaPlayer::IsOpen() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source != nullptr;
}

bool MediaPlayer::HasVideo() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source && impl_->source->HasVideo();
}

bool MediaPlayer::HasSound() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source && impl_->source->HasSound();
}

int MediaPlayer::VideoWidth() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source ? impl_->source->Width() : 0;
}

int MediaPlayer::VideoHeight() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source ? impl_->source->Height() : 0;
}

double MediaPlayer::FrameRate() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->source ? impl_->source->FrameRate() : 0.0;
}

void MediaPlayer::Play(bool loop) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl& m = *impl_;
    if (!m.source) return;
    // A source that has been played from is taken back to its beginning first.
    if (m.used && !m.Rewind()) {
        m.playing = false;
        return;
    }
    m.used = true;
    // Runs after the rewind, so the flags and clock describe the source that will really be
    // played.
    m.ResetPass();
    m.loop = loop;
    m.ended = false;
    m.playing = true;
}

// Leaves `used` set, so the next Play rewinds. The stream is cleared to drop sound pushed ahead
// but not yet heard, and `ended` is not set, so TakeEnded does not report a stop as an end.
void MediaPlayer::Stop() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->playing = false;
    if (impl_->stream) impl_->stream->Clear();
}

bool MediaPlayer::IsPlaying() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->playing;
}

double MediaPlayer::Clock() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->playing ? impl_->ClockLocked() : 0.0;
}

// One step of playback: top up the sound, let the picture catch up with the clock, then see
// whether both have finished. The sound comes first because its end switches the clock that the
// picture uses.
void MediaPlayer::Pump() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl& m = *impl_;
    if (!m.playing || !m.source) return;
    media::Source& src = *m.source;

    if (src.HasSound() && !m.soundDone) {
        if (m.stream) {
            for (;;) {
                // Offers what the last call could not place before decoding more. If 1500 of 2048
                // frames are taken, chunkPos becomes 1500 and the other 548 wait for the next
                // Pump.
                if (m.chunkPos < m.chunkFrames) {
                    int n = m.stream->Push(m.chunk.data() + m.chunkPos * 2, static_cast<int>(m.chunkFrames - m.chunkPos));
                    m.chunkPos += static_cast<std::size_t>(n);
                    if (m.chunkPos < m.chunkFrames) break;  // the ring is full
                }
                if (m.soundDrained) break;
                m.chunk.resize(std::size_t(kChunkFrames) * 2);
                int got = src.ReadSound(m.chunk.data(), kChunkFrames);
                m.chunkFrames = static_cast<std::size_t>(got);
                m.chunkPos = 0;
                // A short read is the source's sign that its sound is over. The frames it did
                // return are still pushed on the next turn of the loop.
                if (got < kChunkFrames) m.soundDrained = true;
            }
            // Waits until the stream has played its buffer empty; finishing when the source runs
            // dry would cut off the last sound.
            if (m.soundDrained && m.chunkPos >= m.chunkFrames && m.stream->Buffered() == 0) {
                m.soundDone = true;
                // The picture goes on by the platform's clock from where the sound ended.
                m.clockBase = m.ClockLocked();
                m.startMs = ClockMilliseconds();
                // Has to follow the reading of the clock above: ClockLocked must still count the
                // stream's frames when clockBase takes over their time, or the clock would jump.
                m.streamClock = false;
            }
        } else {
            std::vector<std::int16_t> discard(std::size_t(kChunkFrames) * 2);
            double now = m.ClockLocked();
            // Decodes just past the clock, as if the sound were heard. At 44100 Hz and time 0 the
            // goal is 2205 frames, so two chunks are read and silentFrames becomes 4096.
            while (!m.soundDrained && static_cast<double>(m.silentFrames) < (now + kSilentLeadSeconds) * m.rate) {
                int got = src.ReadSound(discard.data(), kChunkFrames);
                m.silentFrames += static_cast<std::uint64_t>(got);
                if (got < kChunkFrames) m.soundDrained = true;
            }
            // The sound counts as finished once the clock has passed the decoded length, so silent
            // playback lasts as long as audible playback.
            if (m.soundDrained && static_cast<double>(m.silentFrames) <= now * m.rate) m.soundDone = true;
        }
    }
    if (src.HasVideo() && !m.videoDone) m.videoDone = !src.AdvanceVideo(m.ClockLocked());

    // A kind of stream the media lacks counts as finished, and the longer of the two decides the
    // end.
    bool done = (!src.HasSound() || m.soundDone) && (!src.HasVideo() || m.videoDone);
    if (!done) return;
    // Rewind may destroy the source that `src` refers to, so `src` must not be used from here on.
    // If the rewind fails, a looping media ends like any other.
    if (m.loop && m.Rewind()) {
        m.ResetPass();
        return;
    }
    m.playing = false;
    m.ended = true;
    if (m.stream) m.stream->Clear();
}

// Takes the time from the caller and not from the clock, so frames can be drawn without Play.
bool MediaPlayer::DrawFrameAt(double seconds, Bitmap32& target) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl& m = *impl_;
    if (!m.source || !m.source->HasVideo()) return false;
    m.source->AdvanceVideo(seconds);
    return m.source->DrawVideo(target);
}

std::int64_t MediaPlayer::FrameSerialAt(double seconds) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl& m = *impl_;
    if (!m.source || !m.source->HasVideo()) return -1;
    m.source->AdvanceVideo(seconds);
    return m.source->FrameSerial();
}

// Reads the clock in its own scope, because DrawFrameAt takes the same non-recursive lock. The
// media may change between the two locks; DrawFrameAt checks the source again for that reason.
bool MediaPlayer::DrawFrame(Bitmap32& target) {
    double now;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        now = impl_->playing ? impl_->ClockLocked() : 0.0;
    }
    return DrawFrameAt(now, target);
}

// Reads and clears the flag under one lock, so two threads asking cannot both be told of the same
// end.
bool MediaPlayer::TakeEnded() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    bool e = impl_->ended;
    impl_->ended = false;
    return e;
}

}  // namespace plat
