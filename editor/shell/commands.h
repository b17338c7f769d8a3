// The menu commands every kind shares, and the file and folder choosers they ask.
//
// Does: run the shell's handler of a command identifier (after which the hook hands the same
// identifier to the kind); ask the choosers with one remembered start folder and return the
// chosen file's name alone ("" when cancelled), its folder having become the current folder.
// Does not: read or write documents whose readers are not built: those commands refuse with a
// message box and a log line (marked waiting in commands.cpp).
#pragma once

#include <string>

#include "platform/win/win.h"

// True when the shell's table has a handler for the identifier (it then ran).
bool MenuCommand_Run(int id);
// A command of the main window's menu that neither the shell nor the kind handles (the kind's
// editor is not built, or the item has no handler at all) says so, naming the item.
void MenuCommand_RefuseUnhandled(int id);

// The start folder of the next open or save dialog; empty until the first open.
extern std::string DialogFolder;

std::string File_ChooseOpen(plat::Window owner, const std::string& extension, const std::string& title,
                            const std::string& defaultName);
// `filter`: description / pattern pairs separated by zeros and ended by an empty entry.
std::string ChooseOpenFileFiltered(plat::Window owner, const std::string& filter, const std::string& title,
                                   const std::string& defaultName);
std::string ChooseSaveFile(plat::Window owner, const std::string& extension, const std::string& title,
                           const std::string& defaultName);
// True and the chosen folder in `out` when one was chosen; false and `out` empty when cancelled.
bool File_ChooseFolder(std::string& out);
void File_SetDialogFolder(const std::string& path);
bool File_Exists(const std::string& path);
int File_ChangeDirectory(const std::string& path);

// The filter of the any-format model import.
std::string File_ModelFilter();
