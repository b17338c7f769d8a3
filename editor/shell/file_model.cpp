#include "editor/shell/file_model.h"

#include <algorithm>

#include "editor/shell/commands.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/preview.h"
#include "editor/shell/shell_state.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"
#include "platform/base/path.h"
#include "runtime/core/frame.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/model3/model_pixels.h"
#include "runtime/model3/object.h"
#include "editor/shell/current.h"

void File_ImportModel(const std::string& name) {
    if (name.empty()) return;
    Group2D_ForgetListSelection();
    const int sub = ZV.subMode;
    const bool modelling = sub == 0 || (sub >= submode::Modeling3D && sub <= submode::Motion3D);
    if (modelling) PreallocateFlag = 1;
    // The replaced model goes only once its successor has loaded: a wrong name, a missing file
    // or a refused version keeps the document as it was.
    const int old = GetCurrentModelIndex();
    const int id = Model3_LoadWait(name, FileAsker::User);
    PreallocateFlag = 0;
    if (!Model3_IsLoaded(id)) {
        Frame_ResetTimer();
        return;
    }
    if (old >= 0 && old != id) Model3_Release(old);
    if (ZV.editorKind == kind::Preview) {
        PreviewMode.modelId = id;
        if (OBJECT* o = Object_Get(PreviewMode.objectId)) o->modelId = id;
    } else if (ZV.editorKind == kind::Model3D) {
        // The layer names its new model at once: its old ID is on its way out.
        const int layer = CurrentDocument;
        if (layer >= 0 && layer < Layer3D_Count() && layer < kLayer3DMax) {
            Layer3DModelIds[layer] = id;
            if (OBJECT* o = Object_Get(Layer3DObjectIds[layer])) o->modelId = id;
        }
        std::fill(VertexSelectFlags.begin(), VertexSelectFlags.end(), 0);
        std::fill(FaceSelectFlags.begin(), FaceSelectFlags.end(), 0);
        Model3DEditor_TakeImportedModel(name, id);
        // The texture panels read the new model's texels from the shared copies.
        Model3_CopyTexturesToPixels(id);
        View_FitAll();
    }
    EditorCommon_RefreshCurrentPointers();
    EditorCommon_RefreshAllDialogs();
    View_InvalidateAll();
    Frame_ResetTimer();
}

std::string File_ProposedModelName(const std::string& fileName) {
    const std::string name = plat::PathFileName(plat::NormalizeSlashes(fileName));
    if (name.empty()) return "新規.ZVP";
    // Cut at the last '.': a name without one leaves only the extension.
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? std::string() : name.substr(0, dot)) + ".ZVP";
}

void File_SaveModel3() {
    Model3* m = Shell_CurrentModel3();
    if (!m) {
        Lib_ShowMessage("保存するデータがありません。");
        return;
    }
    const std::string name =
        ChooseSaveFile(ZV.mainWindow, "ZVP", "名前を付けてファイルに保存", File_ProposedModelName(m->fileName));
    if (name.empty()) return;
    if (!Model3_Save(*m, name)) Lib_ShowMessage(name + " を保存できませんでした。");
}
