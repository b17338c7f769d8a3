// The model import and export commands of the menus through the calls a hand makes: each asks its
// chooser, a refused file keeps the document open before, and an export writes the current model
// or says why it could not.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/shell/commands.h"
#include "editor/shell/current.h"
#include "editor/shell/kinds.h"
#include "editor/shell/preview.h"
#include "platform/win/menu.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/model3/object.h"
#include "shell_fixture.h"
#include "triangle_model.h"

using namespace shelltest;

namespace {

// Starts the shell for each test, which then follows one pattern: queue the answers with
// host.Expect calls, send a menu command, and read back what was asked from host.Requests(). The
// order matters, because a chooser or box is answered while the command runs, and a request with
// no queued answer fails the test.
class ModelFiles : public ShellProgram {
protected:
    // The start is asserted, so when it fails googletest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        ShellProgram::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
        Log_CreateWindow();  // the refusals' reasons are read back from the log
    }
    // A test may have switched to the modelling kind, so the dispatch is reset first, while the
    // base class still has the program up.
    void TearDown() override {
        KindDispatch_Reset();
        ShellProgram::TearDown();
    }
    // A triangle saved as Data/tri.zvp and opened into the preview through 40023; its ID.
    int OpenTriangle() {
        // The checks here are EXPECT and not ASSERT because the function returns a value, and a
        // googletest ASSERT can only leave a void function. A failed open therefore shows up in
        // the caller as well.
        const std::string file = plat::PathJoin(Data(), "tri.zvp");
        EXPECT_TRUE(Model3_Save(*Test_TriangleModel(), file));
        host.ExpectOpenFile(file);
        EXPECT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
        EXPECT_TRUE(Model3_IsLoaded(PreviewMode.modelId));
        return PreviewMode.modelId;
    }
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before a command opens it. Binary mode and the string's own length keep zero bytes
    // and line ends as given.
    std::string Written(const std::string& name, const std::string& bytes) {
        const std::string path = plat::PathJoin(Data(), name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Compares whole lines over the entire log of the test, so a line left by an earlier step also
    // counts. Callers looping over cases need a text that differs for each case.
    bool LogHas(const std::string& line) {
        host.Pump();  // lines from the loader thread arrive through the queue
        for (const std::string& s : Test_LogLines())
            if (s == line) return true;
        return false;
    }
};

// One import command with what its chooser must show. The extension is stored without the "*."
// that the filter pattern puts before it.
struct Import {
    int id;
    const char* extension;
    const char* title;
};

// Commands bound to a single format. The any-format import, 40092, has several filters and is
// checked separately after the loop.
const Import kImports[] = {
    {40023, "ZVP", "読み込む ZVP ファイルを選択して下さい"}, {40032, "LWO", "読み込む LWO ファイルを選択して下さい"},
    {40044, "MX", "読み込む MX ファイルを選択して下さい"},   {40046, "DXF", "読み込む DXF ファイルを選択して下さい"},
    {40047, "ROK", "読み込む ROK ファイルを選択して下さい"}, {40053, "X", "読み込む X ファイルを選択して下さい"},
    {40062, "MQO", "読み込む MQO ファイルを選択して下さい"},
};

TEST_F(ModelFiles, EachImportAsksForItsOwnFormatAndTheAnyFormatImportOffersEveryReader) {
    for (const Import& c : kImports) {
        SCOPED_TRACE(c.id);
        // Taken before the command, so the comparison after the cancel does not depend on how many
        // models the start left in the table.
        const int models = Model3_Count();
        host.ExpectCancel(plat::RequestKind::OpenFile);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        const plat::ModalRecord asked = host.Requests().back();
        EXPECT_FALSE(asked.file.save);
        EXPECT_EQ(asked.file.title, c.title);
        // Fatal on a mismatch, since the next check reads element 0.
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
    // The sizes must agree before the loop below indexes both lists with the same i.
    ASSERT_EQ(asked.file.filters.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) EXPECT_EQ(asked.file.filters[i].pattern, patterns[i]) << i;
}

TEST_F(ModelFiles, AFileNoReaderTakesShowsItsBoxAndThePreviewKeepsItsModel) {
    const int kept = OpenTriangle();
    const int object = PreviewMode.objectId;
    // The 40092 rows show that the reader is picked by extension whatever its case, as "n.Dxf"
    // reaches the DXF reader. The m and n names keep each path distinct, so the log line of one
    // row cannot satisfy the check of another.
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
        // The box shows this text alone. The log repeats it with the reason in brackets, which is
        // how the test tells an unbuilt reader from an unknown extension.
        const std::string line = path + " を開くことができませんでした。";
        host.ExpectOpenFile(path);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, line);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.command));
        // Zero means both queued answers were used: the chooser opened and the box followed. Had
        // the box not come, one answer would be left here.
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().text, line);
        EXPECT_TRUE(LogHas(line + " (" + c.reason + ")"));
        // The preview and its object each hold a model ID, so both are checked.
        EXPECT_EQ(PreviewMode.modelId, kept);
        EXPECT_EQ(Object_Get(object)->modelId, kept);
        EXPECT_TRUE(Model3_IsLoaded(kept));
        // A replaced model is first flagged and goes later in Model3_ProcessReleases. Being loaded
        // would not prove it is kept, so the flag has to be clear too.
        EXPECT_FALSE(Model3_Get(kept)->releaseRequested);
    }
}

