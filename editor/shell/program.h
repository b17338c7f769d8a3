// The suite as a program: the desktop host, the library's globals around the entry, the command
// line and the smoke-test switch.
// Does: open the desktop host (SDL window with ImGui) and let the 3D device draw with its GL
// context; turn the program's arguments into the entry's command line (the first argument, as
// one quoted path); read QUILLON_CLOSE_AFTER_PASSES (a close is posted to the main window after
// that many idle passes, so a test can run the real program and see it exit).
// Does not: run anything of the shell itself (entry.h does).
#pragma once

#include <string>

// The entry's command line from the program's arguments: the first one in double quotes, or
// empty without one.
std::string Shell_CommandLineFromArgs(int argc, char** argv);

// The whole program; its result is the process's exit code.
int Shell_RunProgram(int argc, char** argv);
