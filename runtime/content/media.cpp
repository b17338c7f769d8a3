// Media playback of the runtime: the player, its window and its thread.
#include "runtime/content/media.h"

#include <atomic>
#include <memory>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/win/styles.h"
#include "platform/media/media.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_load.h"
#include "runtime/sound/sound.h"

namespace {

constexpr const char* kMediaWindowClass = "QuillonMediaWindow";
constexpr std::uint32_t kPumpIntervalMs = 5;

// One play's state. The pump thread holds a raw pointer to it, so StopRun joins that thread before
// freeing it. The shown fields are for the main thread: the last frame drawn and the surface size
// it was drawn at.
struct MediaRun {
    std::unique_ptr<plat::MediaPlayer> player;
    plat::Thread thread;
    std::atomic<bool> quit{false};
    std::int64_t shownSerial = -1;
    int shownWidth = 0, shownHeight = 0;
};

std::unique_ptr<MediaRun> Run;
std::uint64_t PlaySerial = 0;

bool IsVideoExtension(const std::string& ext) {
    // Exactly these, in upper case; any other spelling counts as music.
    return ext == "ASX" || ext == "AVI" || ext == "MPG" || ext == "WMV";
}

void RegisterMediaClass() {
    if (plat::IsWindowClass(kMediaWindowClass)) return;
    plat::WindowClassDesc desc;
    desc.name = kMediaWindowClass;
    desc.proc = plat::DefaultWindowProc;
    desc.background = 0xFF000000u;
    plat::RegisterWindowClass(desc);
}

// The media thread: keeps the sound ahead and tells the main window once the file has ended.
void PumpLoop(MediaRun* run, plat::Window notify, std::uint64_t serial) {
    while (!run->quit.load()) {
        run->player->Pump();
        // Posted rather than sent: the main thread may be blocked in StopRun's Join, and a send
        // that waited for it would deadlock.
        if (run->player->TakeEnded())
            plat::PostMessage(notify, kMediaNotify, kMediaModeStopped, static_cast<plat::LParam>(serial));
        plat::SleepMilliseconds(kPumpIntervalMs);
    }
}

// The order matters: quit ends the loop, Join waits out its last pass and sleep, and only then may
// the player that the thread was using go.
void StopRun() {
    if (!Run) return;
    Run->quit.store(true);
    Run->thread.Join();
    Run->player.reset();
    Run.reset();
}

}  // namespace

bool MediaPlay(const std::string& file, std::uint8_t loop) {
    if (file == ZV.mediaFile && ZV.mediaPlaying) return true;
    // A run can exist without a media window, so either one is enough to stop the previous play.
    if (plat::IsWindow(ZV.mediaWindow) || Run) Media_Stop();

    RegisterMediaClass();
    plat::WindowDesc desc;
    desc.className = kMediaWindowClass;
    desc.style = plat::ws::Child;
    desc.parent = ZV.mainWindow;
    desc.width = ZV.backBufferWidth;
    desc.height = ZV.backBufferHeight;
    // Without a main window the handle stays null; the file is still opened and played, and the
    // IsWindow tests skip the showing.
    ZV.mediaWindow = plat::IsWindow(ZV.mainWindow) ? plat::CreateWindow(desc) : plat::Window{};
    ZV.mediaFile = file;

    SoundManager* sound = Sound_GetManager();
    auto run = std::make_unique<MediaRun>();
    run->player = std::make_unique<plat::MediaPlayer>(sound ? sound->device.get() : nullptr);
    std::string reason;
    if (!run->player->Open(file, &reason)) {
        Log_Print("MediaPlay %s : %s", file.c_str(), reason.c_str());
        // The new run is not in Run yet, so this closes the new window and clears the flags, while
        // the player dies with the local pointer.
        Media_Stop();
        return false;
    }
    Log_Print("MediaPlay %s", file.c_str());
    run->player->Play(false);  // the loop is the window procedure's, on the stopped notification
    Run = std::move(run);
    // This flag goes by the extension alone, whereas showing the window depends on HasVideo: a WMV
    // with no video stream sets the flag but leaves the window hidden.
    ZV.videoPlaying = IsVideoExtension(Lib_GetFileExtension(file)) ? 1 : 0;
    ZV.mediaLoop = loop;
    ZV.mediaPlaying = 1;
    if (Run->player->HasVideo() && plat::IsWindow(ZV.mediaWindow))
        plat::ShowWindow(ZV.mediaWindow, plat::Show::NoActivate);
    Media_FitWindow();
    // Raised for each play that opens. If play 4's stop is still queued when play 5 starts,
    // Media_OnNotify sees 4 against 5 and drops it.
    const std::uint64_t serial = ++PlaySerial;
    MediaRun* r = Run.get();
    const plat::Window notify = ZV.mainWindow;
    Run->thread.Start([r, notify, serial] { PumpLoop(r, notify, serial); }, "media");
    return true;
}

void Media_Stop() {
    StopRun();
    if (plat::IsWindow(ZV.mediaWindow)) plat::DestroyWindow(ZV.mediaWindow);
    ZV.mediaWindow = {};
    ZV.mediaPlaying = 0;
    ZV.videoPlaying = 0;
}

void Media_Update() {
    if (!Run || !ZV.mediaPlaying || !plat::IsWindowVisible(ZV.mediaWindow)) return;
    plat::Bitmap32* surface = plat::GetWindowSurface(ZV.mediaWindow);
    if (!surface || surface->width <= 0 || surface->height <= 0) return;
    plat::MediaPlayer& player = *Run->player;
    const double now = player.Clock();
    const std::int64_t serial = player.FrameSerialAt(now);
    if (serial < 0) return;
    if (serial == Run->shownSerial && surface->width == Run->shownWidth && surface->height == Run->shownHeight)
        return;
    // The shown fields change only after a successful draw, so a failed one is tried again on the
    // next call.
    if (!player.DrawFrameAt(now, *surface)) return;
    Run->shownSerial = serial;
    Run->shownWidth = surface->width;
    Run->shownHeight = surface->height;
    plat::PresentWindow(ZV.mediaWindow);
}

void Media_OnNotify(plat::WParam mode, plat::LParam serial) {
    // The serial alone is not enough: Media_Stop does not raise it, so a stop queued just before
    // still matches, and the mediaPlaying test drops it.
    if (mode != kMediaModeStopped || static_cast<std::uint64_t>(serial) != PlaySerial || !ZV.mediaPlaying) return;
    // A file that has stopped no longer counts as playing, so the loop's MediaPlay of the same
    // file opens it again instead of taking it as still playing.
    ZV.mediaPlaying = 0;
    if (ZV.mediaLoop) {
        // A copy, because MediaPlay takes a reference and assigns ZV.mediaFile while it runs.
        const std::string file = ZV.mediaFile;
        MediaPlay(file, 1);
    } else {
        Media_Stop();
    }
}

void Media_FitWindow() {
    if (!plat::IsWindow(ZV.mediaWindow)) return;
    plat::MoveWindow(ZV.mediaWindow, 0, 0, ZV.backBufferWidth, ZV.backBufferHeight, true);
    if (Run) Run->shownSerial = -1;  // the surface was resized: draw again
    Media_Update();
}

std::uint64_t Media_PlaySerial() { return PlaySerial; }
