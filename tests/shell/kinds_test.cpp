// The kind switches: the leave question answered by the test, the order leave -> enter, each
// kind's menu bar, playback target and view count.
#include "editor/shell/current.h"
#include "platform/win/menu.h"
#include "runtime/model3/model3_table.h"
#include "shell_fixture.h"

namespace {

using shelltest::ShellProgram;

// Order log shared by the wrappers Watch installs and the tests that read it. Being a global, it
// outlives each test, so the tests clear it before the switches they want to see.
std::vector<std::string> g_calls;

class Kinds : public ShellProgram {
protected:
    void SetUp() override {
        ShellProgram::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
        // A fatal failure in the line above ends SetUp here, and gtest then skips the test body.
        g_calls.clear();
    }
    // Wraps every kind's enter and leave so the order is seen; the built routines still run.
    static void Watch() {
        // Static so that the lambdas below can reach it without a capture; only captureless
        // lambdas convert to plain function pointers. A second Watch without KindDispatch_Reset
        // between would copy the wrappers into this array, and each would then call itself without
        // end.
        static KindRoutines built[kKindCount];
        for (int k = 0; k < kKindCount; ++k) built[k] = KindDispatchTable[k];
        for (int k : {0, 3, 11, 19, 20, 21, 22, 23, 24}) {
            KindDispatchTable[k].enter = [] {
                // The kind is read when the call happens, not when the wrapper is installed. A log
                // of "leave 20", "enter 23" therefore also shows that leave runs while editorKind
                // is still the old kind and enter after it has changed.
                g_calls.push_back("enter " + std::to_string(ZV.editorKind));
                built[ZV.editorKind].enter();
            };
            KindDispatchTable[k].leave = [] {
                g_calls.push_back("leave " + std::to_string(ZV.editorKind));
                built[ZV.editorKind].leave();
            };
        }
    }
};

TEST_F(Kinds, EachKindEntersWithItsMenuPlaybackTargetAndViewCount) {
    struct Case {
        void (*sw)();
        // Kind and sub-mode differ for the two model kinds: kind 3 opens in sub-mode 4 and kind 11
        // in sub-mode 14. viewCount is indexed by sub-mode, not by kind.
        int kind, subMode, playback, views;
        int menuItem;  // a command only that kind's menu carries
    } cases[] = {
        {[] { Kind_SwitchTo(kind::Particle); }, 19, 19, 6, 4, 40086},
        {[] { Kind_SwitchTo(kind::Map2); }, 21, 21, 6, 4, 53},
        {[] { Kind_SwitchTo(kind::Collision); }, 22, 22, 4, 4, 40063},
        {Kind_SwitchToMovie, 23, 23, 7, 5, 40033},
        {[] { Kind_SwitchTo(kind::Program); }, 24, 24, 8, 1, 52},
        {Kind_SwitchTo2DModel, 3, 4, 1, 4, 40104},
        {Kind_SwitchTo3DModel, 11, 14, 4, 4, 40055},
        {[] { Kind_SwitchTo(kind::Effect); }, 20, 20, 6, 4, 40087},
        {Kind_SwitchToPreview, 0, 0, 0, 4, 40053},
    };
    // The rows run in one session, so each switch leaves the kind of the row before it; reordering
    // them changes which leave routine is exercised.
    for (const Case& c : cases) {
        ZV.viewCount[c.subMode] = 8;  // whatever the settings held
        // Keeps the old handle, because the switch replaces CurrentMenu and the check below needs
        // the menu that was left.
        const plat::Menu before = CurrentMenu;
        ShellDialog.editPalette.refresh = 0;
        c.sw();
        EXPECT_EQ(ZV.editorKind, c.kind);
        EXPECT_EQ(ZV.subMode, c.subMode);
        EXPECT_EQ(ZV.playbackTarget, c.playback) << c.kind;
        EXPECT_EQ(ZV.viewCount[c.subMode], c.views) << c.kind;
        EXPECT_FALSE(plat::IsMenu(before)) << c.kind;  // the left kind's menu is destroyed
        EXPECT_EQ(plat::GetMenu(ZV.mainWindow), CurrentMenu);
        EXPECT_TRUE(plat::GetMenuItemState(CurrentMenu, c.menuItem).found) << c.kind;
        EXPECT_EQ(ShellDialog.editPalette.refresh, 1);
        EXPECT_EQ(ShellDialog.options.refresh, 1);
    }
    EXPECT_EQ(ZV.previousEditorKind, 0);  // the preview's enter sets it back
    EXPECT_EQ(EditorCanvasWidth, 640);
}

TEST_F(Kinds, TheCurrentKindsButtonLeavesAndEntersNothing) {
    Watch();
    Kind_SwitchTo(kind::Effect);
    g_calls.clear();
    ShellDialog.editPalette.refresh = 0;
    // Effect is already current, so this adds nothing to the log; the second movie switch below is
    // the same case.
    Kind_SwitchTo(kind::Effect);
    Kind_SwitchToMovie();
    Kind_SwitchToMovie();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"leave 20", "enter 23"}));
    EXPECT_EQ(ShellDialog.editPalette.refresh, 1);
    EXPECT_EQ(EditorCanvasWidth, 1280);
    // Still 20 and not 23: the repeated movie switch did not record the movie as its own
    // predecessor.
    EXPECT_EQ(ZV.previousEditorKind, 20);
    KindDispatch_Reset();
}

