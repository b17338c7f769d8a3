/*
 * Runs the shell's modeless dialogs (kind palette, options, edit options) and the question before
 * quitting. Dialog_Open creates or reuses the window kept in a DialogWindowRecord, and the
 * dialog's procedure turns button commands into changes of the shared settings. The controls are
 * loaded the other way round: each procedure starts a timer at InitDialog, and the next message
 * that finds the record's refresh flag set reloads the check marks from the settings. Code that
 * changes such a setting elsewhere therefore sets the flag instead of touching the controls.
 */
#include "editor/shell/dialogs.h"

#include <algorithm>
#include <cstdlib>

#include "editor/shell/kinds.h"
#include "editor/shell/pending_shell.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/modal.h"
#include "runtime/core/device.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "editor/shell/current.h"
#include "editor/shell/views.h"

namespace {

// Windows keeps timer identifiers per window, so the three dialogs can share this one.
constexpr int kTimerId = 1;

// A tick (any message but a command) while the record asks for a refresh: true once, and the
// flag is cleared.
bool TakeRefresh(DialogWindowRecord& record, std::uint32_t message) {
    // Dialog_Open stores the handle after creation returns, so on a first opening the flag set
    // during InitDialog waits here until the record has its window. Commands are left out so that
    // they cannot use up the flag.
    if (message == plat::msg::Command || !record.window || record.refresh != 1) return false;
    record.refresh = 0;
    return true;
}

void Check(plat::Window d, int id, bool on) { plat::CheckDlgButton(d, id, on ? 1 : 0); }

// The palette's buttons and the kinds they stand for.
struct PaletteButton {
    int id, kind;
};
// Serves the check marks only; the command switch in Shell_EditDlgProc repeats the same
// identifiers, so a new button has to go into both.
constexpr PaletteButton kPalette[] = {{1100, kind::Preview}, {1109, kind::Model2D},  {1110, kind::Model3D},
                                      {1114, kind::Particle}, {1105, kind::Effect},  {1108, kind::Map2},
                                      {1101, kind::Collision}, {1095, kind::Movie},  {1106, kind::Program}};

}  // namespace

// Called at the top of each dialog procedure, so the record follows the window as it is moved and
// keeps the last place after it is gone.
void Dialog_StorePosition(DialogWindowRecord& record, plat::Window dialog) {
    if (!plat::IsWindow(dialog)) return;
    const plat::Rect r = plat::GetWindowRect(dialog);
    record.x = r.left;
    record.y = r.top;
}

plat::Window Dialog_Open(DialogWindowRecord& record, const char* name, int number,
                         plat::LResult (*proc)(plat::Window, std::uint32_t, plat::WParam, plat::LParam)) {
    // Asks whether the window still exists rather than whether the handle is null, so a handle
    // left over from a destroyed dialog leads to a new one. An open dialog is merely activated.
    if (!plat::IsWindow(record.window)) {
        record.window = plat::CreateDialog(name, number, ZV.mainWindow, proc);
        plat::ShowWindow(record.window, plat::Show::Normal);
    }
    plat::SetActiveWindow(record.window);
    return record.window;
}

plat::LResult Shell_EditDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam) {
    DialogWindowRecord& rec = ShellDialog.editPalette;
    Dialog_StorePosition(rec, dialog);
    EditorCommon_RefreshCurrentPointers();
    if (message == plat::msg::InitDialog) {
        plat::SetTimer(dialog, kTimerId, kDialogTimerMs);
        rec.refresh = 1;
        return 1;
    }
    if (message == plat::msg::Command) {
        // The whole wParam is compared. A button click carries 0 in its upper half and so equals
        // the control identifier; notifications with another code there match no case.
        switch (static_cast<int>(wParam)) {
            case 1095: Kind_SwitchToMovie(); return 1;
            case 1109: Kind_SwitchTo2DModel(); return 1;
            case 1110: Kind_SwitchTo3DModel(); return 1;
            case 1101: Kind_SwitchTo(kind::Collision); return 1;
            case 1105: Kind_SwitchTo(kind::Effect); return 1;
            case 1106: Kind_SwitchTo(kind::Program); return 1;
            case 1108: Kind_SwitchTo(kind::Map2); return 1;
            case 1114: Kind_SwitchTo(kind::Particle); return 1;
            case 1100: Kind_SwitchToPreview(); return 1;
            default: return 0;
        }
    }
    if (TakeRefresh(rec, message))
        for (const PaletteButton& b : kPalette) Check(dialog, b.id, b.kind == ZV.editorKind);
    return 0;
}

// Text without a number reads as 0 and gives 10000, "20000x" gives 20000, and "99999999999" gives
// 65000. A number too long even for long long is held at that type's limit by strtoll and clamped
// in the same way.
int Shell_ClampPolygonCount(const std::string& text) {
    // Read as atoi reads it (leading blanks, a sign, digits), but wide enough that a long number
    // is large rather than wrapped into a small or negative int.
    const long long typed = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(typed, 10000, 65000));
}