// One export command. proposesModelName tells whether the chooser starts with the current model's
// file name, such as "tri.zvp", or with an empty name.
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
    // An ID of -1 is how the preview says it shows no model. It is set after the two asserts,
    // which prove that a model and a document were there to be written by mistake.
    PreviewMode.modelId = -1;
    for (const Export& c : kExports) {
        SCOPED_TRACE(c.id);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, "保存するデータがありません。");
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.id));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().kind, plat::RequestKind::MessageBox);
    }
    // Counts from the start of the test: three commands, three boxes. A chooser opened before a
    // box would raise the total.
    EXPECT_EQ(host.Requests().size(), std::size(kExports));
}

// Each export runs twice in the loop, first cancelled to look at the chooser, then sent to a path
// where writing must fail.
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
        // Creates the folder and one inside it. A folder that is not empty cannot be taken away by
        // a plain remove, so its survival shows the export did not clear the path.
        std::filesystem::create_directories(taken / "inside");
        // Three answers in the order they are used: the chooser, the overwrite question for a path
        // that exists, and the failure box. Answering Yes is what lets the export get as far as
        // the write.
        host.ExpectSaveFile(taken.string());
        host.ExpectMessageBox(plat::MessageBoxResult::Yes, "上書きしますか");
        // An export names the file without its folder, while the import boxes above show the full
        // path.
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
        // Nothing exists at this path yet, so no overwrite question is queued, unlike in the loop
        // above.
        host.ExpectSaveFile(path);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, std::string(name) + " を保存できませんでした。");
        // Wrapping the literal in std::string compares the characters; two const char pointers
        // would compare addresses.
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, name == std::string("out.mx") ? 40045 : 40048));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_FALSE(plat::PathExists(path));
    }
    EXPECT_TRUE(LogHas("out.mx を保存できませんでした。 (the MX writer is not built yet)"));
    EXPECT_TRUE(LogHas("out.lwo を保存できませんでした。 (the LWO writer is not built yet)"));
}

