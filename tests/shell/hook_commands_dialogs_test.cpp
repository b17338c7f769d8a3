// The main window's hook (mouse decoding, the cross releases, the wheel table, the keys that act
// only in their kind, one key message per pass), the shared menu commands reaching the kind
// afterwards, the choosers' remembered folder, the model import into a layer, and the shell's
// dialogs: the palette's 50 ms refresh, the options' clamps, the quit question.
#include "editor/shell/commands.h"
#include "editor/shell/current.h"
#include "editor/shell/dialogs.h"
#include "editor/shell/hook.h"
#include "platform/base/file.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "runtime/core/frame.h"
#include "editor/shell/preview.h"
#include "editor/shell/views.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/model3/object.h"
#include "shell_fixture.h"
#include "triangle_model.h"

namespace {

using shelltest::ShellProgram;

// The handlers these tests put into KindDispatchTable capture nothing, so they report through the
// two vectors here. g_commands takes menu identifiers in some tests and key codes in others.
std::vector<int> g_commands;
std::vector<std::string> g_mouse;

// Starts the shell with an empty command line before each test, which leaves the editor in the
// preview kind with sub-mode 0. That is why most tests hang their recording handlers on
// KindDispatchTable[0].
class Hook : public ShellProgram {
protected:
    void SetUp() override {
        ShellProgram::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
        // The vectors outlive a test, and the start-up itself may send messages, so they are
        // emptied after it and not before.
        g_commands.clear();
        g_mouse.clear();
    }
    void TearDown() override {
        // The dispatch table is global too. It is reset before the base class takes the shell
        // down, so a recording handler neither runs during the shutdown nor stays for the next
        // test.
        KindDispatch_Reset();
        ShellProgram::TearDown();
    }
    // Sends straight to the main window and returns once the message has been handled, so an
    // expectation can follow on the next line without pumping the queue.
    void Send(std::uint32_t message, plat::WParam w, plat::LParam l) { plat::SendMessage(ZV.mainWindow, message, w, l); }
};

TEST_F(Hook, CapturedPositionsLeftOfOrAboveTheWindowDecodeAsSmallNegatives) {
    // The message packs x into the low 16 bits and y into the high 16. The decoding turns negative
    // above 10000, not at the usual signed limit of 32767: 10000 stays 10000, while 10001 becomes
    // 10001 - 65536 = -55535. A captured position 40 to the left arrives as 65496 and reads as
    // -40.
    struct Case {
        std::uint32_t x, y;
        int ex, ey;
    } cases[] = {{65535, 0, -1, 0}, {0, 65535, 0, -1}, {65536 - 40, 65536 - 300, -40, -300},
                 {10000, 10001, 10000, 10001 - 65536}, {640, 480, 640, 480}};
    for (const Case& c : cases) {
        const plat::LParam l = static_cast<plat::LParam>(c.x | (c.y << 16));
        Shell_OnMouseMove(l);
        EXPECT_EQ(MouseViewPos.x, c.ex) << c.x;
        EXPECT_EQ(MouseViewPos.y, c.ey) << c.y;
    }
    // The movement is taken from the previous move.
    Shell_OnMouseMove(plat::MakePointParam(10, 10));
    // From (10, 10) to (-5, 30) the movement is -5 - 10 = -15 and 30 - 10 = 20. The decoding has
    // to come before the subtraction: the raw x of 65531 would give a jump of 65521.
    Shell_OnMouseMove(plat::MakePointParam(-5, 30));
    EXPECT_FLOAT_EQ(MouseDeltaX, -15.0f);
    EXPECT_FLOAT_EQ(MouseDeltaY, 20.0f);
    // The decoded position is kept as the start of the next difference.
    EXPECT_EQ(MouseMovePos.x, -5);
}

TEST_F(Hook, LettingGoOfOneButtonWhileTheOtherIsHeldEndsThePanWithoutARelease) {
    KindDispatchTable[0].leftUp = [](plat::LParam) { g_mouse.push_back("left up"); };
    KindDispatchTable[0].rightUp = [](plat::LParam) { g_mouse.push_back("right up"); };
    KindDispatchTable[0].middleUp = [](plat::LParam) { g_mouse.push_back("middle up"); };
    // Both buttons are marked as held by hand, which is the state of a pan by two buttons.
    ZV.mouse.left = 1;
    ZV.mouse.right = 1;
    Send(plat::msg::LButtonUp, 0, plat::MakePointParam(3, 4));  // the library clears left afterwards
    // The release of the left button found the right one held, so it cleared the right flag and
    // called neither handler.
    EXPECT_EQ(ZV.mouse.right, 0);
    EXPECT_TRUE(g_mouse.empty());
    // Now the left flag is clear, so this release reaches the kind, although the right flag was
    // already 0. What decides is the state of the other button, not that of the button let go.
    Send(plat::msg::RButtonUp, 0, plat::MakePointParam(3, 4));
    EXPECT_EQ(g_mouse, (std::vector<std::string>{"right up"}));
    // And the other way round.
    g_mouse.clear();
    ZV.mouse.left = 1;
    ZV.mouse.right = 1;
    // The mirrored case: the right release clears the left flag and stays silent, and the left
    // release after it is delivered.
    Send(plat::msg::RButtonUp, 0, 0);
    EXPECT_EQ(ZV.mouse.left, 0);
    Send(plat::msg::LButtonUp, 0, 0);
    Send(plat::msg::MButtonUp, 0, 0);
    EXPECT_EQ(g_mouse, (std::vector<std::string>{"left up", "middle up"}));
}

TEST_F(Hook, TheSceneKindsSaveTheirPressPositionsIntoTheirAnchorPairs) {
    // The last column is how many leading DragAnchors pairs the press fills. It depends on the
    // kind and the button together: in the particle kind the left button fills five pairs and the
    // right one three, and in Map2 the left button fills none.
    struct Case {
        int kind;
        std::uint32_t message;
        int pairs;
    } cases[] = {{kind::Particle, plat::msg::LButtonDown, 5}, {kind::Particle, plat::msg::RButtonDown, 3},
                 {kind::Map2, plat::msg::MButtonDown, 4},     {kind::Map2, plat::msg::LButtonDown, 0},
                 {kind::Collision, plat::msg::MButtonDown, 4}, {kind::Movie, plat::msg::MButtonDown, 5}};
    for (const Case& c : cases) {
        ZV.editorKind = c.kind;
        // -7 is neither coordinate of the press at (-2, 9), so a pair that still holds it was not
        // written. Refilling all the pairs for each row keeps one row's positions out of the next.
        for (auto& p : DragAnchors) p = {-7, -7};
        Send(c.message, 0, plat::MakePointParam(-2, 9));
        for (int i = 0; i < 5; ++i) {
            const bool saved = i < c.pairs;
            EXPECT_EQ(DragAnchors[i].x, saved ? -2 : -7) << c.kind << " pair " << i;
        }
    }
}

TEST_F(Hook, TheWheelRoutesByKindAndSubMode) {
    // In the preview an upward turn takes the zoom from 1 to 0.8; reversing the wheel or turning
    // it down gives 1.2 instead. The projection can matter as well: in kind 11 an upward turn
    // gives 0.8 in sub-mode 14 with projection 0, but 1.2 in sub-mode 15 with projection 1. Rows
    // with a key step leave the zoom at 1, and the last three rows change neither.
    struct Case {
        int kind, subMode, projection;
        bool reverse, forward;
        float zoom;  // the active view's zoom after one turn from 1
        int keySteps;
    } cases[] = {
        {0, 0, 0, false, true, 0.8f, 0},    {0, 0, 0, true, true, 1.2f, 0},     {0, 0, 0, false, false, 1.2f, 0},
        {22, 22, 0, true, false, 0.8f, 0},  {3, 6, 0, false, true, 1.2f, 0},    {3, 7, 0, true, true, 1.2f, 0},
        {3, 8, 1, false, true, 0.8f, 0},    {3, 9, 2, true, false, 1.2f, 0},    {11, 14, 0, false, true, 0.8f, 0},
        {11, 15, 1, false, true, 1.2f, 0},  {11, 17, 0, true, true, 1.2f, 0},   {11, 16, 3, true, true, 0.8f, 0},
        {11, 18, 0, false, true, 1.0f, 1},  {11, 12, 0, false, false, 1.0f, 1}, {3, 4, 0, false, true, 1.0f, 1},
        {3, 10, 0, false, false, 1.0f, 1},  {20, 20, 0, false, true, 1.0f, 1},  {23, 23, 0, false, true, 1.0f, 1},
        {19, 19, 0, false, true, 1.0f, 0},  {21, 21, 0, false, true, 1.0f, 0},  {24, 24, 0, false, true, 1.0f, 0},
    };
    for (const Case& c : cases) {
        ZV.editorKind = c.kind;
        ZV.subMode = c.subMode;
        // View 1 is the active one, so the row also shows that the wheel acts on the active view
        // and not simply on view 0.
        ZV.activeViewIndex = 1;
        ZV.views[c.subMode][1].projection = c.projection;
        // The zoom is set back to 1 for each row, since a sub-mode that comes up again would
        // otherwise start from the result of its earlier row.
        ZV.views[c.subMode][1].zoom = 1.0f;
        Shell.reverseWheel = c.reverse;
        ShellPending.wheelKeySteps = 0;
        if (c.forward) Shell_OnWheelUp();
        else Shell_OnWheelDown();
        EXPECT_FLOAT_EQ(ZV.views[c.subMode][1].zoom, c.zoom) << c.kind << "/" << c.subMode << " p" << c.projection;
        // The counter rises by one for a turn either way, as sub-mode 18 turned up and sub-mode 12
        // turned down show. It tells that a step was made, not its direction.
        EXPECT_EQ(ShellPending.wheelKeySteps, c.keySteps) << c.kind << "/" << c.subMode;
    }
}

TEST_F(Hook, UndoKeysActOnlyOnALayerOfTheThreeDModelKind) {
    struct Case {
        // Both conditions count: kind 11 with document 0 undoes one step, the same kind with
        // document 1 none, and document 0 in another kind none either.
        int kind, document, steps;
    } cases[] = {{11, 0, 1}, {11, 1, 0}, {23, 0, 0}, {20, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ZV.editorKind = c.kind;
        CurrentDocument = c.document;
        ShellPending.undoSteps = 0;
        // No idle pass runs between the rows to clear the latch. Left set, it could swallow the
        // key, and a row that expects 0 steps would pass for the wrong reason.
        Shell.keyLatch = 0;
        Shell_OnKeyUp('U');
        EXPECT_EQ(ShellPending.undoSteps, c.steps) << c.kind << " " << c.document;
    }
}

TEST_F(Hook, ShiftAndZFollowTheirKeysEvenWhenThePassIsLatched) {
    // The held flags have to be updated ahead of the latch check. If a release were dropped with
    // the other latched keys, Z or Shift would count as held until it was pressed and let go
    // again.
    Shell.keyLatch = 1;
    Shell_OnKeyDown('Z');
    Shell_OnKeyDown(plat::key::Shift);
    EXPECT_EQ(Shell.zHeld, 1);
    EXPECT_EQ(Shell.shiftHeld, 1);
    Shell_OnKeyUp('Z');
    Shell_OnKeyUp(plat::key::Shift);
    EXPECT_EQ(Shell.zHeld, 0);
    EXPECT_EQ(Shell.shiftHeld, 0);
}

TEST_F(Hook, OnlyTheFirstKeyMessageOfAPassReachesTheKindWhileTheLibrarySeesEvery) {
    KindDispatchTable[0].keyDown = [](int vk) { g_commands.push_back(vk); };
    // The first message sets the latch, so A is delivered and B is not. The library's key table is
    // filled on a separate path that the latch does not touch.
    Shell.keyLatch = 0;
    Send(plat::msg::KeyDown, 'A', 0);
    Send(plat::msg::KeyDown, 'B', 0);
    EXPECT_EQ(g_commands, std::vector<int>{'A'});
    EXPECT_NE(ZV.keyDownTable['A'], 0);
    EXPECT_NE(ZV.keyDownTable['B'], 0);
    Shell.keyLatch = 0;  // the next idle pass
    Send(plat::msg::KeyDown, 'B', 0);
    EXPECT_EQ(g_commands, (std::vector<int>{'A', 'B'}));
}

TEST_F(Hook, ADoubleClickMakesAKeyOnlyInTheThreeDMotionSubMode) {
    // The kind alone is not enough: sub-modes 14 and 12 of kind 11 make no key, and 18 makes one.
    struct Case {
        int kind, subMode, keys;
    } cases[] = {{11, 18, 1}, {11, 14, 0}, {11, 12, 0}, {3, 10, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ZV.editorKind = c.kind;
        ZV.subMode = c.subMode;
        ShellPending.motionKeys = 0;
        Send(plat::msg::LButtonDoubleClick, 0, 0);
        EXPECT_EQ(ShellPending.motionKeys, c.keys) << c.kind << "/" << c.subMode;
    }
}

TEST_F(Hook, AMenuCommandReachesTheSharedHandlerAndThenTheKind) {
    KindDispatchTable[0].command = [](int id) {
        g_commands.push_back(id);
        // The shared handler has already run: the options dialog stands.
        if (id == 40067) {
            // Checking from inside the handler is what proves the order. After the command has
            // returned, the dialog would stand whichever of the two had run first.
            EXPECT_TRUE(plat::IsWindow(ShellDialog.options.window));
        }
    };
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40067));
    const plat::Window options = ShellDialog.options.window;
    EXPECT_TRUE(plat::IsWindow(options));
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40067));  // a second opening only activates
    EXPECT_EQ(ShellDialog.options.window, options);
    EXPECT_EQ(plat::GetActiveWindow(), options);
    // An identifier the table does not know still reaches the kind.
    Send(plat::msg::Command, 40083, 0);
    EXPECT_EQ(g_commands, (std::vector<int>{40067, 40067, 40083}));
    // The result tells whether the shared table took the identifier. False here means that 40083
    // was recorded above by the kind's handler alone.
    EXPECT_FALSE(MenuCommand_Run(40083));
}

