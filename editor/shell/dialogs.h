// The shell's own modeless dialogs: the kind palette EDIT_DLG, the options OPTION_DLG, the edit
// options (dialog 137), and the quit question.
//
// Does: follow the convention of every modeless dialog: a 50 ms timer, and on a tick while the
// record's refresh flag is set the controls are read again from the data; the record keeps the
// dialog's position on every message; opening an open dialog only activates it.
// Does not: save anything itself (the settings file keeps the options at exit).
#pragma once

#include <cstdint>

#include "editor/shell/shell_state.h"
#include "platform/win/win.h"

inline constexpr std::uint32_t kDialogTimerMs = 50;

// Stores the dialog's position in its record (every message).
void Dialog_StorePosition(DialogWindowRecord& record, plat::Window dialog);
// Creates the dialog once (by template name, or number when the name is empty), shows and
// activates it.
plat::Window Dialog_Open(DialogWindowRecord& record, const char* name, int number, plat::LResult (*proc)(plat::Window, std::uint32_t, plat::WParam, plat::LParam));

plat::LResult Shell_EditDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult Shell_OptionDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
plat::LResult EditOptionDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam lParam);

void Shell_OpenOptions();
void Shell_OpenEditOptions();
void Shell_ConfirmQuit();
// The polygon count the options' close stores for a typed text: atoi, clamped to 10000..65000.
int Shell_ClampPolygonCount(const std::string& text);