// A quad in Data/ as our X writer writes it: two triangles of six vertices at a fifth of the size.
std::string QuadX(const std::string& path) {
    // Only one quad face is built, flat at z 0. The counts are set beside the vectors and must
    // match them.
    auto m = Model3_Alloc();
    m->positionCount = 4;
    m->positions = {{0, 0, 0}, {50, 0, 0}, {50, 25, 0}, {0, 25, 0}};
    m->faceCount = 1;
    m->faces.resize(1);
    m->faces[0].cornerCount = 4;
    for (int k = 0; k < 4; ++k) m->faces[0].corners[k].position = k;
    std::vector<std::uint8_t> bytes;
    // The 50 by 25 quad comes out as 10 by 5, and its four shared corners become six, three for
    // each triangle.
    EXPECT_TRUE(X_WriteBytes(*m, bytes));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The modelling case must stay last: it switches the editor kind and nothing in the loop switches
// back for a preview case.
TEST_F(ModelFiles, AnXFileLoadsIntoTheCurrentModelOfThePreviewAndOfTheModellingKind) {
    const std::string file = QuadX(plat::PathJoin(Data(), "quad.x"));
    struct Case {
        int command;
        bool modelling;
    } cases[] = {{40053, false}, {40092, false}, {40092, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << (c.modelling ? " modelling" : " preview"));
        // The modelling case opens no triangle, and its -1 is never compared, because kept is read
        // only in the preview branch.
        const int kept = c.modelling ? -1 : OpenTriangle();
        if (c.modelling) {
            Kind_SwitchTo3DModel();
            // The modelling kind's own menu: its file popup has "読み込み ( その他 )" and no X item.
            ASSERT_FALSE(plat::SelectMenuCommand(ZV.mainWindow, 40053));
        }
        // Read after the kind switch, since the current model depends on the kind. Before the
        // switch this would still be the preview's model.
        const int old = GetCurrentModelIndex();
        host.ExpectOpenFile(file);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.command));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        const int id = GetCurrentModelIndex();
        ASSERT_NE(id, old);
        ASSERT_TRUE(Model3_IsLoaded(id));
        const Model3* m = Model3_Get(id);
        EXPECT_EQ(m->fileName, file);
        EXPECT_EQ(m->faceCount, 2);
        // Two triangles of three positions each; the importer does not join equal corners.
        ASSERT_EQ(m->positionCount, 6);
        // Position 1 was written from x 50, and 50 / 5 is 10.
        EXPECT_FLOAT_EQ(m->positions[1].x, 10.0f);
        // The replaced model may already be gone or may still wait for its release, and either is
        // right.
        EXPECT_TRUE(Model3_Get(old) == nullptr || Model3_Get(old)->releaseRequested);
        if (c.modelling) {
            EXPECT_EQ(Layer3D_ModelId(CurrentDocument), id);
            // A layer need not have an object at this point, so its model ID is compared only when
            // there is one.
            if (const OBJECT* o = Object_Get(Layer3DObjectIds[CurrentDocument])) {
                EXPECT_EQ(o->modelId, id);
            }
        } else {
            EXPECT_NE(kept, id);
            EXPECT_EQ(PreviewMode.modelId, id);
            EXPECT_EQ(Object_Get(PreviewMode.objectId)->modelId, id);
        }
        // Carries out the releases this case asked for, so the next case does not start with
        // flagged models in the table.
        Model3_ProcessReleases();
    }
}

