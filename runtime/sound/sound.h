// Sound effects: WAV files loaded into numbered slots and played through the platform's mixer.
//
// Does: load WAV files into 100 global slots (the movie's sound keys play them) and into 100
// slots for each of the model IDs 0..255 (a model's sound list, loaded with the model); play a
// global slot, each play in a fresh buffer of one of eight play slots (0 for the looping sound,
// 1..7 taking turns for one-shots); start the output at library start-up and release it at the
// end. Load failures go to the log (and to a box when the user asked for the file).
// Does not: play per-model slots by itself (their flag stays 0; callers hand the record to
// Sound_PlayWave), stream, mix (platform/audio does), or play music (the music start-up only
// succeeds).
//
// Without an output (no audio device, no driver) every load returns true and loads nothing, and
// every play reports failure: callers never need a "no sound" path of their own.
//
// Threads: the tables sit under a lock of their own, so a model's sounds may load on the loader
// thread while the main thread plays or loads global slots. Start-up, release and plays belong
// to the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/win/win.h"
#include "runtime/core/file_report.h"
#include "runtime/sound/wave_riff.h"

inline constexpr int kSoundSlotCount = 100;       // global slots, and slots per model
inline constexpr int kSoundModelCount = 256;      // model IDs 0..255 have sound slots
inline constexpr int kSoundPlaySlotCount = 8;     // 0 looping, 1..7 one-shots
inline constexpr int kSoundLoopPlaySlot = 0;

// A loaded WAV file: its format and a copy of its "data" bytes.
struct WaveRecord {
    WaveFormat format;  // formatTag 1, extraSize 0 once loaded
    std::uint32_t dataSize = 0;
    std::vector<std::uint8_t> samples;  // dataSize bytes; empty until a file was stored
};

// The output and the play slots. One exists from Sound_Init to Sound_Release.
struct SoundManager {
    std::int32_t ready = 0;  // 1 once the output is open
    plat::Window window{};
    std::unique_ptr<plat::AudioDevice> device;  // null when the output could not open
    plat::AudioBuffer playSlots[kSoundPlaySlotCount] = {};
    std::int32_t oneShotCounter = 1;
    // The library's play parameters: centre, full volume, one-shot. Nothing changes them.
    std::int32_t pan = 0, volume = 0, loop = 0;
};

// ---- start-up and release

// The music start-up. Nothing is played as music, so it succeeds and does nothing else.
bool Sound_InitMusic();
// Creates the sound manager (replacing one that exists) and opens the output for the main
// window. False when no output opened; the library goes on without sound.
bool Sound_Init();
bool Sound_InitDirectSound(plat::Window window);
// Which output Sound_Init opens: SDL in the program (the default), the null output in tests,
// which mixes only when its Render is called.
void Sound_SetOutput(plat::AudioBackend backend);
// Stops every play, frees the play slots, the output, the manager and every loaded record.
void Sound_Release();
// The manager, or null before Sound_Init and after Sound_Release.
SoundManager* Sound_GetManager();

// ---- WAV records

// Reads the file (relative to the current folder, any case) into the record. A file that does
// not open or that the reader refuses gives the load-error log line with its reason (and the box
// when the user asked for it, file_report.h) and leaves the record as it was; true when the
// record now holds the file's samples.
bool WaveLoad(WaveRecord& record, const std::string& fileName, FileAsker asker = FileAsker::Program);
// Parses a file image into the record; a refused image leaves the record unchanged.
WaveRefusal Wave_Store(WaveRecord& record, const std::uint8_t* image, std::size_t size);

// ---- slots

// Global slot 0..99; false for another slot. Without an output: true, nothing loaded. Otherwise
// a fresh record replaces (and frees) the slot's old one; the slot is playable when the file
// loaded, unplayable when it did not open. A file that opens but is refused leaves the slot as
// it was. True.
bool Sound_Load(int slot, const std::string& fileName, FileAsker asker = FileAsker::Program);
// Slot 0..99 of a model ID 0..255; false for another slot or a negative ID, false with a log line
// for an ID of 256 or more. Without an output: true. Otherwise a fresh record replaces the
// entry's old one and the entry's flag is 0 (a refused file leaves the entry as it was). True.
bool Sound_LoadModelSound(int modelId, int slot, const std::string& fileName);
// Frees the model's 100 entries, so a model that takes the ID later never hears the previous
// one's sounds. Called when a model ID is created and when it is freed; other IDs are ignored.
void Sound_ClearModelSounds(int modelId);

// The record in a slot and the slot's flag (1 playable), for the callers that play per-model
// sounds and for tests. Null / 0 for an empty entry or a slot out of range. The pointer stays
// valid until that entry is loaded again or cleared.
const WaveRecord* Sound_GlobalRecord(int slot);
std::int32_t Sound_GlobalFlag(int slot);
const WaveRecord* Sound_ModelRecord(int modelId, int slot);
std::int32_t Sound_ModelFlag(int modelId, int slot);

// ---- playing

// Plays a playable global slot with the library's play parameters; false for a slot out of
// range, one that is not playable, or a play that failed.
bool Sound_Play(int slot);
// Plays a record in the next play slot: slot 0 when looping (replacing the looping sound), else
// the one-shot counter's next slot 1..7. Whatever buffer that play slot held is stopped and
// released first. Volume and pan are in hundredths of a decibel. False when there is no output,
// the record's format cannot be played, or it has no whole frame.
bool Sound_PlayWave(const WaveRecord& record, int pan, int volume, bool loop);
