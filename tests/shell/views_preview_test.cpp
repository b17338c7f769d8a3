// The views, their fitting, the preview kind and the ZVP open and save, in-process under the
// headless host with the shell started in the preview.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "editor/shell/panels.h"
#include "editor/shell/current.h"
#include "editor/shell/commands.h"
#include "editor/shell/file_model.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/preview.h"
#include "editor/shell/rows.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "runtime/core/frame.h"
#include "runtime/core/loader.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_zvp.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "editor/shell/kinds.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

// A model of triangles over the given positions (one face per three positions).
std::unique_ptr<Model3> MakeModel(std::vector<Vec3> positions) {
    auto m = Model3_Alloc();
    m->positionCount = static_cast<std::int32_t>(positions.size());
    m->positions = positions;
    m->skinnedPositions = positions;
    m->bindings.resize(positions.size());
    m->normalCount = 1, m->normals = {{0, 0, -1}};
    m->colourCount = 1, m->colours = {{255, 255, 255, 255}};
    m->uvCount = 1, m->uvs = {{0, 0}};
    m->faceCount = static_cast<std::int32_t>(positions.size() / 3);
    m->faces.resize(static_cast<std::size_t>(m->faceCount));
    for (int f = 0; f < m->faceCount; ++f) {
        m->faces[f].cornerCount = 3;
        for (int c = 0; c < 3; ++c) m->faces[f].corners[c] = {f * 3 + c, 0, 0, 0};
    }
    return m;
}

std::unique_ptr<Model3> BoxModel() {
    return MakeModel({{-3, 0, -1}, {4, 6, 2}, {1, 2, -1}, {-3, 6, 2}, {4, 0, -1}, {0, 3, 0}});
}

ViewWindow OrthoView(int projection, int width, int height, float zoom = 1.0f) {
    ViewWindow v;
    v.inUse = 1;
    v.projection = projection;
    v.width = width, v.height = height;
    v.zoom = zoom;
    return v;
}