TEST_F(ModelFiles, AnXExportAfterAnImportWritesThePreviewsModelAndReadsBack) {
    const std::string file = QuadX(plat::PathJoin(Data(), "quad.x"));
    host.ExpectOpenFile(file);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40053));
    const int shown = PreviewMode.modelId;
    ASSERT_TRUE(Model3_IsLoaded(shown));

    const std::string out = plat::PathJoin(Data(), "out.x");
    host.ExpectSaveFile(out);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40054));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    // The chooser being the last request shows that no failure box came after it.
    EXPECT_EQ(host.Requests().back().kind, plat::RequestKind::SaveFile);
    EXPECT_EQ(host.Requests().back().file.initialName, "");
    ASSERT_TRUE(plat::PathExists(out));

    // Back through the importer: the model shown, at a fifth of its size again.
    const int back = Model3_LoadWait(out, FileAsker::User);
    ASSERT_TRUE(Model3_IsLoaded(back));
    const Model3* a = Model3_Get(shown);
    const Model3* b = Model3_Get(back);
    ASSERT_EQ(b->faceCount, a->faceCount);
    ASSERT_EQ(b->positionCount, 6);
    for (int f = 0; f < a->faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            // Positions are reached through the corners, so the test compares the shape and would
            // accept positions numbered in another order.
            const Vec3& p = a->positions[static_cast<std::size_t>(a->faces[f].corners[k].position)];
            const Vec3& q = b->positions[static_cast<std::size_t>(b->faces[f].corners[k].position)];
            // The scaling applies on each export. The quad's 50 was imported as 10 and is written
            // again as 2, and 2 * 5 gives the 10 of the model shown.
            EXPECT_FLOAT_EQ(q.x * 5, p.x) << f << " " << k;
            EXPECT_FLOAT_EQ(q.y * 5, p.y) << f << " " << k;
            EXPECT_FLOAT_EQ(q.z * 5, p.z) << f << " " << k;
        }
    EXPECT_EQ(PreviewMode.modelId, shown);
}

TEST_F(ModelFiles, ARefusedXImportShowsItsBoxAndThePreviewKeepsItsModel) {
    const int kept = OpenTriangle();
    const int object = PreviewMode.objectId;
    const struct {
        int command;
        const char* name;
        // A std::string with an explicit length of 7, three letters and four zero bytes, because a
        // plain C string would end at the first zero. The cut.x row has a proper header but
        // promises three vertices and ends after two, so it gets the general box and not the
        // wrong-format one.
        std::string bytes;
        const char* box;  // after the path
    } cases[] = {
        {40053, "zvp.x", std::string("ZVP\0\0\0\0", 7), " は、X形式ではありません。"},
        {40092, "zvp.X", std::string("ZVP\0\0\0\0", 7), " は、X形式ではありません。"},
        {40053, "cut.x", "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;", " を開くことができませんでした。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Written(c.name, c.bytes);
        host.ExpectOpenFile(path);
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, path + c.box);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, c.command));
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().back().text, path + c.box);
        EXPECT_EQ(PreviewMode.modelId, kept);
        EXPECT_EQ(Object_Get(object)->modelId, kept);
        EXPECT_TRUE(Model3_IsLoaded(kept));
        EXPECT_FALSE(Model3_Get(kept)->releaseRequested);
        // The triangle has one face, so a partly read file that had spilled into the kept model
        // would show here.
        EXPECT_EQ(Model3_Get(kept)->faceCount, 1);
    }
}

TEST_F(ModelFiles, NoModelFileCommandSaysItIsNotUsableYet) {
    // The exports need a current model; without one they answer with a box and never reach the
    // chooser.
    OpenTriangle();
    const int commands[] = {40023, 40032, 40044, 40046, 40047, 40053, 40062, 40092, 40024, 40045, 40048, 40054};
    for (int id : commands) {
        SCOPED_TRACE(id);
        const std::size_t before = host.Requests().size();
        // The four save commands ask for a name to save under and the other eight for a file to
        // open. The queued kind has to match what the command asks.
        host.ExpectCancel(id == 40024 || id == 40045 || id == 40048 || id == 40054 ? plat::RequestKind::SaveFile
                                                                                   : plat::RequestKind::OpenFile);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, id));
        // Only the chooser was asked, cancelled: no box came.
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(host.Requests().size(), before + 1);
        EXPECT_NE(host.Requests().back().kind, plat::RequestKind::MessageBox);
    }
    host.Pump();
    // Searches within each line, since the phrase could stand after a command's name.
    for (const std::string& line : Test_LogLines()) EXPECT_EQ(line.find("まだ使えません"), std::string::npos) << line;
}

}  // namespace
