// The model import and export commands of the menus through the calls a hand makes: each asks its
// chooser, a refused file keeps the document open before, and an export writes the current model
// or says why it could not.
#include <filesystem>
#include <fstream>

#include "editor/shell/commands.h"
#include "editor/shell/current.h"
#include "editor/shell/kinds.h"
#include "editor/shell/preview.h"
#include "platform/win/menu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/model3/object.h"
#include "shell_fixture.h"
#include "triangle_model.h"

using namespace shelltest;

namespace {

class ModelFiles : public ShellProgram {
protected:
    void SetUp() override {
        ShellProgram::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
        Log_CreateWindow();  // the refusals' reasons are read back from the log
    }
    void TearDown() override {
        KindDispatch_Reset();
        ShellProgram::TearDown();
    }
    // A triangle saved as Data/tri.zvp and opened into the preview through 40023; its ID.
    int OpenTriangle() {
        const std::string file = plat::PathJoin(Data(), "tri.zvp");
        EXPECT_TRUE(Model3_Save(*Test_TriangleModel(), file));
        host.ExpectOpenFile(file);
        EXPECT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
        EXPECT_TRUE(Model3_IsLoaded(PreviewMode.modelId));
        return PreviewMode.modelId;
    }
    std::string Written(const std::string& name, const std::string& bytes) {
        const std::string path = plat::PathJoin(Data(), name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool LogHas(const std::string& line) {
        host.Pump();  // lines from the loader thread arrive through the queue
        for (const std::string& s : Test_LogLines())
            if (s == line) return true;
        return false;
    }
};

struct Import {
    int id;
    const char* extension;
    const char* title;
};

const Import kImports[] = {
    {40023, "ZVP", "読み込む ZVP ファイルを選択して下さい"}, {40032, "LWO", "読み込む LWO ファイルを選択して下さい"},
    {40044, "MX", "読み込む MX ファイルを選択して下さい"},   {40046, "DXF", "読み込む DXF ファイルを選択して下さい"},
    {40047, "ROK", "読み込む ROK ファイルを選択して下さい"}, {40053, "X", "読み込む X ファイルを選択して下さい"},
    {40062, "MQO", "読み込む MQO ファイルを選択して下さい"},
};

TEST_F(ModelFiles, EachImportAsksForItsOwnFormatAndTheAnyFormatImportOffersEveryReader) {
    for (const Import& c : kImports) {
        SCOPED_TRACE(c.id);
        const int models = Model3_Count();
        host.ExpectCancel(plat::RequestKind::OpenFile);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        const plat::ModalRecord asked = host.Requests().back();
        EXPECT_FALSE(asked.file.save);
        EXPECT_EQ(asked.file.title, c.title);
        ASSERT_EQ(asked.file.filters.size(), 1u);
        EXPECT_EQ(asked.file.filters[0].pattern, std::string("*.") + c.extension);
        EXPECT_EQ(Model3_Count(), models);  // cancelled: nothing was loaded
    }
    host.ExpectCancel(plat::RequestKind::OpenFile);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40092));
    const plat::ModalRecord asked = host.Requests().back();
    EXPECT_EQ(asked.file.title, "読み込むファイルを選択して下さい");
    // Everything, then each reader's own files, in the order the readers are picked.
    const std::vector<std::string> patterns = {"*.*", "*.DXF", "*.LWO", "*.MQO", "*.MX", "*.ROK", "*.X", "*.ZVP"};
    ASSERT_EQ(asked.file.filters.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) EXPECT_EQ(asked.file.filters[i].pattern, patterns[i]) << i;
}

TEST_F(ModelFiles, AFileNoReaderTakesShowsItsBoxAndThePreviewKeepsItsModel) {
    const int kept = OpenTriangle();
    const int object = PreviewMode.objectId;
    struct Refused {
        int command;
        const char* name;
        const char* reason;
    } cases[] = {
        {40032, "m.lwo", "the LWO reader is not built yet"}, {40044, "m.mx", "the MX reader is not built yet"},
        {40046, "m.dxf", "the DXF reader is not built yet"}, {40047, "m.rok", "the ROK reader is not built yet"},
        {40062, "m.mqo", "the MQO reader is not built yet"}, {40092, "n.LWO", "the LWO reader is not built yet"},
        {40092, "n.MX", "the MX reader is not built yet"},   {40092, "n.Dxf", "the DXF reader is not built yet"},
        {40092, "n.ROK", "the ROK reader is not built yet"}, {40092, "n.MQO", "the MQO reader is not built yet"},
        {40092, "n.obj", "no reader for this extension"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Written(c.name, "not a model of any kind");
        const std::string line = path + " を開くことができませんでした。";
        host.ExpectOpenFile(path);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, line);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.command));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().text, line);
        EXPECT_TRUE(LogHas(line + " (" + c.reason + ")"));
        EXPECT_EQ(PreviewMode.modelId, kept);
        EXPECT_EQ(Object_Get(object)->modelId, kept);
        EXPECT_TRUE(Model3_IsLoaded(kept));
        EXPECT_FALSE(Model3_Get(kept)->releaseRequested);
    }
}