TEST_F(Hook, ModelOpensAskTheirChooserAndACancelEndsSilently) {
    // Answers are queued before the command runs, because the dialog is modal: the command returns
    // only when the question has been answered.
    host.ExpectCancel(plat::RequestKind::OpenFile);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    EXPECT_EQ(ShellPending.imports, 0);
    const std::string file = plat::PathJoin(Data(), "a.zvp");
    host.ExpectOpenFile(file);
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "a.zvp を開くことができませんでした。");
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    // There is no such file: the chosen name was tried, the user is told, and the preview
    // keeps its model.
    EXPECT_EQ(plat::NormalizeSlashes(Model3_Get(Model3_Count() - 1)->path), file);
    EXPECT_EQ(PreviewMode.modelId, 0);
    const std::vector<plat::ModalRecord> asked = host.Requests();
    // The record covers the whole test: the cancelled chooser, the second chooser and the box
    // about the file that could not be opened. A cancel that said anything would make it four.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].kind, plat::RequestKind::MessageBox);
    EXPECT_EQ(asked[1].file.title, "読み込む ZVP ファイルを選択して下さい");
    ASSERT_EQ(asked[1].file.filters.size(), 1u);
    EXPECT_EQ(asked[1].file.filters[0].description, "ZVP Files (*.ZVP)");
    EXPECT_EQ(asked[1].file.filters[0].pattern, "*.ZVP");
    EXPECT_EQ(asked[0].file.initialFolder, Data());  // the first dialog starts in the data folder
    EXPECT_EQ(DialogFolder, Data());
    // The any-format import offers the eight model filters.
    host.ExpectCancel(plat::RequestKind::OpenFile);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40092));
    EXPECT_EQ(host.Requests().back().file.filters.size(), 8u);
}