class ShellViews : public ShellProgram {
protected:
    void SetUp() override {
        ShellProgram::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
    }
    void TearDown() override {
        KindDispatch_Reset();
        ShellProgram::TearDown();
    }
    // The box saved as Data/box.zvp by our writer and opened through 40023 and its chooser.
    void OpenBoxThroughTheMenu(std::string& file) {
        auto box = BoxModel();
        file = plat::PathJoin(Data(), "box.zvp");
        ASSERT_TRUE(Model3_Save(*box, file));
        host.ExpectOpenFile(file);
        ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    }
    std::string Saved(const std::string& name, const Model3& model) {
        Model3 copy;
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(Model3_WriteZvpBytes(model, bytes));
        const std::string path = plat::PathJoin(Data(), name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static plat::LResult Send(plat::Window w, std::uint32_t m, plat::WParam wp = 0, plat::LParam lp = 0) {
        return plat::SendMessage(w, m, wp, lp);
    }
};

// ---------------------------------------------------------------------------------------------
// View windows and the scheduler

TEST_F(ShellViews, AddedViewsTakeFreeSlotsUntilSevenAndAClosedSlotIsTakenAgain) {
    ViewWindow* v = ZV.views[0];
    // Views 1..3 of the preview are in use without windows; the new ones come after them.
    EXPECT_EQ(View_AddWindow(1, 10, 20, 300, 200), 4);
    EXPECT_EQ(View_AddWindow(1, 10, 20, 300, 200), 5);
    EXPECT_EQ(View_AddWindow(1, 10, 20, 300, 200), 6);
    EXPECT_EQ(View_AddWindow(1, 10, 20, 300, 200), 7);
    EXPECT_EQ(View_AddWindow(1, 10, 20, 300, 200), -1);  // nothing is free
    EXPECT_EQ(ZV.viewCount[0], 8);
    EXPECT_EQ(plat::GetWindowText(v[5].window), "Front");
    EXPECT_EQ(v[5].projection, kProjectionFront);
    const plat::Rect r = plat::GetWindowRect(v[5].window);
    EXPECT_EQ(r.right - r.left, 300);

    Send(v[5].window, plat::msg::Close);
    EXPECT_EQ(v[5].inUse, 0);
    EXPECT_FALSE(v[5].window);
    EXPECT_EQ(ZV.viewCount[0], 8);  // the count is not lowered
    v[6].projection = kProjectionTop;
    EXPECT_EQ(View_AddWindow(1, 0, 0, 256, 256), 5);
    EXPECT_EQ(v[5].projection, kProjectionFront);
    EXPECT_EQ(ZV.viewCount[0], 8);
}

TEST_F(ShellViews, TheSchedulerRendersEachWaitingViewOnceOldestFirst) {
    ViewWindow* v = ZV.views[0];
    ASSERT_EQ(View_AddWindow(1, 0, 0, 256, 256), 4);
    ASSERT_EQ(View_AddWindow(1, 300, 0, 256, 256), 5);
    ASSERT_EQ(View_AddWindow(1, 600, 0, 256, 256), 6);
    for (ViewWindow& w : ZV.views[0]) w.redraw = 0, w.age = 0;
    GroupPanelDirty = TexturePanelDirty = EffectKeyStripDirty = 0;
    ShellDialog.editOptions.refresh = 0;
    ZV.activeViewIndex = 0;
    View_InvalidateAll();
    for (int i : {0, 4, 5, 6}) EXPECT_EQ(v[i].redraw, 1) << i;
    for (int i : {1, 2, 3}) EXPECT_EQ(v[i].redraw, 0) << i;  // in use, but no window
    // The panels showing the same data are flagged too; the motion strips keep their own flags.
    EXPECT_EQ(GroupPanelDirty, 1);
    EXPECT_EQ(TexturePanelDirty, 1);
    EXPECT_EQ(EffectKeyStripDirty, 1);
    EXPECT_EQ(ShellDialog.editOptions.refresh, 1);
    const int presents5 = host.PresentCount(v[5].window);
    std::vector<int> order;
    for (int pass = 0; pass < 5; ++pass) {
        host.Advance(16);
        order.push_back(View_Schedule());
    }
    EXPECT_EQ(order, (std::vector<int>{0, 4, 5, 6, -1}));
    EXPECT_EQ(host.PresentCount(v[5].window), presents5 + 1);
    for (int i : {0, 4, 5, 6}) EXPECT_EQ(v[i].redraw, 0) << i;

    // A move of one view window flags every view, the main view included.
    Send(v[5].window, plat::msg::Move);
    for (int i : {0, 4, 5, 6}) EXPECT_EQ(v[i].redraw, 1) << i;
    for (ViewWindow& w : ZV.views[0]) w.redraw = 0;
    // A direction chosen from the view's menu redraws that view alone and retitles it.
    Send(v[6].window, plat::msg::Command, 40078);
    EXPECT_EQ(v[6].projection, kProjectionTop);
    EXPECT_EQ(plat::GetWindowText(v[6].window), "Top");
    for (int i : {0, 4, 5}) EXPECT_EQ(v[i].redraw, 0) << i;
    EXPECT_EQ(v[6].redraw, 1);
    // The message made view 6 the active one and stored its rectangle.
    EXPECT_EQ(ZV.activeViewIndex, 6);
    EXPECT_EQ(v[6].x, 600);
    EXPECT_EQ(v[6].clientWidth, plat::GetClientRect(v[6].window).right);
}

TEST_F(ShellViews, TheActiveViewFollowsTheActiveWindowUnlessAButtonIsHeld) {
    ViewWindow* v = ZV.views[0];
    ASSERT_EQ(View_AddWindow(1, 0, 0, 256, 256), 4);
    plat::SetActiveWindow(v[4].window);
    View_PickActive();
    EXPECT_EQ(ZV.activeViewIndex, 4);
    ZV.mouse.left = 1;
    plat::SetActiveWindow(ZV.mainWindow);
    View_PickActive();
    EXPECT_EQ(ZV.activeViewIndex, 4);  // the drag stays in its view
    EXPECT_EQ(ActiveView, &v[4]);
    ZV.mouse.left = 0;
    View_PickActive();
    EXPECT_EQ(ZV.activeViewIndex, 0);
}

TEST_F(ShellViews, ExtraWindowsCloseWithTheirRecordsKeptAndComeBackOpen) {
    ZV.subMode = submode::Modeling3D;
    ViewWindow* v = ZV.views[submode::Modeling3D];
    ZV.viewCount[submode::Modeling3D] = 4;
    View_CreateWindows();
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(plat::IsWindow(v[i].window)) << i;
    EXPECT_EQ(plat::GetWindowText(v[2].window), "Top");
    EXPECT_EQ(plat::GetActiveWindow(), ZV.mainWindow);
    v[2].centreX = 5.0f;
    View_CloseExtraWindows();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(v[i].window) << i;
        EXPECT_EQ(v[i].inUse, 1) << i;
    }
    EXPECT_EQ(v[2].centreX, 5.0f);
    ZV.subMode = 0;
}

TEST_F(ShellViews, TheUnderlayDialogIsOneWindowItsCheckBoxTogglesAndItGoesWithItsView) {
    ViewWindow* v = ZV.views[0];
    ASSERT_EQ(View_AddWindow(1, 0, 0, 256, 256), 4);
    Send(v[4].window, plat::msg::Command, 40081);
    const plat::Window sketch = SketchDialog.window;
    ASSERT_TRUE(plat::IsWindow(sketch));
    EXPECT_EQ(plat::GetActiveWindow(), sketch);
    Send(v[4].window, plat::msg::Command, 40081);
    EXPECT_EQ(SketchDialog.window, sketch);
    for (ViewWindow& w : ZV.views[0]) w.redraw = 0;
    Send(sketch, plat::msg::Command, 1391);
    EXPECT_EQ(UnderlayVisible, 1);
    EXPECT_EQ(v[0].redraw, 1);
    Send(sketch, plat::msg::Command, 1391);
    EXPECT_EQ(UnderlayVisible, 0);
    // A cancelled choice keeps the path.
    UnderlayPaths[1] = "top.bmp";
    host.ExpectCancel(plat::RequestKind::OpenFile);
    Send(sketch, plat::msg::Command, 1393);
    EXPECT_EQ(UnderlayPaths[1], "top.bmp");
    EXPECT_EQ(host.Requests().back().text, "下絵用のファイルを、選択して下さい。");
    // Closing the view takes the dialog along; the next command makes a new one.
    Send(v[4].window, plat::msg::Close);
    EXPECT_FALSE(plat::IsWindow(sketch));
    EXPECT_FALSE(SketchDialog.window);
    ASSERT_EQ(View_AddWindow(1, 0, 0, 256, 256), 4);
    Send(v[4].window, plat::msg::Command, 40081);
    EXPECT_TRUE(plat::IsWindow(SketchDialog.window));
}

TEST_F(ShellViews, APressInThePreviewSavesTheAnchorsAndRedrawsWithoutMovingTheCamera) {
    ViewWindow& main = ZV.views[0][0];
    main.redraw = 0;
    const float x = main.centreX, zoom = main.zoom;
    MouseViewPos = {40, 50};
    PreviewMode_OnButtonDown(0);
    for (const MousePoint& p : DragAnchors) EXPECT_EQ(p.x, 40);
    EXPECT_EQ(main.redraw, 1);
    EXPECT_EQ(main.centreX, x);
    EXPECT_EQ(main.zoom, zoom);
}

// ---------------------------------------------------------------------------------------------
// Fitting

struct OrthoFitCase {
    const char* name;
    int subMode, projection;
    std::vector<Vec3> positions;
    int selectedVertex;  // -1 for no selection
    float centreX, centreY, centreZ, zoom;
};
void PrintTo(const OrthoFitCase& c, std::ostream* os) { *os << c.name; }

class OrthoFit : public testing::TestWithParam<OrthoFitCase> {};

TEST_P(OrthoFit, CentresAndZoomsTheViewOnTheCountedCorners) {
    const OrthoFitCase& c = GetParam();
    auto m = MakeModel(c.positions);
    std::vector<std::int32_t> flags(c.positions.size(), 0);
    ModelingSelection s;
    if (c.selectedVertex >= 0) {
        flags[static_cast<std::size_t>(c.selectedVertex)] = 1;
        s.vertexFlags = flags.data();
        s.vertexCount = static_cast<int>(flags.size());
    }
    ViewWindow v = OrthoView(c.projection, 256, 256);
    ASSERT_TRUE(View_FitOrthographic(v, *m, c.subMode, s));
    EXPECT_FLOAT_EQ(v.centreX, c.centreX);
    EXPECT_FLOAT_EQ(v.centreY, c.centreY);
    EXPECT_FLOAT_EQ(v.centreZ, c.centreZ);
    EXPECT_NEAR(v.zoom, c.zoom, 1e-5f);
}

const std::vector<Vec3> kFlat = {{-10, -1, 0}, {10, 1, 0}, {0, 0, 0}};
INSTANTIATE_TEST_SUITE_P(
    Cases, OrthoFit,
    testing::Values(
        // One selected vertex: both extents widened to 2 units around it (80 px at zoom 1);
        // rV = 80 / (256 - 96) limits.
        OrthoFitCase{"OneSelectedVertexFront", submode::Modeling3D, kProjectionFront,
                     {{0, 0, 0}, {4, 2, 0}, {1, 5, 0}}, 1, 4, 2, 0, 2.0f},
        // Flat in z, seen from the side: u (z) widened to -1..1; v = -y spans -4..2.
        OrthoFitCase{"FlatModelSide", submode::Bone3D, kProjectionSide,
                     {{0, 0, 0}, {2, 4, 0}, {1, -2, 0}}, -1, 0, 1, 0, 232.0f / 240.0f},
        // Wide and flat: rU limits, 800 px over 208 in modeling, over 232 in the bone sub-mode.
        OrthoFitCase{"WideFrontModeling", submode::Modeling3D, kProjectionFront, kFlat, -1, 0, 0, 0,
                     208.0f / 800.0f},
        OrthoFitCase{"WideFrontBone", submode::Bone3D, kProjectionFront, kFlat, -1, 0, 0, 0, 232.0f / 800.0f},
        // Top: v is -z; the centre's z holds the negated... midpoint of -z.
        OrthoFitCase{"Top", submode::Weight3D, kProjectionTop, {{0, 0, 1}, {2, 0, 3}, {1, 0, 2}}, -1, 1, 0, -2,
                     232.0f / 80.0f}),
    [](const testing::TestParamInfo<OrthoFitCase>& info) { return std::string(info.param.name); });

TEST(ViewFit, TheWideModelSpansTheViewWidthLessItsMargin) {
    auto m = MakeModel(kFlat);
    for (auto [sub, span] : {std::pair{submode::Modeling3D, 208}, std::pair{submode::Bone3D, 232}}) {
        ViewWindow v = OrthoView(kProjectionFront, 256, 256);
        ASSERT_TRUE(View_FitOrthographic(v, *m, sub, {}));
        EXPECT_NEAR(40.0f * v.zoom * 20.0f, static_cast<float>(span), 1e-3f) << sub;
    }
}

TEST(ViewFit, TheMotionSubModeFollowsTheSkinnedPoseWhileAnimating) {
    auto m = MakeModel({{0, 0, 0}, {2, 2, 0}, {1, 1, 0}});
    m->skinnedPositions = {{10, 10, 0}, {12, 12, 0}, {11, 11, 0}};
    ViewWindow v = OrthoView(kProjectionFront, 256, 256);
    m->animate = 1;
    ASSERT_TRUE(View_FitOrthographic(v, *m, submode::Motion3D, {}));
    EXPECT_FLOAT_EQ(v.centreX, 11.0f);
    m->animate = 0;
    ASSERT_TRUE(View_FitOrthographic(v, *m, submode::Motion3D, {}));
    EXPECT_FLOAT_EQ(v.centreX, 1.0f);
}

TEST(ViewFit, NothingToFitLeavesTheViewAndUnderAPixelKeepsAFiniteZoom) {
    auto m = MakeModel({{0, 0, 0}, {2, 2, 0}, {1, 1, 0}});
    ViewWindow v = OrthoView(kProjectionFront, 256, 256);
    v.centreX = 7.0f;
    EXPECT_FALSE(View_FitOrthographic(v, *m, submode::Object3D, {}));  // no fit in this sub-mode
    auto empty = MakeModel({});
    EXPECT_FALSE(View_FitOrthographic(v, *empty, submode::Bone3D, {}));
    EXPECT_FLOAT_EQ(v.centreX, 7.0f);
    // A selection that selects no corner (face mode, a face selected, no vertex): unchanged.
    std::vector<std::int32_t> faces{1}, vertices(3, 0);
    ModelingSelection s{1, vertices.data(), 3, faces.data(), 1};
    EXPECT_FALSE(View_FitOrthographic(v, *m, submode::Modeling3D, s));
    EXPECT_FLOAT_EQ(v.centreX, 7.0f);
    // Bounds that measure no pixel at this zoom: the centre moves, the zoom stays finite.
    ViewWindow tiny = OrthoView(kProjectionFront, 256, 256, 1e-4f);
    EXPECT_TRUE(View_FitOrthographic(tiny, *m, submode::Bone3D, {}));
    EXPECT_FLOAT_EQ(tiny.centreX, 1.0f);
    EXPECT_FLOAT_EQ(tiny.zoom, 1e-4f);
}

bool AllCornersInside(float lo[3], float hi[3], int w, int h) {
    for (int i = 0; i < 8; ++i) {
        float s[3];
        Render_ProjectToScreen(s, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
        if (!(s[0] >= 0 && s[0] <= w && s[1] >= 0 && s[1] <= h)) return false;
    }
    return true;
}

void PlaceCamera(const ViewWindow& v, float zoom) {
    Matrix m;
    Matrix_ComposeEulerDeg(m, 0, 0, 0, OrbitYaw, OrbitPitch, 0, 1, 1, 1);
    Vec3 o;
    Vec3_TransformCoord(o, 0, 0, -15.0f * zoom, m);
    Render_SetCameraEye(v.centreX + o.x, v.centreY + o.y, v.centreZ + o.z);
    Render_SetCameraTarget(v.centreX, v.centreY, v.centreZ);
}

TEST_F(ShellViews, ThePerspectiveFitBringsTheOrbitedBoxJustInsideTheClientArea) {
    auto m = BoxModel();
    float lo[3] = {-3, 0, -1}, hi[3] = {4, 6, 2};
    OrbitYaw = -20.0f, OrbitPitch = 20.0f;
    const plat::Rect client = plat::GetClientRect(ZV.mainWindow);
    ViewWindow v = ZV.views[0][0];
    ASSERT_TRUE(View_FitPerspective(v, *m, {}, client.right, client.bottom));
    EXPECT_FLOAT_EQ(v.centreX, 0.5f);
    EXPECT_FLOAT_EQ(v.centreY, 3.0f);
    EXPECT_FLOAT_EQ(v.centreZ, 0.5f);
    // The camera as the fit left it, and as the frame update places it, sees every corner; one
    // step nearer does not.
    EXPECT_TRUE(AllCornersInside(lo, hi, client.right, client.bottom));
    PlaceCamera(v, v.zoom);
    EXPECT_TRUE(AllCornersInside(lo, hi, client.right, client.bottom));
    PlaceCamera(v, v.zoom / 1.1f);
    EXPECT_FALSE(AllCornersInside(lo, hi, client.right, client.bottom));
    // No area to fit into: nothing changes.
    ViewWindow none = ZV.views[0][0];
    EXPECT_FALSE(View_FitPerspective(none, *m, {}, 0, client.bottom));
    EXPECT_FLOAT_EQ(none.zoom, ZV.views[0][0].zoom);
}

TEST_F(ShellViews, KeyFFitsTheMainViewOfAMainWindowWhoseLeftEdgePassesItsWidth) {
    auto box = BoxModel();
    const std::string file = Saved("box.zvp", *box);
    host.ExpectOpenFile(file);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    plat::MoveWindow(ZV.mainWindow, 2500, 1200, 800, 600, true);  // on a second screen
    ZV.activeViewIndex = 0;
    View_Fit();
    const float zoom = ZV.views[0][0].zoom;
    EXPECT_TRUE(std::isfinite(zoom));
    EXPECT_GT(zoom, 0.0f);
    float lo[3] = {-3, 0, -1}, hi[3] = {4, 6, 2};
    const plat::Rect client = plat::GetClientRect(ZV.mainWindow);
    EXPECT_TRUE(AllCornersInside(lo, hi, client.right, client.bottom));
}

// F on a model with nothing to fit leaves the views as they were and asks for no redraw, except
// in the orthographic views of the sub-modes that fit every corner.
TEST_F(ShellViews, KeyFWithNothingToFitRedrawsOnlyOutsideTheModelingSubModes) {
    struct Case {
        int kindNumber, subMode, viewIndex, redraw;
    };
    const int id = Model3_Create();  // no faces
    Layer3DModelIds[0] = id;
    CurrentDocument = 0;
    for (const Case c : {Case{kind::Preview, 0, 0, 0}, Case{kind::Model3D, submode::Modeling3D, 1, 0},
                         Case{kind::Model3D, submode::Texture3D, 1, 0}, Case{kind::Model3D, submode::Bone3D, 1, 1},
                         Case{kind::Model3D, submode::Modeling3D, 0, 0}}) {
        ZV.editorKind = c.kindNumber;
        ZV.subMode = c.subMode;
        ASSERT_NE(Shell_CurrentModel3(), nullptr);
        ASSERT_EQ(Shell_CurrentModel3()->faceCount, 0);
        ZV.views[c.subMode][0].redraw = 0;
        GroupPanelDirty = 0;
        const ViewWindow before = ZV.views[c.subMode][c.viewIndex];
        ZV.activeViewIndex = c.viewIndex;
        View_Fit();
        EXPECT_EQ(ZV.views[c.subMode][0].redraw, c.redraw) << c.subMode << " " << c.viewIndex;
        EXPECT_EQ(GroupPanelDirty, c.redraw) << c.subMode << " " << c.viewIndex;
        EXPECT_EQ(ZV.views[c.subMode][c.viewIndex].zoom, before.zoom);
    }
    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
    Layer3DModelIds[0] = -1;
}

TEST_F(ShellViews, FitAllFitsTheExtraViewsAndLeavesViewZero) {
    ZV.subMode = submode::Bone3D;
    ViewWindow* v = ZV.views[submode::Bone3D];
    ZV.viewCount[submode::Bone3D] = 4;
    auto m = MakeModel({{0, 0, 0}, {2, 2, 0}, {1, 1, 0}});
    // The fit reads the current model: in the bone sub-mode that is layer 0's.
    const int id = Model3_Create();
    Model3* rec = Model3_Get(id);
    rec->positionCount = m->positionCount, rec->positions = m->positions, rec->faces = m->faces;
    rec->faceCount = m->faceCount;
    ZV.editorKind = kind::Model3D;
    CurrentDocument = 0;
    Layer3DModelIds[0] = id;
    const ViewWindow before0 = v[0];
    ZV.activeViewIndex = 2;
    View_FitAll();
    EXPECT_EQ(ZV.activeViewIndex, 0);
    EXPECT_EQ(v[0].zoom, before0.zoom);
    EXPECT_EQ(v[0].centreX, before0.centreX);
    EXPECT_FLOAT_EQ(v[1].centreX, 1.0f);  // Front
    EXPECT_FLOAT_EQ(v[3].centreY, 1.0f);  // Side: the negated middle of -y
    ZV.subMode = 0;
    ZV.editorKind = kind::Preview;
    Layer3DModelIds[0] = -1;
}

// ---------------------------------------------------------------------------------------------
// The preview: open, save, the current model, the render dialog

TEST_F(ShellViews, OpenLoadsIntoThePreviewSaveProposesItsNameAndTheFileReadsBack) {
    std::string file;
    ASSERT_NO_FATAL_FAILURE(OpenBoxThroughTheMenu(file));
    const int id = GetCurrentModelIndex();
    ASSERT_GE(id, 1);  // a new ID; the empty start model 0 goes with the next release pass
    EXPECT_EQ(PreviewMode.modelId, id);
    EXPECT_EQ(Object_Get(PreviewMode.objectId)->modelId, id);
    EXPECT_TRUE(Model3_Get(0)->releaseRequested);
    ASSERT_TRUE(Model3_IsLoaded(id));
    EXPECT_EQ(Shell_CurrentModel3()->faceCount, 2);
    std::string title;
    ASSERT_TRUE(Shell_WindowTitle(title));
    EXPECT_EQ(title, " Quillon 2009.02   box.zvp ( Ver 2008.000 )");

    const std::string out = plat::PathJoin(Data(), "copy.zvp");
    host.ExpectSaveFile(out);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40024));
    const plat::ModalRecord asked = host.Requests().back();
    EXPECT_TRUE(asked.file.save);
    EXPECT_EQ(asked.text, "名前を付けてファイルに保存");
    EXPECT_EQ(asked.file.initialName, "box.ZVP");
    const int back = Model3_LoadWait(out);
    ASSERT_TRUE(Model3_IsLoaded(back));
    Model3_Get(back)->fileName = Model3_Get(id)->fileName;
    std::vector<std::uint8_t> a, b;
    ASSERT_TRUE(Model3_WriteZvpBytes(*Model3_Get(id), a));
    ASSERT_TRUE(Model3_WriteZvpBytes(*Model3_Get(back), b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(Model3_Get(back)->positionCount, 6);
}

TEST_F(ShellViews, AFailedOpenKeepsTheModelAndTheCurrentIndexFollowsReusedIds) {
    std::string file;
    ASSERT_NO_FATAL_FAILURE(OpenBoxThroughTheMenu(file));
    const int first = GetCurrentModelIndex();
    ASSERT_TRUE(Model3_IsLoaded(first));

    host.ExpectOpenFile(plat::PathJoin(Data(), "missing.zvp"));
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "missing.zvp を開くことができませんでした。");
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_EQ(GetCurrentModelIndex(), first);
    EXPECT_EQ(Object_Get(PreviewMode.objectId)->modelId, first);
    EXPECT_FALSE(Model3_Get(first)->releaseRequested);

    // The release pass frees the start model and the failed one; the next open reuses ID 0,
    // and the current index follows it (CurrentDocument stays 0 throughout).
    Model3_ProcessReleases();
    EXPECT_EQ(Model3_Get(0), nullptr);
    host.ExpectOpenFile(file);
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40023));
    EXPECT_EQ(GetCurrentModelIndex(), 0);
    EXPECT_TRUE(Model3_Get(first)->releaseRequested);
    Model3_ProcessReleases();
    ASSERT_NE(Shell_CurrentModel3(), nullptr);
    EXPECT_EQ(Shell_CurrentModel3()->faceCount, 2);
    EXPECT_EQ(CurrentDocument, 0);
    // The kinds whose documents are no models have no current model.
    ZV.editorKind = kind::Movie;
    ZV.subMode = kind::Movie;
    EXPECT_EQ(GetCurrentModelIndex(), -1);
    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
}

