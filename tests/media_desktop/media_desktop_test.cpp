// The suite in the desktop host's real window plays a test .MPG as a movie's play will: the media
// window shows the video over the render area at (0, 0) with the back buffer's size (probes of the
// screen), follows a resize of the main window, and is gone at the end of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/shell/entry.h"
#include "editor/shell/shell_state.h"
#include "platform/base/clock.h"
#include "platform/base/path.h"
#include "platform/gfx/device.h"
#include "platform/media/media.h"
#include "runtime/content/media.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/sound/sound.h"
#include "program_folder.h"
#include "tests/host/support/desktop_fixture.h"
#include "tests/media/support/media_files.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// A colour no part of the suite's own window draws.
constexpr std::uint32_t kVideoColour = 0xFF20C0A0;
// MPEG-1 coding and the conversion to YUV and back shift the colour a little, so an exact
// comparison would fail.
bool IsFrameColour(std::uint32_t c) { return Near(c, kVideoColour, 40); }

// The centre of the part of a window's client area that is on the screen.
plat::Point VisibleCentre(plat::Window w) {
    // Clips the client area to the screen before halving, so the probe stays inside the captured
    // picture. An origin at x = -100 with a width of 400 gives 0 to 300 and a centre of 150 on a
    // wide enough screen. Some part of the window must be on the screen.
    plat::Point o = plat::ClientOriginOnScreen(w);
    plat::Rect r = plat::GetClientRect(w);
    int right = std::min(o.x + r.Width(), plat::testing::kScreenW), bottom = std::min(o.y + r.Height(), plat::testing::kScreenH);
    return {(std::max(o.x, 0) + right) / 2, (std::max(o.y, 0) + bottom) / 2};
}