TEST_F(Hook, OpensMoveTheRememberedFolderAndSavesOnlyTheCurrentOne) {
    const std::string opened = plat::PathJoin(Data(), "opened"), saved = plat::PathJoin(Data(), "saved");
    ASSERT_TRUE(plat::CreateFolder(opened));
    ASSERT_TRUE(plat::CreateFolder(saved));
    host.ExpectOpenFile(plat::PathJoin(opened, "a.zvp"));
    // The chooser returns the bare file name and leaves the folder in DialogFolder, so a caller
    // needs both to find the file again.
    EXPECT_EQ(File_ChooseOpen(ZV.mainWindow, "ZVP", "t", ""), "a.zvp");
    EXPECT_EQ(DialogFolder, opened);
    host.ExpectSaveFile(plat::PathJoin(saved, "b.zvm"));
    EXPECT_EQ(ChooseSaveFile(ZV.mainWindow, "ZVM", "t", "b.zvm"), "b.zvm");
    // The save dialog starts in the folder of the last open, even though the user then picks a
    // file somewhere else.
    EXPECT_EQ(host.Requests().back().file.initialFolder, opened);
    EXPECT_EQ(DialogFolder, opened);  // a save leaves the remembered folder
    EXPECT_EQ(plat::CurrentFolder(), saved);  // but its writer writes where the user chose
    // A longer filter before does not linger in a one-extension dialog.
    host.ExpectCancel(plat::RequestKind::OpenFile);
    EXPECT_EQ(ChooseOpenFileFiltered(ZV.mainWindow, File_ModelFilter(), "t", ""), "");
    host.ExpectCancel(plat::RequestKind::OpenFile);
    EXPECT_EQ(File_ChooseOpen(ZV.mainWindow, "X", "t", ""), "");
    ASSERT_EQ(host.Requests().back().file.filters.size(), 1u);
    EXPECT_EQ(host.Requests().back().file.filters[0].description, "X Files (*.X)");
    EXPECT_EQ(host.Requests().back().file.initialFolder, opened);
    // Setting the folder directly has the same effect as an open there: the next chooser starts in
    // it.
    File_SetDialogFolder(saved);
    host.ExpectCancel(plat::RequestKind::OpenFile);
    File_ChooseOpen(ZV.mainWindow, "X", "t", "");
    EXPECT_EQ(host.Requests().back().file.initialFolder, saved);
    // A cancelled folder browser leaves the path empty.
    std::string folder = "old";
    host.ExpectCancel(plat::RequestKind::Folder);
    EXPECT_FALSE(File_ChooseFolder(folder));
    EXPECT_TRUE(folder.empty());
    host.ExpectFolder(opened);
    EXPECT_TRUE(File_ChooseFolder(folder));
    EXPECT_EQ(folder, opened);
}