TEST_F(ShellViews, ANewPreviewModelSavesAsNewZvpAndAFailedSaveSaysSo) {
    EXPECT_EQ(File_ProposedModelName(""), "新規.ZVP");
    EXPECT_EQ(File_ProposedModelName("robot"), ".ZVP");  // no '.': all of it is the extension
    EXPECT_EQ(File_ProposedModelName("a.b.zvp"), "a.b.ZVP");
    // A folder stands where the file should go: the rename over it fails.
    std::filesystem::create_directories(root_ / "prog" / "Data" / "taken.zvp" / "inside");
    host.ExpectSaveFile(plat::PathJoin(Data(), "taken.zvp"));
    host.ExpectMessageBox(plat::MessageBoxResult::Yes, "上書きしますか");
    host.ExpectMessageBox(plat::MessageBoxResult::Ok, "保存できませんでした");
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40024));
    EXPECT_EQ(host.Requests().front().file.initialName, "新規.ZVP");
    EXPECT_EQ(host.PendingAnswers(), 0u);
}

TEST_F(ShellViews, TheRenderDialogSavesTheBackBufferAsBmpInEveryKind) {
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40061));
    const plat::Window dialog = PreviewRenderDialog.window;
    ASSERT_TRUE(plat::IsWindow(dialog));
    host.Run(60);
    EXPECT_EQ(plat::GetDlgItemText(dialog, 1320), "レンダリング");
    Send(dialog, plat::msg::Command, 1318);
    const std::filesystem::path shot = root_ / "prog" / "レンダリング.BMP";
    ASSERT_TRUE(std::filesystem::exists(shot));
    char magic[2] = {};
    std::ifstream(shot, std::ios::binary).read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    // The menu item again: no second dialog.
    ASSERT_TRUE(plat::SelectMenuCommand(ZV.mainWindow, 40061));
    EXPECT_EQ(PreviewRenderDialog.window, dialog);
    // It stays open in another kind and still saves there.
    Kind_SwitchTo3DModel();
    ASSERT_TRUE(plat::IsWindow(dialog));
    plat::SetDlgItemText(dialog, 1320, "shot");
    Send(dialog, plat::msg::Command, 1318);
    EXPECT_TRUE(std::filesystem::exists(root_ / "prog" / "shot.BMP"));
    Send(dialog, plat::msg::Command, 1319);
    EXPECT_FALSE(plat::IsWindow(dialog));
    EXPECT_FALSE(PreviewRenderDialog.window);
}