TEST_F(Kinds, LeavingAModelWithFacesAsksAndNoKeepsTheKind) {
    Kind_SwitchTo3DModel();
    EXPECT_EQ(ShellPending.model3DSwitchResets, 1);
    EXPECT_EQ(CurrentDocument, 0);
    EXPECT_FLOAT_EQ(ZV.views[14][0].centreY, 8.0f);
    EXPECT_FLOAT_EQ(ZV.views[14][0].zoom, 3.2f);
    Watch();
    struct Case {
        // -1 stands for no model at all, 0 for a model without faces; neither raises the question.
        int faces;
        int subMode;
        void (*sw)();
        // Whether the question must appear; where it is false, the answer beside it is unused.
        bool asked;
        plat::MessageBoxResult answer;
        int kindAfter;
    } cases[] = {
        {-1, 14, [] { Kind_SwitchTo(kind::Effect); }, false, {}, 20},      // no model
        {0, 14, [] { Kind_SwitchTo(kind::Effect); }, false, {}, 20},       // no faces
        {1, 14, [] { Kind_SwitchTo(kind::Effect); }, true, plat::MessageBoxResult::No, 11},
        {1, 18, [] { Kind_SwitchTo(kind::Map2); }, true, plat::MessageBoxResult::Yes, 21},
        {5, 15, Kind_SwitchToMovie, true, plat::MessageBoxResult::No, 11},
        {5, 16, Kind_SwitchToMovie, true, plat::MessageBoxResult::Yes, 23},
        {5, 12, [] { Kind_SwitchTo(kind::Effect); }, false, {}, 20},       // the object sub-mode
        {5, 14, [] { Kind_SwitchTo(kind::Program); }, false, {}, 24},      // the program never asks
        {5, 14, Kind_SwitchTo2DModel, false, {}, 3},
        {5, 14, Kind_SwitchToPreview, false, {}, 0},
    };
    for (const Case& c : cases) {
        // Written directly rather than through a switch, so every row starts in the 3D model kind
        // whatever the last row ended in, and no enter or leave is logged for it.
        ZV.editorKind = kind::Model3D;
        ZV.subMode = c.subMode;
        // The current model is layer 0's: none, or a model of c.faces faces.
        if (c.faces < 0) {
            Layer3DModelIds[0] = -1;
        } else {
            // A model is created only when the slot is empty, as after the -1 row; otherwise the
            // one there is reused and just its face count changes.
            if (Layer3DModelIds[0] < 0) Layer3DModelIds[0] = Model3_Create();
            Model3_Get(Layer3DModelIds[0])->faceCount = c.faces;
        }
        g_calls.clear();
        if (c.asked) host.ExpectMessageBox(c.answer, "保存しないで編集モードを変更しますか？");
        ShellDialog.editPalette.refresh = 0;
        c.sw();
        // A queued answer still pending would mean the expected question never came up.
        EXPECT_EQ(host.PendingAnswers(), 0u);
        EXPECT_EQ(ZV.editorKind, c.kindAfter) << c.faces << " " << c.subMode;
        // Holds for a refused switch too: answering No keeps the kind but the palette is still
        // refreshed.
        EXPECT_EQ(ShellDialog.editPalette.refresh, 1);
        if (c.kindAfter == 11) {
            EXPECT_EQ(ZV.subMode, c.subMode);
            EXPECT_TRUE(g_calls.empty());
        } else {
            EXPECT_EQ(g_calls.size(), 2u);
            EXPECT_EQ(g_calls[0], "leave 11");
            EXPECT_EQ(ZV.previousEditorKind, c.kindAfter == 0 ? 0 : 11);  // the preview's enter clears it
        }
    }
    // back() is undefined on an empty vector, hence the fatal check before it. The last question
    // recorded comes from the movie row in sub-mode 16, answered Yes.
    const std::vector<plat::ModalRecord> asked = host.Requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, "Quillon 2009.02");
    EXPECT_EQ(asked.back().buttons, plat::MessageBoxButtons::YesNo);
    EXPECT_EQ(asked.back().owner, ZV.mainWindow);
    KindDispatch_Reset();
}