TEST_F(Hook, AnImportInTheThreeDModelKindGivesTheLayerItsNewModelAndARefusedOneKeepsTheOld) {
    const std::string file = plat::PathJoin(Data(), "tri.zvp");
    ASSERT_TRUE(Model3_Save(*Test_TriangleModel(), file));
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Modeling3D;
    CurrentDocument = 0;
    const int old = Model3_Create();
    // Marking the empty model as loaded by hand gives layer 0 a model to lose without needing a
    // second file.
    Model3_Get(old)->loaded = 1;
    Layer3DModelIds[0] = old;
    const int object = ObjectCreate();
    Layer3DObjectIds[0] = object;
    // All four flags are set so that both outcomes show: a refused import must leave the ones, and
    // a successful one must clear them.
    VertexSelectFlags.assign(4, 1);
    FaceSelectFlags.assign(4, 1);
    // A file no reader takes, through the modelling menu's any-format import: the layer keeps
    // its model and the selection stays the old model's.
    const std::string refused = plat::PathJoin(Data(), "m.mqo");
    ASSERT_TRUE(plat::SaveWholeFile(refused, "Meta", 4));
    host.ExpectOpenFile(refused);
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, refused + " を開くことができませんでした。");
    ASSERT_TRUE(MenuCommand_Run(40092));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_EQ(Layer3DModelIds[0], old);
    EXPECT_EQ(Object_Get(object)->modelId, old);
    EXPECT_FALSE(Model3_Get(old)->releaseRequested);
    EXPECT_EQ(VertexSelectFlags, std::vector<std::int32_t>(4, 1));
    host.ExpectOpenFile(file);
    ASSERT_TRUE(MenuCommand_Run(40023));
    const int id = Layer3DModelIds[0];
    // The import loads into a new ID instead of over the old model, so the layer can keep its
    // model when a file is refused. The layer, its object and CurrentModel3 must then all move to
    // the new ID, or one of them would go on using a model that is about to be released.
    EXPECT_NE(id, old);
    ASSERT_TRUE(Model3_IsLoaded(id));
    EXPECT_EQ(Model3_Get(id)->faceCount, 1);
    EXPECT_EQ(Object_Get(object)->modelId, id);
    // The old model is marked for release, and its record can still be read here.
    EXPECT_TRUE(Model3_Get(old)->releaseRequested);
    EXPECT_EQ(CurrentModel3, Model3_Get(id));
    // The selection belonged to the old model's vertices and faces. The flags are zeroed in place:
    // the vectors keep their four entries although the new model has a single face.
    EXPECT_EQ(VertexSelectFlags, std::vector<std::int32_t>(4, 0));
    EXPECT_EQ(FaceSelectFlags, std::vector<std::int32_t>(4, 0));
}

