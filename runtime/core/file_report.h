// How a refused file is reported: who asked for it decides whether the user sees a box.
//
// Does: the two log lines of a file that cannot be opened or that breaks a reader's checks,
// each with its reason (the system's text, or the field and offset), and the box
// "%s を開くことができませんでした。" when the user asked for the file through a command. From the
// loader thread the box goes through the marshalled message box and blocks that thread only.
// Does not: the format's own boxes (wrong magic, too old, too new): the readers' fronts show
// those whoever asked.
#pragma once

#include <cstdint>
#include <string>

// Who asked for a file. A game or a script loading through the runtime API, and a file named
// inside another file, are the program: their refusals go to the log only.
enum class FileAsker : std::uint8_t { Program, User };

// "%s を開くことができませんでした。 (reason)" in the log; the box too when the user asked.
void Lib_ReportCannotOpen(const std::string& path, const std::string& reason, FileAsker asker);
// The image and sound readers' line "*** ERROR *** %s Loadできませんでした。 (reason)" in the log;
// the box "%s を開くことができませんでした。" too when the user asked.
void Lib_ReportLoadError(const std::string& path, const std::string& reason, FileAsker asker);
// The reason of a failed open or read: the system's text for an errno value.
std::string Lib_OpenErrorReason(int error);