TEST_F(Kinds, TheModelingAndMovieKindsOpenTheirViewWindowsWhereStoredAndCloseThemOnLeave) {
    // A position the settings brought back for the side view of the modeling sub-mode.
    ZV.views[submode::Modeling3D][3].x = 700;
    ZV.views[submode::Modeling3D][3].y = 300;
    struct Case {
        void (*sw)();
        int subMode;
        int windows;  // views 1..3 with windows, or none
    } cases[] = {
        {Kind_SwitchTo3DModel, submode::Modeling3D, 3},
        {Kind_SwitchToPreview, 0, 0},
        {Kind_SwitchToMovie, kind::Movie, 3},
        {[] { Kind_SwitchTo(kind::Effect); }, kind::Effect, 0},
        {Kind_SwitchTo2DModel, submode::Object2D, 0},
    };
    // Sub-mode whose view windows the next switch must close, or -1 when the current kind has
    // none.
    int left = -1;
    for (const Case& c : cases) {
        c.sw();
        ASSERT_EQ(ZV.subMode, c.subMode);
        const ViewWindow* v = ZV.views[c.subMode];
        // With windows = 3 the comparison is true for views 1 to 3, with 0 it is false for all of
        // them, so one line checks both presence and absence.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(plat::IsWindow(v[i].window), i <= c.windows) << c.subMode << " " << i;
        // Opening the view windows must not take activation away from the main window.
        if (c.windows) {
            EXPECT_EQ(plat::GetActiveWindow(), ZV.mainWindow);
        }
        // The kind left took its windows along and kept their records.
        if (left >= 0) {
            for (int i = 1; i <= 3; ++i) {
                EXPECT_FALSE(plat::IsWindow(ZV.views[left][i].window)) << left << " " << i;
                EXPECT_EQ(ZV.views[left][i].inUse, 1) << left << " " << i;
            }
        }
        left = c.windows ? c.subMode : -1;
    }
    // A second entry, after the first set of windows was destroyed: the position can only come
    // from the record that survived the leave.
    Kind_SwitchTo3DModel();
    const ViewWindow& side = ZV.views[submode::Modeling3D][3];
    const plat::Rect r = plat::GetWindowRect(side.window);
    EXPECT_EQ(r.left, 700);
    EXPECT_EQ(r.top, 300);
    EXPECT_EQ(r.right - r.left, 256);
    EXPECT_EQ(plat::GetWindowText(side.window), "Side");
}

TEST_F(Kinds, TheTwoDModelSwitchMakesSlotZeroAndCentresItsCanvas) {
    Kind_SwitchTo2DModel();
    EXPECT_EQ(ShellPending.model2Slot0Made, 1);
    EXPECT_FLOAT_EQ(ZV.views[4][0].centreX, -160.0f);
    EXPECT_FLOAT_EQ(ZV.views[4][0].centreY, -120.0f);
    EXPECT_EQ(ZV.playbackTarget, 1);
}

TEST_F(Kinds, ThePreviewsRightPressStartsADragAndRedrawsTheViews) {
    ASSERT_EQ(ZV.editorKind, kind::Preview);
    const auto press = Kind_Current().rightDown;
    ASSERT_NE(press, nullptr);
    // A marker value the press would not produce, so untouched pairs can be told apart: pairs 0 to
    // 2 take x = 5 from MouseViewPos, pairs 3 and 4 stay at -7.
    for (auto& p : DragAnchors) p = {-7, -7};
    MouseViewPos = {5, 6};
    ViewWindow& main = ZV.views[0][0];
    main.redraw = 0;
    press(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DragAnchors[i].x, i < 3 ? 5 : -7) << "pair " << i;
    // The redraw request is expected only if the view has a live window; without one the flag must
    // stay 0.
    EXPECT_EQ(main.redraw, plat::IsWindow(main.window) ? 1 : 0);
}

}  // namespace