TEST_F(Hook, TheMotionSetCommandsAskTheirChooserAndRestartTheFrameClock) {
    struct Case {
        int id;
        plat::RequestKind request;
        const char* title;
    } cases[] = {{40080, plat::RequestKind::OpenFile, "読み込む ZVM ファイルを選択して下さい"},
                 {40099, plat::RequestKind::SaveFile, "名前を付けてファイルに保存"}};
    for (const Case& c : cases) {
        host.ExpectCancel(c.request);
        // Set by hand to look like a clock that is already running, so that a false afterwards can
        // only come from the command.
        Timing.passClockStarted = true;
        ASSERT_TRUE(MenuCommand_Run(c.id));
        EXPECT_FALSE(Timing.passClockStarted) << c.id;  // the modal's time is not one frame step
        EXPECT_EQ(host.Requests().back().file.title, c.title) << c.id;
    }
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Modeling3D;
    Timing.passClockStarted = true;
    // No answer is queued for this command, and the clock is restarted all the same.
    ASSERT_TRUE(MenuCommand_Run(40055));
    EXPECT_FALSE(Timing.passClockStarted);
}

TEST_F(Hook, EveryMessagePicksTheActiveViewFirst) {
    ZV.activeViewIndex = 2;  // a view that is not the active window
    // A Move has nothing to do with any view, which makes it a fair sample of a message that still
    // has to pick the active one.
    Send(plat::msg::Move, 0, 0);
    EXPECT_EQ(ZV.activeViewIndex, 0);
    // The pointer must move together with the index; otherwise a handler that goes through
    // ActiveView would change the view of an earlier message.
    EXPECT_EQ(ActiveView, &ZV.views[ZV.subMode][0]);
}

