#include "editor/shell/commands.h"

#include <cstdio>

#include "editor/shell/dialogs.h"
#include "editor/shell/file_model.h"
#include "editor/shell/views.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/shell_state.h"
#include "platform/base/path.h"
#include "platform/win/menu.h"
#include "platform/win/modal.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/core/pending.h"
#include "runtime/import/motion3_load.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3_table.h"
#include "editor/shell/current.h"

std::string DialogFolder;

namespace {

// The title of every save dialog the shared commands open.
constexpr const char* kSaveTitle = "名前を付けてファイルに保存";

std::vector<plat::FileFilter> OneExtension(const std::string& e) {
    return {plat::FileFilter{e + " Files (*." + e + ")", "*." + e}};
}

std::string Ask(plat::FileChooserRequest q, bool moveDialogFolder) {
    const plat::FileChooserResult r = plat::ChooseFile(q);
    if (!r.ok) return "";
    if (moveDialogFolder) DialogFolder = plat::CurrentFolder();
    return r.title;
}

plat::FileChooserRequest OpenRequest(plat::Window owner, const std::string& title, const std::string& defaultName) {
    plat::FileChooserRequest q;
    q.owner = owner;
    q.title = title;
    q.initialName = defaultName;
    if (DialogFolder.empty()) DialogFolder = ZV.dataFolder;
    q.initialFolder = DialogFolder;
    return q;
}

std::string ChooseOpen(const char* extension, const char* title) {
    return File_ChooseOpen(ZV.mainWindow, extension, title, "");
}

// A command whose document, reader or writer is not built yet says so in a box and the log and
// does nothing else, so that no menu item seems dead; each goes when its document is built.
void Refuse(const char* what) {
    const std::string text = std::string("*** Error *** ") + what + " は、まだ使えません。";
    Log_Print("%s", text.c_str());
    Lib_ShowMessage(text);
}

void ImportWith(const char* extension, const char* title) {
    const std::string name = ChooseOpen(extension, title);
    if (!name.empty()) File_ImportModel(name);
    Frame_ResetTimer();
}

// An export of the current model: "保存するデータがありません。" without one; else the chooser,
// proposing the model's file name as it stands or nothing, and the writer; a failed write says so.
void ExportWith(const char* extension, bool proposeModelName, bool (*write)(int id, const std::string& path)) {
    const int id = GetCurrentModelIndex();
    const Model3* m = Model3_Get(id);
    if (!m) {
        Lib_ShowMessage("保存するデータがありません。");
        Frame_ResetTimer();
        return;
    }
    // The chooser's name field takes a name; the folder is the dialog's own.
    const std::string proposed = proposeModelName ? plat::PathFileName(plat::NormalizeSlashes(m->fileName)) : "";
    const std::string name = ChooseSaveFile(ZV.mainWindow, extension, kSaveTitle, proposed);
    if (!name.empty() && !write(id, name)) Lib_ShowMessage(name + " を保存できませんでした。");
    Frame_ResetTimer();
}

}  // namespace

std::string File_ChooseOpen(plat::Window owner, const std::string& e, const std::string& title,
                            const std::string& defaultName) {
    plat::FileChooserRequest q = OpenRequest(owner, title, defaultName);
    q.filters = OneExtension(e);
    q.defaultExtension = e;
    return Ask(q, true);
}

std::string ChooseOpenFileFiltered(plat::Window owner, const std::string& filter, const std::string& title,
                                   const std::string& defaultName) {
    plat::FileChooserRequest q = OpenRequest(owner, title, defaultName);
    q.filters = plat::ParseFilterList(filter);
    return Ask(q, true);
}

std::string ChooseSaveFile(plat::Window owner, const std::string& e, const std::string& title,
                           const std::string& defaultName) {
    plat::FileChooserRequest q;
    q.owner = owner;
    q.save = true;
    q.title = title;
    q.initialName = defaultName;
    q.initialFolder = DialogFolder;
    q.filters = OneExtension(e);
    q.defaultExtension = e;
    q.overwritePrompt = true;
    return Ask(q, false);
}

bool File_ChooseFolder(std::string& out) {
    out.clear();
    plat::FolderChooserRequest q;
    q.title = "フォルダを選択して下さい";
    q.initialSelection = plat::CurrentFolder();
    const plat::FolderChooserResult r = plat::ChooseFolder(q);
    if (!r.ok) return false;
    out = r.folder;
    return true;
}

void File_SetDialogFolder(const std::string& path) { DialogFolder = path; }