// ---------------------------------------------------------------------------------------------
// The frame update's camera

TEST_F(ShellViews, TheMouseCameraOrbitsWithinThePitchLimitsAndPansA2DViewWithinItsBounds) {
    ViewWindow& main = ZV.views[0][0];
    ActiveView = &main;
    ZV.mouse = {};
    ZV.mouse.right = 1;
    OrbitYaw = 0, OrbitPitch = 89.0f;
    MouseDeltaX = 1000, MouseDeltaY = 20;
    Shell_MouseCamera();
    EXPECT_FLOAT_EQ(OrbitPitch, 89.9f);
    EXPECT_FLOAT_EQ(OrbitYaw, 200.0f);  // yaw is not limited
    OrbitPitch = -89.0f, MouseDeltaY = -20;
    Shell_MouseCamera();
    EXPECT_FLOAT_EQ(OrbitPitch, -89.9f);
    ZV.keyDownTable[plat::key::Control] = 1;
    Shell_MouseCamera();
    EXPECT_FLOAT_EQ(OrbitYaw, 400.0f);  // Ctrl held: no orbit
    ZV.keyDownTable[plat::key::Control] = 0;

    // Left and right together pan; in a 2D kind the centre stays inside its bounds.
    ZV.editorKind = kind::Model2D;
    Design2DByKind[kind::Model2D] = 1;
    ScreenHalfWidth = 960, ScreenHalfHeight = 540;
    ZV.mouse.left = 1;
    main.centreX = 0, main.centreY = 0;
    MouseDeltaX = 5000, MouseDeltaY = -5000;
    Shell_MouseCamera();
    EXPECT_FLOAT_EQ(main.centreX, 960.0f - 322.0f);
    EXPECT_FLOAT_EQ(main.centreY, 241.0f - 540.0f);

    // A right press saves the pan's previous position with it: the first pan step moves by the
    // mouse's own travel since the press, not from an older position.
    ZV.editorKind = kind::Collision;
    main.projection = 1, main.zoom = 1, main.centreX = 0;
    ZV.mouse = {};
    for (auto& p : DragAnchors) p = {-500, -500};
    MouseViewPos = {100, 100};
    KindDispatchTable[kind::Collision].rightDown(0);
    MouseViewPos = {110, 100};
    ZV.mouse.middle = 1;
    Shell_MouseCamera();
    EXPECT_FLOAT_EQ(main.centreX, -10 * 0.025f);
    main.projection = 0;
    ZV.editorKind = kind::Preview;
    ZV.mouse = {};
}