// Shell_WinMain runs the suite's own loop, so the checks live in the hostPump callback as a small
// state machine: play, probe, resize, probe, wait for the end, close.
TEST(MediaDesktop, TheVideoShowsOverTheRenderAreaFollowsAResizeAndGoesAtItsEnd) {
    plat::DesktopHost* host = plat::testing::Desktop();
    if (!host) GTEST_SKIP() << "no GL context on this machine";
    const std::string start = plat::CurrentFolder();
    const fs::path root = Test_MakeProgramFolder("quillon_media_desktop");
    Spec clip{"mpeg", Video::Mpeg1, Sound::None};
    clip.frames = 50;  // two seconds
    clip.colour = kVideoColour;
    ASSERT_TRUE(WriteMedia((root / "prog" / "Data" / "clip.MPG").string(), clip));
    Log_ResetForTests();
    Lib_StartGlobals();
    Shell_ResetState();
    Sound_SetOutput(plat::AudioBackend::Null);
    ZV.modulePath = (root / "prog" / "quillon").string();
    // The description arrives by value, so the host's GL context can be put into it before the
    // device is created.
    Dev.factory = [host](plat::gfx::DeviceDesc desc, std::string* err) {
        desc.context = host->DeviceContext();
        return plat::gfx::Device::Create(std::move(desc), err);
    };
    bool modal = false;
    // Presses Return from the third frame on, so that an unexpected box can be dismissed and
    // reported by the check on modal instead of holding up the run.
    host->OnModalFrame([&](int frame) {
        modal = true;
        if (frame > 2) plat::testing::PushKey(SDLK_RETURN, true), plat::testing::PushKey(SDLK_RETURN, false);
    });

    enum class Step { Start, Shown, Resized, Ended, Done } step = Step::Start;
    int passes = 0, waited = 0;
    plat::Bitmap32 shot;
    ShellEntryOptions options;
    options.closeAfterIdlePasses = 200000;  // a safety net only
    options.hostPump = [&] {
        // The main window is created inside Shell_WinMain, so the host can be given it only from
        // here, once it exists.
        if (!plat::IsWindow(host->MainWindow()) && plat::IsWindow(ZV.mainWindow)) host->SetMainWindow(ZV.mainWindow);
        ++passes;
        switch (step) {
            case Step::Start:
                // The first 19 passes only count, which lets the suite run a little before
                // playback starts on the 20th.
                if (passes < 20) break;
                EXPECT_TRUE(MediaPlay("clip.MPG", 0));
                step = Step::Shown;
                break;
            case Step::Shown: {
                // Without a captured frame the step stays as it is and the next pass tries again.
                // The checks use EXPECT because an ASSERT would merely leave the lambda and repeat
                // the step.
                if (!host->CaptureFrame(shot)) break;
                EXPECT_TRUE(plat::IsWindowVisible(ZV.mediaWindow));
                plat::Point origin = plat::ClientOriginOnScreen(ZV.mediaWindow);
                EXPECT_EQ(origin.x, plat::ClientOriginOnScreen(ZV.mainWindow).x);
                EXPECT_EQ(origin.y, plat::ClientOriginOnScreen(ZV.mainWindow).y);
                EXPECT_EQ(plat::GetClientRect(ZV.mediaWindow).Width(), ZV.backBufferWidth);
                EXPECT_EQ(plat::GetClientRect(ZV.mediaWindow).Height(), ZV.backBufferHeight);
                plat::Point c = VisibleCentre(ZV.mediaWindow);
                EXPECT_TRUE(IsFrameColour(shot.At(c.x, c.y))) << std::hex << shot.At(c.x, c.y);
                plat::Rect outer = plat::GetWindowRect(ZV.mainWindow);
                // Only the width changes, so the window keeps its top left corner. The result is
                // checked on a later pass, after the suite has had a chance to handle the resize.
                plat::MoveWindow(ZV.mainWindow, outer.left, outer.top, outer.Width() - 200, outer.Height(), true);
                step = Step::Resized;
                break;
            }
            case Step::Resized: {
                if (!host->CaptureFrame(shot)) break;
                EXPECT_EQ(plat::GetClientRect(ZV.mediaWindow).Width(), ZV.backBufferWidth);
                EXPECT_EQ(plat::GetClientRect(ZV.mediaWindow).Height(), ZV.backBufferHeight);
                plat::Point c = VisibleCentre(ZV.mediaWindow);
                EXPECT_TRUE(IsFrameColour(shot.At(c.x, c.y))) << std::hex << shot.At(c.x, c.y);
                step = Step::Ended;
                break;
            }
            case Step::Ended:
                host->Frame();
                // Waits up to 4999 sleeps of 2 ms, about ten seconds for a two-second clip, so a
                // media window that never closes fails the check below rather than hanging the
                // test.
                if (plat::IsWindow(ZV.mediaWindow) && ++waited < 5000) {
                    plat::SleepMilliseconds(2);
                    break;
                }
                EXPECT_FALSE(plat::IsWindow(ZV.mediaWindow)) << "the media window outlived its file";
                EXPECT_EQ(ZV.mediaPlaying, 0);
                if (host->CaptureFrame(shot)) {
                    plat::Point c = VisibleCentre(ZV.mainWindow);
                    EXPECT_FALSE(IsFrameColour(shot.At(c.x, c.y))) << "the video still shows";
                }
                step = Step::Done;
                // Posted once, since the step is already Done; later passes just keep the host
                // drawing until the loop quits.
                plat::PostMessage(ZV.mainWindow, plat::msg::Close, 0, 0);
                break;
            case Step::Done:
                host->Frame();
                break;
        }
    };
    Shell_WinMain(options);
    // Catches a loop that ended early, for example through closeAfterIdlePasses, with some checks
    // never reached.
    EXPECT_EQ(step, Step::Done);
    EXPECT_FALSE(modal) << "a box was shown";

    // The callback refers to the local modal, and the host outlives this test, so it must be
    // cleared before returning.
    host->OnModalFrame(nullptr);
    Lib_StopGlobals();
    Dev.factory = nullptr;
    plat::ResetWindowSystem();
    Sound_SetOutput(plat::AudioBackend::Sdl);
    Log_ResetForTests();
    // Leaves the temporary tree before it is deleted, as some platforms refuse to remove the
    // current folder.
    plat::SetCurrentFolder(start);
    fs::remove_all(root);
}

}  // namespace