plat::LResult Shell_OptionDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam) {
    DialogWindowRecord& rec = ShellDialog.options;
    Dialog_StorePosition(rec, dialog);
    if (message == plat::msg::InitDialog) {
        plat::SetTimer(dialog, kTimerId, kDialogTimerMs);
        rec.refresh = 1;
        return 1;
    }
    // Clamped because it indexes the per-sub-mode arrays below, in the commands as well as in the
    // refresh.
    const int sub = std::clamp(ZV.subMode, 0, kSubModeCount - 1);
    if (message == plat::msg::Command) {
        switch (static_cast<int>(wParam)) {
            case 1343: Device_SetAntiAlias(ZV.antiAlias != 1); break;
            // Flipping by 1 - x relies on the value being 0 or 1; a 2 would turn into -1. The same
            // holds for the other switches written this way.
            case 1345: LightOption = 1 - LightOption; break;
            case 1346: EditedViewOnly = 1 - EditedViewOnly; break;
            case 1349: Shell.grid = 1 - Shell.grid; break;
            case 1350: Shell.toonShader = 1 - Shell.toonShader; break;
            case 1353: Shell.reverseWheel = Shell.reverseWheel ? 0 : 1; break;
            // Both shadow buttons share one field, so choosing one drops the other: from 30 this
            // button gives 20, and pressing it again gives 0.
            case 1347: Shell.shadowMode = Shell.shadowMode == 20 ? 0 : 20; break;
            case 1348: Shell.shadowMode = Shell.shadowMode == 30 ? 0 : 30; break;
            case 1351: {
                // Flips the state in force now, then writes it both to the sub-mode's slot, which
                // the check mark shows, and to the live setting. CPU possession below works the
                // same way.
                const bool on = !V_SyncGet();
                Shell.vSyncBySubMode[sub] = on ? 1 : 0;
                V_SyncSet(on);
                break;
            }
            case 1352: {
                const bool on = !CPU_PossessionGet();
                Shell.cpuPossessionBySubMode[sub] = on ? 1 : 0;
                CPU_PossessionSet(on);
                break;
            }
            case 1344:
                // The text has to be read before the window is destroyed, since the field goes
                // with it. The count is taken over here alone, so typing has no effect until this
                // button is pressed.
                Shell.maxPolygonCount = Shell_ClampPolygonCount(plat::GetDlgItemText(dialog, 1012));
                plat::DestroyWindow(dialog);
                rec.window = plat::Window{};
                return 1;
            default: return 0;  // the close box among them: the dialog stays
        }
        // Reached after each toggle, so the check marks are reloaded from the stored values rather
        // than from what the button displays.
        rec.refresh = 1;
        return 1;
    }
    if (TakeRefresh(rec, message)) {
        // These options affect the views too, so they are redrawn along with the check marks.
        View_InvalidateAll();
        Check(dialog, 1346, EditedViewOnly == 1);
        Check(dialog, 1343, ZV.antiAlias == 1);
        Check(dialog, 1349, Shell.grid == 1);
        Check(dialog, 1345, LightOption == 1);
        Check(dialog, 1353, Shell.reverseWheel != 0);
        Check(dialog, 1351, Shell.vSyncBySubMode[sub] != 0);
        Check(dialog, 1352, Shell.cpuPossessionBySubMode[sub] != 0);
        Check(dialog, 1347, Shell.shadowMode == 20);
        Check(dialog, 1348, Shell.shadowMode == 30);
        Check(dialog, 1350, Shell.toonShader == 1);
        plat::SetDlgItemInt(dialog, 1012, Shell.maxPolygonCount, true);
    }
    return 0;
}

plat::LResult EditOptionDlgProc(plat::Window dialog, std::uint32_t message, plat::WParam wParam, plat::LParam) {
    DialogWindowRecord& rec = ShellDialog.editOptions;
    Dialog_StorePosition(rec, dialog);
    if (message == plat::msg::InitDialog) {
        plat::SetTimer(dialog, kTimerId, kDialogTimerMs);
        rec.refresh = 1;
        return 1;
    }
    if (message == plat::msg::Command) {
        const int id = static_cast<int>(wParam);
        // Anything but the two shader buttons is left unhandled; 77 stores mode 0 and 78 stores
        // mode 1.
        if (id != 77 && id != 78) return 0;
        ZV.settings.shaderMode = id == 78 ? 1 : 0;
        EditorCommon_RefreshAllDialogs();
        return 1;
    }
    if (TakeRefresh(rec, message)) {
        Check(dialog, 77, ZV.settings.shaderMode == 0);
        Check(dialog, 78, ZV.settings.shaderMode == 1);
        View_InvalidateAll();
    }
    return 0;
}

void Shell_OpenOptions() { Dialog_Open(ShellDialog.options, "OPTION_DLG", 0, Shell_OptionDlgProc); }

void Shell_OpenEditOptions() {
    // Must be read before Dialog_Open, which fills in the window. Only a newly created dialog is
    // moved to its start place; one already open stays where the user put it.
    const bool wasOpen = plat::IsWindow(ShellDialog.editOptions.window);
    const plat::Window d = Dialog_Open(ShellDialog.editOptions, "", 137, EditOptionDlgProc);
    if (!wasOpen && d) {
        const plat::Rect r = plat::GetWindowRect(d);
        // Moves the dialog while passing its own width and height back, so the size from the
        // template is kept.
        plat::MoveWindow(d, 180, 48, r.Width(), r.Height(), true);
    }
}

// The text asks whether it is all right to quit. Yes sends Close to the main window, and
// SendMessage returns once that has been handled.
void Shell_ConfirmQuit() {
    plat::MessageBoxRequest q;
    q.owner = ZV.mainWindow;
    q.text = "終了しても、よろしいですか？";
    q.caption = kLibTitle;
    q.buttons = plat::MessageBoxButtons::YesNo;
    q.icon = plat::MessageBoxIcon::Question;
    if (plat::ShowMessageBox(q) == plat::MessageBoxResult::Yes) plat::SendMessage(ZV.mainWindow, plat::msg::Close, 0, 0);
    // Runs after either answer, because the modal question holds this function up for as long as
    // the user takes to reply.
    Frame_ResetTimer();
}