struct Export {
    int id;
    const char* extension;
    bool proposesModelName;
};

const Export kExports[] = {{40054, "X", false}, {40045, "MX", true}, {40048, "LWO", true}};

TEST_F(ModelFiles, AnExportWithoutACurrentModelSaysSoAndAsksNothing) {
    // Model 0 and document 0 exist, but the preview shows no model: there is nothing to write.
    ASSERT_NE(Model3_Get(0), nullptr);
    ASSERT_EQ(CurrentDocument, 0);
    PreviewMode.modelId = -1;
    for (const Export& c : kExports) {
        SCOPED_TRACE(c.id);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, "保存するデータがありません。");
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().kind, plat::RequestKind::MessageBox);
    }
    EXPECT_EQ(host.Requests().size(), std::size(kExports));
}

TEST_F(ModelFiles, AnExportAsksForANameAndAFailedWriteSaysSoAndKeepsWhatWasThere) {
    OpenTriangle();
    for (const Export& c : kExports) {
        SCOPED_TRACE(c.id);
        host.ExpectCancel(plat::RequestKind::SaveFile);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        const plat::ModalRecord asked = host.Requests().back();
        EXPECT_TRUE(asked.file.save);
        EXPECT_EQ(asked.file.title, "名前を付けてファイルに保存");
        ASSERT_EQ(asked.file.filters.size(), 1u);
        EXPECT_EQ(asked.file.filters[0].pattern, std::string("*.") + c.extension);
        EXPECT_EQ(asked.file.initialName, c.proposesModelName ? "tri.zvp" : "");
        EXPECT_TRUE(asked.file.overwritePrompt);

        // A folder stands where the file should go: the write fails and the folder stays.
        const std::string name = std::string("taken.") + c.extension;
        const std::filesystem::path taken = std::filesystem::path(Data()) / name;
        std::filesystem::create_directories(taken / "inside");
        host.ExpectSaveFile(taken.string());
        host.ExpectMessageBox(plat::MessageBoxResult::Yes, "上書きしますか");
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, name + " を保存できませんでした。");
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().text, name + " を保存できませんでした。");
        EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
    }
    // The MX and LWO writers are not built: every save ends in the box, writing nothing.
    for (const char* name : {"out.mx", "out.lwo"}) {
        SCOPED_TRACE(name);
        const std::string path = plat::PathJoin(Data(), name);
        host.ExpectSaveFile(path);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, std::string(name) + " を保存できませんでした。");
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, name == std::string("out.mx") ? 40045 : 40048));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_FALSE(plat::PathExists(path));
    }
    EXPECT_TRUE(LogHas("out.mx を保存できませんでした。 (the MX writer is not built yet)"));
    EXPECT_TRUE(LogHas("out.lwo を保存できませんでした。 (the LWO writer is not built yet)"));
}

}  // namespace