bool File_Exists(const std::string& path) {
    std::FILE* f = std::fopen(plat::ResolvePath(path).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int File_ChangeDirectory(const std::string& path) { return plat::SetCurrentFolder(path) ? 0 : -1; }

std::string File_ModelFilter() {
    const char* pairs[][2] = {{"すべてのファイル", "*.*"},
                              {"\t\tDXF", "*.DXF"},
                              {"\t\tLWO ( LightWave 5.6 )", "*.LWO"},
                              {"\t\tMQO ( メタセコイア 2.2.3 )", "*.MQO"},
                              {"\t\tMX　 ( HSP 2.55 )", "*.MX"},
                              {"\t\tROK ( 六角大王 5.25 )", "*.ROK"},
                              {"\t\tX　　 ( DirectX )", "*.X"},
                              {"\t\tZVP ( Quillon 2003.03 ～ 2004 )", "*.ZVP"}};
    std::string list;
    for (auto& p : pairs) {
        list += p[0];
        list += '\0';
        list += p[1];
        list += '\0';
    }
    list += '\0';
    return list;
}

bool MenuCommand_Run(int id) {
    switch (id) {
        case 40007: Shell_ConfirmQuit(); return true;
        case 40010:
            Lib_OpenWithShell(ZV.homePage);
            Frame_ResetTimer();
            return true;
        case 40067: Shell_OpenOptions(); return true;
        // Model imports: the chooser, then the common model load.
        case 40023: ImportWith("ZVP", "読み込む ZVP ファイルを選択して下さい"); return true;
        case 40032: ImportWith("LWO", "読み込む LWO ファイルを選択して下さい"); return true;
        case 40044: ImportWith("MX", "読み込む MX ファイルを選択して下さい"); return true;
        case 40046: ImportWith("DXF", "読み込む DXF ファイルを選択して下さい"); return true;
        case 40047: ImportWith("ROK", "読み込む ROK ファイルを選択して下さい"); return true;
        case 40053: ImportWith("X", "読み込む X ファイルを選択して下さい"); return true;
        case 40062: ImportWith("MQO", "読み込む MQO ファイルを選択して下さい"); return true;
        case 40092: {
            const std::string name =
                ChooseOpenFileFiltered(ZV.mainWindow, File_ModelFilter(), "読み込むファイルを選択して下さい", "");
            if (!name.empty()) File_ImportModel(name);
            Frame_ResetTimer();
            return true;
        }
        case 40024:
            File_SaveModel3();
            Frame_ResetTimer();
            return true;
        // Model exports: the current model, never the document number, goes to the writer.
        case 40045: ExportWith("MX", true, Mx_Write); return true;
        case 40048: ExportWith("LWO", true, Lwo_Write); return true;
        case 40054: ExportWith("X", false, X_Write); return true;
        case 40055: {
            // The current model becomes a new model; the current model index, never a track or
            // part number, says which.
            if (ZV.subMode >= submode::Modeling3D && ZV.subMode <= submode::Motion3D) PreallocateFlag = 1;
            if (Model3* m = Model3_Get(GetCurrentModelIndex())) Model3_Init(*m);
            View_InvalidateAll();
            Frame_ResetTimer();
            return true;
        }
        case 40080: {
            const std::string name = ChooseOpen("ZVM", "読み込む ZVM ファイルを選択して下さい");
            if (!name.empty()) Motion3_Load(GetCurrentModelIndex(), name, FileAsker::User);
            View_InvalidateAll();
            Frame_ResetTimer();
            return true;
        }
        case 40099: {
            const std::string name = ChooseSaveFile(ZV.mainWindow, "ZVM", kSaveTitle, "");
            if (!name.empty() && !Motion3_WriteById(GetCurrentModelIndex(), name))
                Lib_ShowMessage(name + " を保存できませんでした。");
            Frame_ResetTimer();
            return true;
        }
        // waiting for the 3D objects (ZVO)
        case 40025: Refuse("ZVO の読み込み"); return true;
        case 40026: Refuse("ZVO の保存"); return true;
        // waiting for the movie (ZVV)
        case 40033: Refuse("ZVV の読み込み"); return true;
        case 40034: Refuse("ZVV の保存"); return true;
        // waiting for the chip map (MAP2)
        case 53: Refuse("MAP2 の読み込み"); return true;
        case 54: Refuse("MAP2 の保存"); return true;
        // waiting for the collision data (ZVC)
        case 40063: Refuse("ZVC の読み込み"); return true;
        case 40064: Refuse("ZVC の保存"); return true;
        case 40065: Refuse("３Ｄコリジョン 読み込み"); return true;
        case 40066: Refuse("背景表示用 読み込み"); return true;
        // waiting for the 2D bone models (ZVB) and 2D objects (ZVA)
        case 40095: Refuse("ZVB の読み込み"); return true;
        case 40097: Refuse("ZVB の保存"); return true;
        case 40101: Refuse("ZVA の新規作成"); return true;  // the 2D object dialogs' refresh
        case 40104: Refuse("ZVA の読み込み"); return true;
        case 40106: Refuse("ZVA の保存"); return true;
        case 40076: View_AddRandomWindow(); return true;
        default: return false;
    }
}

namespace {

// The text of the enabled item `id` of a menu, its shortcut text left out; "" when there is none.
std::string EnabledItemText(const std::vector<plat::MenuItemTemplate>& items, int id) {
    for (const plat::MenuItemTemplate& item : items) {
        if (item.popup) {
            if (item.grayed) continue;  // a grayed popup opens nothing
            const std::string text = EnabledItemText(item.children, id);
            if (!text.empty()) return text;
        } else if (!item.separator && item.id == id && !item.grayed) {
            return item.text.substr(0, item.text.find('\t'));
        }
    }
    return "";
}

}  // namespace

void MenuCommand_RefuseUnhandled(int id) {
    const plat::Menu menu = plat::GetMenu(ZV.mainWindow);
    if (!plat::IsMenu(menu) || !plat::GetMenuItemState(menu, id).enabled) return;
    const std::string text = EnabledItemText(plat::GetMenuItems(menu), id);
    if (!text.empty()) Refuse(text.c_str());
}
