// The main loop's rules without a device: the view scheduler's ages and ties, the routing of
// key-ups, the wheel and the dialogs' keyboard navigation before dispatch, the command-line
// name, the movie camera of a view.
#include <gtest/gtest.h>

#include "editor/shell/entry.h"
#include "editor/shell/pending_shell.h"
#include "editor/shell/program.h"
#include "editor/shell/shell_state.h"
#include "platform/host/headless.h"
#include "platform/win/dialog.h"
#include "platform/win/resource_text.h"
#include "runtime/core/lib_core.h"

namespace {

class LoopRules : public testing::Test {
protected:
    void SetUp() override {
        Lib_StartGlobals();
        Shell_ResetState();
        ShellPending = ShellPendingCalls{};
    }
    void TearDown() override { Lib_StopGlobals(); }
    plat::HeadlessHost host;
};

// ---------------------------------------------------------------------------------------------
// View scheduler (no device: every frame is skipped, so the chosen view keeps its request)

struct View {
    int inUse, redraw, age;
};
struct ScheduleCase {
    const char* name;
    std::vector<View> views;
    int active;
    int chosen;
    std::vector<int> ages;  // after the pass
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class ViewScheduler : public LoopRules, public testing::WithParamInterface<ScheduleCase> {};

TEST_P(ViewScheduler, AgesAndPicksOneView) {
    const ScheduleCase& c = GetParam();
    ZV.subMode = 14;
    ZV.viewCount[14] = static_cast<int>(c.views.size());
    ZV.activeViewIndex = c.active;
    for (size_t i = 0; i < c.views.size(); ++i) {
        ZV.views[14][i].inUse = c.views[i].inUse;
        ZV.views[14][i].redraw = c.views[i].redraw;
        ZV.views[14][i].age = c.views[i].age;
    }
    EXPECT_EQ(View_Schedule(), c.chosen);
    for (size_t i = 0; i < c.views.size(); ++i) EXPECT_EQ(ZV.views[14][i].age, c.ages[i]) << "view " << i;
    if (c.chosen >= 0) {
        EXPECT_EQ(ZV.renderViewIndex, c.chosen);
        EXPECT_EQ(ZV.views[14][c.chosen].redraw, 1) << "a skipped frame keeps the request";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewScheduler,
    testing::Values(
        // Nothing waits: nothing is rendered, the active view ages all the same.
        ScheduleCase{"NoneWaits", {{1, 0, 5}, {1, 0, 2}, {1, 0, 0}}, 0, -1, {8, 2, 0}},
        // Equal ages: the lower index; the other waiting view gains one.
        ScheduleCase{"TieGoesToLowerIndex", {{1, 0, 0}, {1, 1, 4}, {1, 1, 4}}, 0, 1, {3, 0, 5}},
        // A later view replaces the candidate only when strictly older.
        ScheduleCase{"StrictlyOlderWins", {{1, 0, 0}, {1, 1, 4}, {1, 1, 5}}, 0, 2, {3, 5, 0}},
        // The active view waiting but not picked gains 3 and 1.
        ScheduleCase{"ActiveWaitingNotPickedGainsFour", {{1, 1, 0}, {1, 1, 9}}, 0, 1, {4, 0}},
        // The active view's 3 is added before the pick, so it can win by it.
        ScheduleCase{"ActiveWinsByItsOwnAge", {{1, 1, 7}, {1, 1, 9}}, 0, 0, {0, 10}},
        // A waiting view not in use is never picked, but it ages.
        ScheduleCase{"NotInUseAgesButIsNotPicked", {{1, 0, 0}, {0, 1, 50}, {1, 1, 1}}, 0, 2, {3, 51, 0}},
        // The active view rendered starts again from 0.
        ScheduleCase{"ActiveRenderedStartsAgain", {{1, 0, 0}, {1, 1, 0}}, 1, 1, {0, 0}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST_F(LoopRules, AViewThatStopsWaitingComesBackFirstByItsAge) {
    ZV.subMode = 14;
    ZV.viewCount[14] = 2;
    ZV.activeViewIndex = 0;
    for (int i = 0; i < 2; ++i) ZV.views[14][i].inUse = 1;
    ZV.views[14][1].redraw = 1;  // view 1 keeps waiting (its frames are skipped)
    EXPECT_EQ(View_Schedule(), 1);
    EXPECT_EQ(View_Schedule(), 1);
    EXPECT_EQ(ZV.views[14][0].age, 6);
    ZV.views[14][0].redraw = 1;
    EXPECT_EQ(View_Schedule(), 0);
}

TEST_F(LoopRules, EditedViewOnlyOrPlaybackWithTheRightButtonRendersTheActiveView) {
    ZV.subMode = 14;
    ZV.viewCount[14] = 4;
    for (int i = 0; i < 4; ++i) ZV.views[14][i].inUse = 1;
    ZV.activeViewIndex = 3;
    struct Case {
        int editedOnly, playback, left, right;
        int rendered;
    } cases[] = {
        {0, 0, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 0, 1, 0, 3}, {1, 0, 0, 1, 3}, {0, 1, 1, 0, 1}, {0, 1, 0, 1, 3},
    };
    for (const Case& c : cases) {
        ZV.views[14][1].redraw = 1;
        ZV.views[14][1].age = 100;
        EditedViewOnly = c.editedOnly;
        PlaybackOn = c.playback;
        ZV.mouse.left = c.left;
        ZV.mouse.right = c.right;
        EXPECT_EQ(View_Schedule(), c.rendered) << c.editedOnly << c.playback << c.left << c.right;
        EXPECT_EQ(ZV.renderViewIndex, c.rendered);
        EXPECT_EQ(ZV.views[14][1].age, 0);  // the candidate was served either way
    }
}

TEST_F(LoopRules, AgesStopShortOfOverflowing) {
    ZV.subMode = 0;
    ZV.viewCount[0] = 1;
    ZV.views[0][0].inUse = 1;
    ZV.views[0][0].age = INT32_MAX - 1;
    EXPECT_EQ(View_Schedule(), -1);
    EXPECT_EQ(ZV.views[0][0].age, INT32_MAX);
}

TEST_F(LoopRules, MovieViewsGetTheirCameraFromTheProjection) {
    ViewWindow v;
    v.centreX = 1, v.centreY = 2, v.centreZ = 3, v.zoom = 2;
    const float eye[3] = {7, 8, 9}, target[3] = {4, 5, 6};
    struct Case {
        int projection;
        float eye[3], target[3];
    } cases[] = {
        {0, {7, 8, 9}, {4, 5, 6}},
        {4, {7, 8, 9}, {4, 5, 6}},
        {1, {1, 12, -11}, {1, 12, -3}},
        {2, {1, 12.5f, -3.01f}, {1, 12, -3}},
        {3, {9, 12, -3}, {1, 12, -3}},
    };
    for (const Case& c : cases) {
        v.projection = c.projection;
        ViewCamera cam = View_MovieCamera(v, eye, target);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(cam.eye[i], c.eye[i]) << "projection " << c.projection << " eye " << i;
            EXPECT_FLOAT_EQ(cam.target[i], c.target[i]) << "projection " << c.projection << " target " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Routing before dispatch

plat::Window MakeTopLevel(const char* text) {
    plat::RegisterWindowClass({"ShellTestWindow", plat::DefaultWindowProc, 0, 0});
    plat::WindowDesc d;
    d.className = "ShellTestWindow";
    d.text = text;
    d.style = plat::ws::Visible | plat::ws::Caption;
    d.width = 200, d.height = 150;
    return plat::CreateWindow(d);
}

plat::Message Wheel(plat::Window w, int delta) {
    plat::Message m{};
    m.window = w;
    m.message = plat::msg::MouseWheel;
    m.wParam = plat::MakeWParam(0, static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)));
    return m;
}

TEST_F(LoopRules, KeyUpsGoToTheMotionMovieAndProgramEditorsAndOnToDispatch) {
    struct Case {
        int subMode;
        int motion, movie, program;
    } cases[] = {{18, 1, 0, 0}, {23, 0, 1, 0}, {24, 0, 0, 1}, {14, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        ShellPending = ShellPendingCalls{};
        ZV.subMode = c.subMode;
        plat::Message m{};
        m.message = plat::msg::KeyUp;
        m.wParam = 'K';
        EXPECT_FALSE(Shell_RouteMessage(m)) << "the key-up is dispatched after";
        EXPECT_EQ(ShellPending.motion3DKeyUp, c.motion) << c.subMode;
        EXPECT_EQ(ShellPending.movieKeyUp, c.movie) << c.subMode;
        EXPECT_EQ(ShellPending.programKey, c.program) << c.subMode;
    }
}

TEST_F(LoopRules, TheWheelCountsOverTheMainWindowTheSubModesViewsAndTheKeyDialogs) {
    const plat::Window main = MakeTopLevel("main");
    const plat::Window view = MakeTopLevel("view of 14");
    const plat::Window otherView = MakeTopLevel("view of 16");
    const plat::Window keyDialog = MakeTopLevel("key dialog");
    const plat::Window stranger = MakeTopLevel("other");
    ZV.mainWindow = main;
    ZV.subMode = 14;
    ZV.viewCount[14] = ZV.viewCount[16] = 4;
    ZV.views[14][2] = ViewWindow{};
    ZV.views[14][2].inUse = 1;
    ZV.views[14][2].window = view;
    ZV.views[16][1].inUse = 1;
    ZV.views[16][1].window = otherView;
    ShellDialog.movieKey.window = keyDialog;

    struct Case {
        plat::Window active;
        int delta;
        int up, down;
    } cases[] = {
        {main, 120, 1, 0},      {main, -120, 0, 1},     {main, 0, 1, 0},  // no movement steps forward
        {main, 360, 1, 0},                                                // one step whatever the amount
        {view, -240, 0, 1},     {keyDialog, 120, 1, 0},
        {otherView, 120, 0, 0}, {stranger, -120, 0, 0},
    };
    // In the 3D modeling sub-mode a forward turn zooms the main view by 0.8, a backward one by 1.2.
    ZV.editorKind = kind::Model3D;
    ZV.activeViewIndex = 0;
    for (const Case& c : cases) {
        ZV.views[14][0].zoom = 1.0f;
        plat::SetActiveWindow(c.active);
        plat::Message m = Wheel(c.active, c.delta);
        EXPECT_FALSE(Shell_RouteMessage(m));
        const float expected = c.up ? 0.8f : c.down ? 1.2f : 1.0f;
        EXPECT_FLOAT_EQ(ZV.views[14][0].zoom, expected) << plat::GetWindowText(c.active) << " " << c.delta;
    }
    // A view that is not in use does not count.
    ZV.views[14][2].inUse = 0;
    EXPECT_FALSE(Shell_WheelCounts(view));
    ZV.views[14][2].inUse = 1;
    EXPECT_TRUE(Shell_WheelCounts(view));
    // View 0 is the main window; the view list starts at 1.
    ZV.views[14][0].inUse = 1;
    ZV.views[14][0].window = stranger;
    EXPECT_FALSE(Shell_WheelCounts(stranger));
}

TEST_F(LoopRules, TheModelessDialogsTakeTheirNavigationKeys) {
    std::string error;
    ASSERT_TRUE(plat::LoadEmbeddedResources(error)) << error;
    const plat::Window main = MakeTopLevel("main");
    ZV.mainWindow = main;
    auto proc = [](plat::Window, std::uint32_t message, plat::WParam, plat::LParam) -> plat::LResult {
        return message == plat::msg::InitDialog ? 1 : 0;
    };
    const plat::Window dialog = plat::CreateDialog("OPTION_DLG", 0, main, proc);
    ASSERT_TRUE(plat::IsWindow(dialog));
    const std::vector<plat::Window> controls = plat::GetChildren(dialog);
    ASSERT_FALSE(controls.empty());

    plat::Message tab{};
    tab.window = controls.front();
    tab.message = plat::msg::KeyDown;
    tab.wParam = plat::key::Tab;
    // Not one of the routed dialogs: dispatched as usual.
    EXPECT_FALSE(Shell_RouteMessage(tab));
    struct Slot {
        const char* name;
        plat::Window* window;
    } slots[] = {{"3D_TEX_DLG", &ShellDialog.texture3D.window},
                 {"MOVIE_ZVP_DLG", &ShellDialog.movieModel.window},
                 {"group slot of the sub-mode", &Shell.subModeDialogSlots[16][1].window}};
    ZV.subMode = 16;
    for (const Slot& s : slots) {
        *s.window = dialog;
        EXPECT_TRUE(Shell_RouteMessage(tab)) << s.name;
        *s.window = {};
    }
    // The group slot of another sub-mode is not looked at.
    Shell.subModeDialogSlots[14][1].window = dialog;
    EXPECT_FALSE(Shell_RouteMessage(tab));
    // A key the dialogs do not navigate with is dispatched.
    ShellDialog.polyNum.window = dialog;
    plat::Message letter = tab;
    letter.wParam = 'Q';
    EXPECT_FALSE(Shell_RouteMessage(letter));
    EXPECT_TRUE(Shell_RouteMessage(tab));
    // A dialog window that is gone is skipped.
    plat::DestroyWindow(dialog);
    EXPECT_FALSE(Shell_RouteMessage(tab));
}

// ---------------------------------------------------------------------------------------------
// The command line

TEST(ShellCommandLineName, TakesOneQuotedName) {
    struct Case {
        std::string line;
        bool some;
        std::string name;
    } cases[] = {
        {"\"model.zvp\"", true, "model.zvp"},
        {"\"a b\\c.zvp\"", true, "a b\\c.zvp"},
        {"\"\"", true, ""},
        {"\"x", true, ""},  // the last character goes whatever it is
        {"", false, ""},
        {"\"", false, ""},
        {"z", false, ""},
        {"model.zvp", false, ""},
    };
    for (const Case& c : cases) {
        std::optional<std::string> name = Shell_CommandLineName(c.line);
        ASSERT_EQ(name.has_value(), c.some) << c.line;
        if (name) {
            EXPECT_EQ(*name, c.name) << c.line;
        }
    }
    EXPECT_TRUE(Shell_IsModelName("model.zvp"));
    EXPECT_TRUE(Shell_IsModelName("MODEL.ZVP"));
    EXPECT_TRUE(Shell_IsModelName("dir\\m.zVp"));
    EXPECT_FALSE(Shell_IsModelName("model.png"));
    EXPECT_FALSE(Shell_IsModelName("zvp"));
    EXPECT_FALSE(Shell_IsModelName("a.zvp\\model"));
    EXPECT_FALSE(Shell_IsModelName(""));
}

TEST(ShellCommandLineName, TheProgramQuotesItsFirstArgument) {
    char prog[] = "quillon", path[] = "/home/u/my models/robot.zvp", empty[] = "";
    char* none[] = {prog, nullptr};
    char* one[] = {prog, path, nullptr};
    char* blank[] = {prog, empty, nullptr};
    EXPECT_EQ(Shell_CommandLineFromArgs(1, none), "");
    EXPECT_EQ(Shell_CommandLineFromArgs(2, one), "\"/home/u/my models/robot.zvp\"");
    EXPECT_EQ(Shell_CommandLineFromArgs(2, blank), "");
    EXPECT_EQ(*Shell_CommandLineName(Shell_CommandLineFromArgs(2, one)), path);
}

}  // namespace