TEST_F(ShellViews, TheFrameUpdateKeepsThePreviewViewWaitingAndPlacesTheCameraOnViewZero) {
    ViewWindow& main = ZV.views[0][0];
    main.redraw = 0;
    OrbitYaw = 0, OrbitPitch = 0;
    main.centreX = 1, main.centreY = 2, main.centreZ = 3, main.zoom = 2;
    Shell_FrameUpdate();
    EXPECT_EQ(main.redraw, 1);
    EXPECT_FLOAT_EQ(LibRegistry.target[0], 1.0f);
    EXPECT_FLOAT_EQ(LibRegistry.eye[2], 3.0f - 30.0f);
    EXPECT_EQ(MouseDeltaX, 0.0f);
    // The title is set on the 61st pass.
    plat::SetWindowText(ZV.mainWindow, "x");
    for (int i = 0; i < 60; ++i) Shell_FrameUpdate();
    EXPECT_EQ(plat::GetWindowText(ZV.mainWindow), " Quillon 2009.02");
}

// In the 3D motion sub-mode every pass reloads the rows' keys from the current motion and polls
// the bone list's selection, rows past its end reading as not selected.
TEST_F(ShellViews, TheFrameUpdateLoadsTheMotionKeysAndPollsTheBoneList) {
    const int id = Model3_Create();
    Model3* m = Model3_Get(id);
    m->boneCount = 2;
    m->bones[1].name = "b1";
    ASSERT_TRUE(Model3_ResizeMotions(*m, 1));
    m->bones[1].tracks[0] = {Model3BoneKey{}, Model3BoneKey{}};
    m->bones[1].tracks[0][1].frame = 30;
    m->loaded = 1;
    Layer3DModelIds[0] = id;
    CurrentDocument = 0;
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    EditorCommon_RefreshCurrentPointers();
    EditorCommon_RebuildModel3BoneRows();
    ASSERT_EQ(TimelineRowCount, 2);
    TimelineRows[1].keyCount = 0;

    plat::WindowDesc d;
    d.className = "listbox";
    d.style = plat::lbs::MultipleSel;
    d.width = 100, d.height = 100;
    BoneListBox = plat::CreateWindow(d);
    for (const char* row : {"0", "1", "2"})
        Send(BoneListBox, plat::lbm::AddString, 0, reinterpret_cast<plat::LParam>(row));
    Send(BoneListBox, plat::lbm::SetSel, 1, 1);
    for (std::int32_t& f : BoneSelectFlags) f = 7;

    Shell_FrameUpdate();
    EXPECT_EQ(TimelineRows[1].keyCount, 2);
    EXPECT_EQ(TimelineRows[1].keyFrames[1], 30);
    EXPECT_EQ(BoneSelectFlags[0], 0);
    EXPECT_EQ(BoneSelectFlags[1], 1);
    EXPECT_EQ(BoneSelectFlags[2], 0);
    EXPECT_EQ(BoneSelectFlags[3], 0);
    EXPECT_EQ(BoneSelectFlags[kBoneSelectRows - 1], 0);

    // Outside the motion sub-modes the keys stay as they are.
    ZV.subMode = submode::Bone3D;
    TimelineRows[1].keyCount = 0;
    Shell_FrameUpdate();
    EXPECT_EQ(TimelineRows[1].keyCount, 0);
    plat::DestroyWindow(BoneListBox);
    BoneListBox = {};
    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
}

}  // namespace

