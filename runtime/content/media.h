// Media playback of the runtime: one music or video file at a time, over the render area.
//
// Does: MediaPlay and Media_Stop with the media player's state of ZV (media window, playing, loop,
// current file, the video flag videoPlaying); the media window, a child of the main window at
// (0, 0) with the back buffer's size, shown only while a file with a video stream plays; a media
// thread that decodes the sound ahead and posts the stopped notification (kMediaNotify with mode
// kMediaModeStopped) to the main window when the file ends; Media_Update, which shows the due
// frame in the media window.
// Does not: handle the notification (the main window's procedure does, Window_MsgProc), write
// AVI files, or show a message for a file that cannot play (MediaPlay logs one line).
//
// Threads: everything here belongs to the main thread except the media thread's pump, which
// touches only the player (it has its own lock) and posts the notification.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"

// The media window's mode notification, posted to the main window: wParam the mode, lParam the
// serial number of the play it belongs to (a notification of an earlier play is ignored).
inline constexpr std::uint32_t kMediaNotify = plat::msg::App + 0x120;
inline constexpr plat::WParam kMediaModeStopped = 525;

// Plays `file` (relative to the current folder) once or looping. True at once when it is the
// current file and plays. False, with one log line and nothing playing, when it cannot play; the
// name stays the current file.
bool MediaPlay(const std::string& file, std::uint8_t loop);
// Stops and closes the media window; playing and video become 0.
void Media_Stop();
// Shows the frame due now in the media window; does nothing when that frame is already shown
// (so a second call in one pass does nothing).
void Media_Update();

// The main window's handling of the notification: a stopped mode of the current play no longer
// counts as playing; with loop the current file plays again from its start, else Media_Stop.
void Media_OnNotify(plat::WParam mode, plat::LParam serial);
// Moves the media window (when one exists) to (0, 0) with the back buffer's size.
void Media_FitWindow();

// The serial number of the current play (tests post notifications with it).
std::uint64_t Media_PlaySerial();
