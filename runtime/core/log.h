// The library's two ways of reporting: the "Log" window with its list box, and the message box
// of every subsystem. Also the hand-off of a document or address to the desktop's opener.
//
// Does: create the log window once in the program's life; add formatted lines (cut to 255
// characters) from any thread, lines from other threads being queued under a lock and added by
// the main thread; drop lines while no log window exists or after it was closed.
// Does not: keep lines anywhere else (a line nobody can see is lost), or write files.
#pragma once

#include <string>

#include "platform/win/win.h"

// Creates the "Log" window (class "LogWin") with its list box, once; later calls do nothing,
// also after the user closed it.
void Log_CreateWindow();
// printf-style. Text from files or users goes in as the argument of "%s", never as the format.
void Log_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Same arguments, no effect.
void Log_Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds the lines other threads queued (the log window does it when woken; the main thread's own
// Log_Print does it first, so lines keep their order).
void Log_FlushQueued();

plat::Window Log_Window();
plat::Window Log_ListBox();
// Forgets the log window entirely, so a fresh window system can have one again (tests).
void Log_ResetForTests();

// A message box owned by the main window with the library's caption, then the frame timer reset.
void Lib_ShowMessage(const std::string& text);
// Opens a file or address with the desktop's opener (one argument, no shell).
bool Lib_OpenWithShell(const std::string& target);