TEST_F(Hook, AMouseMoveTakesTheBoneOfTheCurrentBoneNumber) {
    const int id = Model3_Create();
    Model3* m = Model3_Get(id);
    // Three bones make 0 to 2 the valid numbers. Number 2 gives the last bone, and 3, equal to the
    // count, must give null and not a pointer past the end.
    m->boneCount = 3;
    m->loaded = 1;
    PreviewMode.modelId = id;
    CurrentBoneIndex = 2;  // changed since the pointers were taken
    CurrentModel3Bone = nullptr;
    Shell_OnMouseMove(0);
    EXPECT_EQ(CurrentModel3Bone, &m->bones[2]);
    CurrentBoneIndex = 3;  // past the model's bones
    Shell_OnMouseMove(0);
    EXPECT_EQ(CurrentModel3Bone, nullptr);
}

TEST_F(Hook, CommandsWhoseDocumentsAreNotBuiltRefuseWithABoxAndALogLine) {
    // The start-up opens no log window, and without one Test_LogLines stays empty and there is
    // nothing to compare with the box.
    Log_CreateWindow();
    ZV.editorKind = kind::Model3D;  // no layer holds a model
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "保存するデータがありません。");
    EXPECT_TRUE(MenuCommand_Run(40024));
    ZV.editorKind = kind::Preview;
    EXPECT_EQ(host.PendingAnswers(), 0u);
    for (int id : {40025, 40026, 40033, 40034, 53, 54, 40063, 40064, 40065, 40066, 40095, 40097, 40101, 40104,
                   40106}) {
        host.ExpectMessageBox(plat::MessageBoxResult::Ok, "は、まだ使えません。");
        // A refused command still returns true: it counts as handled, and its own box has already
        // told the user.
        EXPECT_TRUE(MenuCommand_Run(id)) << id;
        EXPECT_EQ(host.PendingAnswers(), 0u) << id;
        const std::string box = host.Requests().back().text;
        // The expected text above names only the end of the message. rfind from position 0 finds
        // the prefix only at the very start, so this line pins down the beginning.
        EXPECT_EQ(box.rfind("*** Error *** ", 0), 0u) << box;
        EXPECT_EQ(Test_LogLines().back(), box) << id;  // the log line says the same
    }
}

TEST_F(Hook, AnEnabledMenuItemThatNothingHandlesSaysSoByItsText) {
    Log_CreateWindow();
    struct Case {
        int kind;
        int id;
        const char* box;  // "" when nothing is shown
    } cases[] = {
        {kind::Program, 52, "*** Error *** ソース選択(*.txt) は、まだ使えません。"},
        {kind::Effect, 40087, "*** Error *** 読み込み ( ZVE ) は、まだ使えません。"},
        {kind::Particle, 40086, "*** Error *** 新規作成 は、まだ使えません。"},
        {kind::Program, 40014, ""},  // grayed
        {kind::Program, 40012, ""},  // inside a grayed popup
        {kind::Effect, 99999, ""},   // not an item of the menu
    };
    for (const Case& c : cases) {
        // The box names the item by its menu text, so the kind that owns the menu has to be
        // current before the command is sent.
        Kind_SwitchTo(c.kind);
        const std::size_t asked = host.Requests().size();
        if (*c.box) host.ExpectMessageBox(plat::MessageBoxResult::Ok, c.box);
        // Sent as a bare message, so the handling of the command itself has to find out that an
        // item is grayed, sits in a grayed popup or is not in the menu at all.
        Send(plat::msg::Command, static_cast<plat::WParam>(c.id), 0);
        EXPECT_EQ(host.PendingAnswers(), 0u) << c.id;
        // Comparing the count with the one taken before catches a second box as well as one shown
        // where the row expects silence.
        EXPECT_EQ(host.Requests().size(), asked + (*c.box ? 1u : 0u)) << c.id;
        if (*c.box) {
            EXPECT_EQ(Test_LogLines().back(), c.box) << c.id;
        }
    }
    // A command the shell handles asks nothing more in a kind without a handler of its own.
    Kind_SwitchTo(kind::Effect);
    host.ExpectMessageBox(plat::MessageBoxResult::No, "終了しても、よろしいですか？");
    const std::size_t asked = host.Requests().size();
    Send(plat::msg::Command, 40007, 0);
    // One more request is the quit question alone. Since the shell took the command, the box for
    // unhandled items must not follow it.
    EXPECT_EQ(host.Requests().size(), asked + 1);
}