namespace {

// The motion-table commands and the new model act on the current model index: the preview's model.
TEST_F(ShellViews, MotionTableSaveAndLoadAndNewModelWorkOnTheCurrentModel) {
    std::string file;
    ASSERT_NO_FATAL_FAILURE(OpenBoxThroughTheMenu(file));
    const int id = GetCurrentModelIndex();
    ASSERT_GE(id, 0);
    Model3* m = Model3_Get(id);
    m->motions[0].name = "歩き";
    m->motions[0].frameCount = 42;

    const std::string zvm = plat::PathJoin(Data(), "box.zvm");
    host.ExpectSaveFile(zvm);
    ASSERT_TRUE(MenuCommand_Run(40099));  // the 3D menus carry these; the table runs them
    ASSERT_TRUE(plat::PathExists(zvm));

    m->motions[0].name = "changed";
    m->motions[0].frameCount = 1;
    host.ExpectOpenFile(zvm);
    ASSERT_TRUE(MenuCommand_Run(40080));
    EXPECT_EQ(m->motions[0].name, "歩き");
    EXPECT_EQ(m->motions[0].frameCount, 42);

    ASSERT_GT(m->faceCount, 0);
    ASSERT_TRUE(MenuCommand_Run(40055));
    EXPECT_EQ(m->faceCount, 0);
    EXPECT_EQ(m->fileName, "新規.ZVP");
    EXPECT_EQ(host.PendingAnswers(), 0u);
}

}  // namespace
