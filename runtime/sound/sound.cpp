// The sound slots, the play slots and the output's start-up.
#include "runtime/sound/sound.h"

#include <array>
#include <mutex>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "runtime/core/file_report.h"
#include "runtime/core/lib_core.h"
#include "runtime/content/media.h"
#include "runtime/core/log.h"

namespace {

constexpr int kModelEntryCount = kSoundModelCount * kSoundSlotCount;

struct SoundTables {
    std::array<std::unique_ptr<WaveRecord>, kSoundSlotCount> global;
    std::array<std::int32_t, kSoundSlotCount> globalFlag{};
    // Entry = model ID * 100 + slot.
    std::vector<std::unique_ptr<WaveRecord>> model;
    std::vector<std::int32_t> modelFlag;
};

// The tables are written by whichever thread loads into them (the loader for a model's list,
// the main thread for the global slots and the editor's dialogs).
std::mutex TablesLock;
SoundTables Tables;

std::unique_ptr<SoundManager> Manager;
plat::AudioBackend OutputBackend = plat::AudioBackend::Sdl;

bool GlobalSlotOk(int slot) { return slot >= 0 && slot < kSoundSlotCount; }

bool ModelEntryOk(int modelId, int slot) {
    return modelId >= 0 && modelId < kSoundModelCount && GlobalSlotOk(slot);
}

// Callers hold TablesLock.
void EnsureModelTable() {
    if (Tables.model.empty()) {
        Tables.model.resize(kModelEntryCount);
        Tables.modelFlag.assign(kModelEntryCount, 0);
    }
}

bool HaveOutput() { return Manager && Manager->device; }

enum class WaveOutcome { Loaded, NotOpened, Refused };

WaveOutcome ReadWave(WaveRecord& record, const std::string& fileName, FileAsker asker) {
    // Only the bytes actually read count, whatever size the file system gave.
    std::vector<std::uint8_t> image;
    int error = 0;
    if (!plat::ReadWholeFile(plat::NormalizeSlashes(fileName), image, &error)) {
        Lib_ReportLoadError(fileName, Lib_OpenErrorReason(error), asker);
        return WaveOutcome::NotOpened;
    }
    WaveRefusal why = Wave_Store(record, image.data(), image.size());
    if (why != WaveRefusal::None) {
        Lib_ReportLoadError(fileName, Wave_RefusalText(why), asker);
        return WaveOutcome::Refused;
    }
    return WaveOutcome::Loaded;
}

// A fresh record filled from the file; the file is read before any lock is taken.
std::unique_ptr<WaveRecord> LoadRecord(const std::string& fileName, WaveOutcome* outcome, FileAsker asker) {
    auto record = std::make_unique<WaveRecord>();
    *outcome = ReadWave(*record, fileName, asker);
    return record;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and release

bool Sound_InitMusic() { return true; }

bool Sound_Init() {
    Sound_Release();
    Manager = std::make_unique<SoundManager>();
    return Sound_InitDirectSound(ZV.mainWindow);
}

bool Sound_InitDirectSound(plat::Window window) {
    if (!Manager) return false;
    Manager->window = window;
    plat::AudioDeviceDesc desc;
    desc.backend = OutputBackend;
    auto device = std::make_unique<plat::AudioDevice>(desc);
    if (!device->Ok()) {
        // The one word on it: the program goes on without sound.
        Log_Print("サウンド出力を開けませんでした。サウンドはオフです。 (%s)", device->Error().c_str());
        return false;
    }
    Manager->device = std::move(device);
    Manager->ready = 1;
    return true;
}

void Sound_SetOutput(plat::AudioBackend backend) { OutputBackend = backend; }

void Sound_Release() {
    // Media sound plays through this output: it stops before the output goes.
    Media_Stop();
    if (Manager && Manager->device) {
        for (plat::AudioBuffer& b : Manager->playSlots) {
            if (b.id != 0) Manager->device->DestroyBuffer(b);
            b = {};
        }
    }
    Manager.reset();
    std::lock_guard<std::mutex> hold(TablesLock);
    Tables = SoundTables{};
}

SoundManager* Sound_GetManager() { return Manager.get(); }

// ---------------------------------------------------------------------------------------------
// WAV records

WaveRefusal Wave_Store(WaveRecord& record, const std::uint8_t* image, std::size_t size) {
    WaveRiff riff = Wave_ParseRiff(image, size);
    if (riff.refusal != WaveRefusal::None) return riff.refusal;
    record.format = riff.format;
    record.format.formatTag = 1;
    record.format.extraSize = 0;
    record.dataSize = riff.dataSize;
    record.samples.assign(riff.samples, riff.samples + riff.dataSize);
    return WaveRefusal::None;
}

bool WaveLoad(WaveRecord& record, const std::string& fileName, FileAsker asker) {
    return ReadWave(record, fileName, asker) == WaveOutcome::Loaded;
}

// ---------------------------------------------------------------------------------------------
// Slots

bool Sound_Load(int slot, const std::string& fileName, FileAsker asker) {
    if (!GlobalSlotOk(slot)) return false;
    if (!HaveOutput()) return true;
    WaveOutcome outcome;
    std::unique_ptr<WaveRecord> record = LoadRecord(fileName, &outcome, asker);
    // A file that opens but is refused leaves the slot as it was; a missing one empties it.
    if (outcome == WaveOutcome::Refused) return true;
    std::lock_guard<std::mutex> hold(TablesLock);
    Tables.global[slot] = std::move(record);
    Tables.globalFlag[slot] = outcome == WaveOutcome::Loaded ? 1 : 0;
    return true;
}

bool Sound_LoadModelSound(int modelId, int slot, const std::string& fileName) {
    if (modelId < 0 || !GlobalSlotOk(slot)) return false;
    // The table has entries for IDs 0..255 only; a higher ID would land in another model's entries
    // or past the table.
    if (modelId >= kSoundModelCount) {
        Log_Print("*** ERROR *** %s Loadできませんでした。 (モデルID %d にサウンドの枠がありません)",
                  fileName.c_str(), modelId);
        return false;
    }
    if (!HaveOutput()) return true;
    WaveOutcome outcome;
    std::unique_ptr<WaveRecord> record = LoadRecord(fileName, &outcome, FileAsker::Program);
    if (outcome == WaveOutcome::Refused) return true;  // the entry keeps what it had
    std::lock_guard<std::mutex> hold(TablesLock);
    EnsureModelTable();
    const int entry = modelId * kSoundSlotCount + slot;
    Tables.model[entry] = std::move(record);
    Tables.modelFlag[entry] = 0;
    return true;
}

void Sound_ClearModelSounds(int modelId) {
    if (modelId < 0 || modelId >= kSoundModelCount) return;
    std::lock_guard<std::mutex> hold(TablesLock);
    if (Tables.model.empty()) return;
    for (int slot = 0; slot < kSoundSlotCount; ++slot) {
        const int entry = modelId * kSoundSlotCount + slot;
        Tables.model[entry].reset();
        Tables.modelFlag[entry] = 0;
    }
}

const WaveRecord* Sound_GlobalRecord(int slot) {
    if (!GlobalSlotOk(slot)) return nullptr;
    std::lock_guard<std::mutex> hold(TablesLock);
    return Tables.global[slot].get();
}

std::int32_t Sound_GlobalFlag(int slot) {
    if (!GlobalSlotOk(slot)) return 0;
    std::lock_guard<std::mutex> hold(TablesLock);
    return Tables.globalFlag[slot];
}

const WaveRecord* Sound_ModelRecord(int modelId, int slot) {
    if (!ModelEntryOk(modelId, slot)) return nullptr;
    std::lock_guard<std::mutex> hold(TablesLock);
    return Tables.model.empty() ? nullptr : Tables.model[modelId * kSoundSlotCount + slot].get();
}

std::int32_t Sound_ModelFlag(int modelId, int slot) {
    if (!ModelEntryOk(modelId, slot)) return 0;
    std::lock_guard<std::mutex> hold(TablesLock);
    return Tables.model.empty() ? 0 : Tables.modelFlag[modelId * kSoundSlotCount + slot];
}

// ---------------------------------------------------------------------------------------------
// Playing

bool Sound_Play(int slot) {
    if (!GlobalSlotOk(slot) || !HaveOutput()) return false;
    // Held through the play, so a reload cannot free the record while its bytes are copied.
    std::lock_guard<std::mutex> hold(TablesLock);
    if (Tables.globalFlag[slot] != 1 || !Tables.global[slot]) return false;
    return Sound_PlayWave(*Tables.global[slot], Manager->pan, Manager->volume, Manager->loop != 0);
}

bool Sound_PlayWave(const WaveRecord& record, int pan, int volume, bool loop) {
    if (!HaveOutput()) return false;
    SoundManager& m = *Manager;
    plat::AudioDevice& device = *m.device;

    int playSlot = kSoundLoopPlaySlot;
    if (!loop) {
        m.oneShotCounter += 1;
        if (m.oneShotCounter > kSoundPlaySlotCount - 1) m.oneShotCounter = 1;
        playSlot = m.oneShotCounter;
    }

    // The slot forgets its buffer as it goes, so a failed create below leaves nothing to release
    // a second time.
    plat::AudioBuffer& slot = m.playSlots[playSlot];
    if (slot.id != 0) {
        device.Stop(slot);
        device.DestroyBuffer(slot);
        slot = {};
    }

    plat::AudioBufferDesc desc;
    desc.format.channels = record.format.channels;
    desc.format.samplesPerSecond = static_cast<int>(record.format.samplesPerSecond);
    desc.format.bitsPerSample = record.format.bitsPerSample;
    desc.data = record.samples.data();
    desc.size = record.samples.size() < record.dataSize ? record.samples.size() : record.dataSize;
    plat::AudioBuffer buffer = device.CreateBuffer(desc);
    if (buffer.id == 0) return false;
    slot = buffer;

    device.SetPan(buffer, pan);
    device.SetVolume(buffer, volume);
    device.Stop(buffer);
    device.SetPosition(buffer, 0);
    return device.Play(buffer, loop);
}