TEST_F(Hook, EscapeAsksBeforeQuittingAndNoKeepsEverything) {
    host.ExpectMessageBox(plat::MessageBoxResult::No, "終了しても、よろしいですか？");
    // Escape acts on its release, which obeys the latch like other keys, so a latch left from
    // before could drop it.
    Shell.keyLatch = 0;
    Send(plat::msg::KeyUp, plat::key::Escape, 0);
    EXPECT_TRUE(plat::IsWindow(ZV.mainWindow));
    EXPECT_EQ(host.Requests().back().buttons, plat::MessageBoxButtons::YesNo);
    host.ExpectMessageBox(plat::MessageBoxResult::Yes, "終了しても、よろしいですか？");
    // The handle is copied first because destroying the main window empties ZV.mainWindow.
    const plat::Window main = ZV.mainWindow;
    ASSERT_TRUE(plat::SelectMenuCommand(main, 40007));
    EXPECT_FALSE(plat::IsWindow(main));
    EXPECT_TRUE(plat::PathExists(Settings_FilePath()));  // the destruction wrote the settings
}

TEST_F(Hook, ThePaletteShowsTheCurrentKindAtItsNextTick) {
    const plat::Window palette = ShellDialog.editPalette.window;
    // 60 ms is enough to pass one 50 ms tick of the palette, which is when its buttons are brought
    // in line with the current kind.
    host.Run(60, 10);
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1100), 1);
    // The particle button: the kind switches at once, the buttons follow at the next 50 ms tick.
    ASSERT_TRUE(plat::hand::Click(plat::GetDlgItem(palette, 1114)));
    EXPECT_EQ(ZV.editorKind, kind::Particle);
    // The switch only raises this flag, and the tick checks the right button and lowers it. Until
    // then the palette still shows the old kind.
    EXPECT_EQ(ShellDialog.editPalette.refresh, 1);
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1100), 1);
    host.Run(60, 10);
    EXPECT_EQ(ShellDialog.editPalette.refresh, 0);
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1114), 1);
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1100), 0);
    // Pressing the current kind's button again only shows it checked again.
    ASSERT_TRUE(plat::hand::Click(plat::GetDlgItem(palette, 1114)));
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1114), 0);  // the click toggled it
    host.Run(60, 10);
    EXPECT_EQ(plat::IsDlgButtonChecked(palette, 1114), 1);
    EXPECT_EQ(ZV.editorKind, kind::Particle);
}

TEST_F(Hook, TheOptionsCloseClampsThePolygonCount) {
    // The stored count lies between 10000 and 65000. Text without a number ends at the lower limit
    // just as 9 and -5 do, and 65001 is cut back to 65000.
    struct Case {
        const char* text;
        int stored;
    } cases[] = {{"9", 10000}, {"", 10000}, {"abc", 10000}, {"10000", 10000},
                 {"30000", 30000}, {"65000", 65000}, {"65001", 65000}, {"-5", 10000}};
    for (const Case& c : cases) EXPECT_EQ(Shell_ClampPolygonCount(c.text), c.stored) << c.text;
    // Through the dialog: the close box keeps it open, the close button stores and closes.
    Shell_OpenOptions();
    const plat::Window d = ShellDialog.options.window;
    host.Run(60, 10);
    EXPECT_EQ(plat::GetDlgItemText(d, 1012), "65000");
    ASSERT_TRUE(plat::hand::CloseBox(d));
    EXPECT_TRUE(plat::IsWindow(d));
    plat::SetDlgItemText(d, 1012, "9");
    // The typed 9 goes through the same clamp on its way into Shell, which is why 10000 is stored
    // below.
    plat::SendMessage(d, plat::msg::Command, 1344, 0);
    EXPECT_FALSE(plat::IsWindow(d));
    // The stored handle has to be cleared with the window, because an opening that finds the
    // dialog standing only activates it.
    EXPECT_FALSE(ShellDialog.options.window);
    EXPECT_EQ(Shell.maxPolygonCount, 10000);
}

