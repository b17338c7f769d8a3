// The program's entry routine and its main loop: the start-up of the library and the editor
// shell, the command-line open, the message loop with its routing before dispatch, the idle pass
// and the view scheduler, and the close.
//
// Does: run everything on the main thread, in-process, under whatever host is installed (the
// desktop host in the program, the headless host in tests); give the pure rules (view
// scheduling, wheel routing, the command line, the movie camera of a view) as functions of their
// inputs.
// Does not: construct or destroy the library's globals (the program does, around the entry), or
// own the host (the program or the test does).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win/win.h"
#include "runtime/core/lib_core.h"

struct ShellEntryOptions {
    // The command line as one text: a quoted path, or empty.
    std::string commandLine;
    // Called on every turn of the loop that finds no message, and while the loop waits in a
    // pause: the desktop host draws and polls its input here.
    std::function<void()> hostPump;
    // More than 0: a close is posted to the main window after this many idle passes (the
    // program's smoke test).
    int closeAfterIdlePasses = 0;
};

// The whole program: start-up, loop, close. -1 when the library cannot start, else the exit
// code the quit message carries.
int Shell_WinMain(const ShellEntryOptions& options);

// ---- the parts, for the entry and for tests
// The start-up up to the loop. False when the library could not start (the message was asked
// of the host).
bool Shell_StartUp(const std::string& commandLine);
// The loop until the quit message; returns its code.
int Shell_MessageLoop(const ShellEntryOptions& options);
// The routing of one taken message before translate and dispatch: key-ups to the editors,
// the wheel to the shell's handlers, the modeless dialogs' keyboard navigation. True when a
// dialog took the message (it is then not dispatched).
bool Shell_RouteMessage(plat::Message& m);
// One idle pass.
void Shell_IdlePass();
// Idle passes run since the loop started (tests and the smoke test read it).
int Shell_IdlePassCount();

// ---- view scheduler
// The candidate among the first `count` views: in use and waiting, the greatest age, ties to
// the lower index; -1 when none waits.
int View_PickCandidate(const ViewWindow* views, int count);
// Ages the views of the current sub-mode, picks the view to render and renders it; the view
// rendered, or -1 when none waited. A view whose frame was skipped keeps its redraw request.
int View_Schedule();

// ---- rules
// The active window counts for the wheel: the main window, a view window 1..count-1 in use of
// the current sub-mode, or one of the key and motion dialogs.
bool Shell_WheelCounts(plat::Window active);
// The name a command line means: its first and last characters dropped, when it is at least
// two characters long and begins with a double quote; none otherwise.
std::optional<std::string> Shell_CommandLineName(const std::string& commandLine);
// True when the name is a ZVP model (the extension "zvp" in any case).
bool Shell_IsModelName(const std::string& name);

// The camera of a movie view by its projection: eye and target.
struct ViewCamera {
    float eye[3] = {0, 0, 0};
    float target[3] = {0, 0, 0};
};
// `movieEye` and `movieTarget` are the movie's current camera (projections 0 and 4).
ViewCamera View_MovieCamera(const ViewWindow& view, const float movieEye[3], const float movieTarget[3]);