TEST_F(Hook, TheOptionsVSyncChangesOnlyTheCurrentSubModesSetting) {
    ZV.subMode = 14;
    // The command toggles the setting, so a known off state is needed for it to end up on.
    V_SyncSet(false);
    Shell_OpenOptions();
    const plat::Window d = ShellDialog.options.window;
    plat::SendMessage(d, plat::msg::Command, 1351, 0);
    EXPECT_TRUE(V_SyncGet());
    EXPECT_EQ(Shell.vSyncBySubMode[14], 1);
    // The setting is kept per sub-mode: entry 14 changed with the current sub-mode, and entry 18
    // stays as it was.
    EXPECT_EQ(Shell.vSyncBySubMode[18], 0);
    host.Run(60, 10);
    EXPECT_EQ(plat::IsDlgButtonChecked(d, 1351), 1);
    // The same command switches the shadow mode both ways: the first press stores 30 and the
    // second puts it back to 0.
    plat::SendMessage(d, plat::msg::Command, 1348, 0);
    EXPECT_EQ(Shell.shadowMode, 30);
    plat::SendMessage(d, plat::msg::Command, 1348, 0);
    EXPECT_EQ(Shell.shadowMode, 0);
}

TEST_F(Hook, TheEditOptionsChooseTheShaderModeAndOpenOnce) {
    const plat::Window d = ShellDialog.editOptions.window;
    ASSERT_TRUE(plat::IsWindow(d));  // opened by the preview's enter
    EXPECT_EQ(plat::GetWindowRect(d).left, 180);
    EXPECT_EQ(plat::GetWindowRect(d).top, 48);
    Kind_SwitchTo(kind::Effect);
    // The new kind finds the dialog already open and keeps that window instead of making another.
    EXPECT_EQ(ShellDialog.editOptions.window, d);
    plat::SendMessage(d, plat::msg::Command, 78, 0);
    EXPECT_EQ(ZV.settings.shaderMode, 1);
    // The refresh is requested by hand so that the next tick sets both buttons from the shader
    // mode: with mode 1, 78 is checked and 77 is not.
    ShellDialog.editOptions.refresh = 1;
    host.Run(60, 10);
    EXPECT_EQ(plat::IsDlgButtonChecked(d, 78), 1);
    EXPECT_EQ(plat::IsDlgButtonChecked(d, 77), 0);
}

}  // namespace

namespace {

// A window of the test whose message ends a model wait by releasing the awaited model.
int g_awaited = -1;
// Runs from inside the wait, when the wait's own message pump delivers the App message. A window
// procedure gets no pointer to the test's locals, so the model's ID comes through the global.
plat::LResult ReleaseAwaitedProc(plat::Window w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::msg::App) Model3_Release(g_awaited);
    return plat::DefaultWindowProc(w, m, wp, lp);
}

TEST_F(Hook, CommandsKeysAndCloseWaitWhileAModelLoadIsAwaited) {
    KindDispatchTable[0].command = [](int id) { g_commands.push_back(id); };
    plat::RegisterWindowClass({"AwaitEnd", ReleaseAwaitedProc, 0, 0});
    plat::WindowDesc d;
    d.className = "AwaitEnd";
    plat::Window ender = plat::CreateWindow(d);
    g_awaited = Model3_Create();  // never queued: only the release ends the wait
    ASSERT_GE(g_awaited, 0);
    // These are posted, not sent: they stay in the queue until the wait pumps it. The message that
    // ends the wait is posted last, so the command, the key and the close are met while the model
    // is still awaited.
    plat::PostMessage(ZV.mainWindow, plat::msg::Command, 40067, 0);
    plat::PostMessage(ZV.mainWindow, plat::msg::KeyDown, 'F', 0);
    plat::PostMessage(ZV.mainWindow, plat::msg::Close, 0, 0);
    plat::PostMessage(ender, plat::msg::App, 0, 0);
    // Returns only because the App message releases the model. The checks after it show that the
    // command reached neither the kind nor the options dialog, and that the close left the main
    // window standing.
    Model3_WaitLoaded(g_awaited);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_FALSE(plat::IsWindow(ShellDialog.options.window));
    EXPECT_TRUE(plat::IsWindow(ZV.mainWindow));
    // Once the wait is over the same command goes through.
    Send(plat::msg::Command, 40067, 0);
    EXPECT_EQ(g_commands, std::vector<int>{40067});
    plat::DestroyWindow(ender);
}

}  // namespace
