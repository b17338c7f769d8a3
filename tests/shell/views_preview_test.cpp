// The views, their fitting, the preview kind and the ZVP open and save, in-process under the
// headless host with the shell started in the preview.
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/shell/panels.h"
#include "editor/shell/current.h"
#include "editor/shell/commands.h"
#include "editor/shell/file_model.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/preview.h"
#include "editor/shell/rows.h"
#include "editor/shell/view_fit.h"
#include "editor/shell/views.h"
#include "platform/gfx/image.h"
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
    static bool ReadBmp(const std::filesystem::path& path, plat::gfx::DecodedImage& image) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string error;
        return plat::gfx::DecodeBmp(bytes.data(), bytes.size(), image, &error);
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
    Shell_IdlePass();  // the preview renders its main view
    Send(dialog, plat::msg::Command, 1318);
    const std::filesystem::path shot = root_ / "prog" / "レンダリング.BMP";
    // The file holds the frame the preview drew: the back buffer pixel for pixel, the preview's
    // grey with the ground grid across it.
    plat::gfx::DecodedImage image;
    ASSERT_TRUE(ReadBmp(shot, image));
    plat::Bitmap32 back;
    ASSERT_TRUE(Lib_Device()->ReadBackBuffer(nullptr, back));
    ASSERT_EQ(image.width, back.width);
    ASSERT_EQ(image.height, back.height);
    EXPECT_EQ(image.width, Window_GetWidth());
    int differ = 0, background = 0, grid = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t c = image.pixels[i] & 0xFFFFFFu;
        differ += c != (back.pixels[i] & 0xFFFFFFu);
        background += c == 0x808080u;
        grid += c == 0x707070u;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(image.pixels.front() & 0xFFFFFFu, 0x808080u);
    EXPECT_GT(background, static_cast<int>(image.pixels.size()) / 2);
    EXPECT_GT(grid, 100) << "the ground grid's lines";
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
// ---------------------------------------------------------------------------------------------
// The main view's everyday camera and drawing aids, seen through the frame update and the frames
// the preview renders.

class ShellCamera : public ShellViews {
protected:
    // Where the scene point lands on the screen with the device's camera as it stands.
    static MousePoint Screen(float x, float y, float z) {
        float s[3];
        Render_ProjectToScreen(s, x, y, z);
        return {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
    }
    // One idle pass a frame later (the preview renders its main view), then the back buffer.
    plat::Bitmap32 Rendered() {
        host.Advance(16);
        Shell_IdlePass();
        plat::Bitmap32 back;
        EXPECT_TRUE(Lib_Device()->ReadBackBuffer(nullptr, back));
        return back;
    }
    static std::uint32_t At(const plat::Bitmap32& b, int x, int y) {
        if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0xDEADBEEFu;
        return b.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    }
    static bool Close(std::uint32_t c, std::uint32_t want, int tolerance) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((c >> shift) & 255) - static_cast<int>((want >> shift) & 255)) > tolerance)
                return false;
        return true;
    }
    // True when a pixel within one of (x, y) has the colour (lines may fall either side of a
    // pixel's centre).
    static bool Near(const plat::Bitmap32& b, MousePoint p, std::uint32_t colour, int tolerance = 0) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Close(At(b, p.x + dx, p.y + dy), colour, tolerance)) return true;
        return false;
    }
    static int Count(const plat::Bitmap32& b, const std::function<bool(std::uint32_t)>& is) {
        int n = 0;
        for (std::uint32_t c : b.pixels) n += is(c & 0xFFFFFFu) ? 1 : 0;
        return n;
    }
    // A 2D drawing of its own on a grey back buffer, as the overlay pass draws.
    plat::Bitmap32 Drawn2D(const std::function<void()>& draw) {
        plat::gfx::Device* d = Lib_Device();
        d->BeginScene();
        d->Clear(plat::gfx::clear::kTarget | plat::gfx::clear::kDepth, 0xFF808080u, 1.0f, 0);
        d->SetRenderState(plat::gfx::RS::Lighting, plat::gfx::kFalse);
        d->SetRenderState(plat::gfx::RS::ZEnable, plat::gfx::kFalse);
        d->SetRenderState(plat::gfx::RS::AlphaBlendEnable, plat::gfx::kTrue);
        d->SetRenderState(plat::gfx::RS::SrcBlend, plat::gfx::kBlendSrcAlpha);
        d->SetRenderState(plat::gfx::RS::DestBlend, plat::gfx::kBlendInvSrcAlpha);
        d->SetTextureStageState(0, plat::gfx::TSS::AlphaOp, plat::gfx::kOpModulate);
        d->SetTextureStageState(0, plat::gfx::TSS::AlphaArg1, plat::gfx::kArgTexture);
        d->SetTextureStageState(0, plat::gfx::TSS::AlphaArg2, plat::gfx::kArgDiffuse);
        d->SetTexture(0, plat::gfx::TextureId{});
        draw();
        d->EndScene();
        plat::Bitmap32 back;
        EXPECT_TRUE(d->ReadBackBuffer(nullptr, back));
        return back;
    }
};

// A middle-button drag in the main perspective view moves the centre by 0.013 x zoom per pixel
// along the camera's own right and up: the scene under the mouse goes the way the mouse goes,
// however the camera is orbited.
TEST_F(ShellCamera, APerspectivePanMovesTheSceneWithTheMouse) {
    ViewWindow& main = ZV.views[0][0];
    struct Case {
        float yaw, pitch;
        int dx, dy;
    } cases[] = {{0, 0, 40, 0}, {0, 0, 0, -30}, {-20, 20, 40, 25}, {90, 0, 40, 0}, {135, -60, -35, 20}, {200, 80, 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << ", pitch " << c.pitch << ", drag " << c.dx << ", " << c.dy);
        OrbitYaw = c.yaw, OrbitPitch = c.pitch;
        main.centreX = 1, main.centreY = 2, main.centreZ = 3, main.zoom = 2;
        ZV.mouse = {};
        Shell_FrameUpdate();  // the camera on the centre
        const MousePoint before = Screen(1, 2, 3);
        DragAnchors[kAnchorPanPrevious] = {300, 200};
        MouseViewPos = {300 + c.dx, 200 + c.dy};
        ZV.mouse.middle = 1;
        Shell_FrameUpdate();
        ZV.mouse = {};
        // The step: 0.013 x zoom per pixel of travel, the next step's start at the mouse.
        const float moved = std::hypot(main.centreX - 1, main.centreY - 2, main.centreZ - 3);
        EXPECT_NEAR(moved, 0.026f * std::hypot(c.dx, c.dy), 1e-3f);
        EXPECT_EQ(DragAnchors[kAnchorPanPrevious].x, MouseViewPos.x);
        EXPECT_EQ(DragAnchors[kAnchorDrag].y, MouseViewPos.y);
        // The old centre moved on the screen along the drag, by about as far.
        const MousePoint after = Screen(1, 2, 3);
        const float sx = static_cast<float>(after.x - before.x), sy = static_cast<float>(after.y - before.y);
        const float along = (sx * c.dx + sy * c.dy) / std::hypot(c.dx, c.dy);
        const float across = (sx * c.dy - sy * c.dx) / std::hypot(c.dx, c.dy);
        EXPECT_GT(along, 0.8f * std::hypot(c.dx, c.dy)) << sx << ", " << sy;
        EXPECT_LT(along, 1.3f * std::hypot(c.dx, c.dy)) << sx << ", " << sy;
        EXPECT_LE(std::abs(across), 1.5f) << sx << ", " << sy;
    }
    // Straight on, the numbers themselves: right is +x, down on the screen is +y of the centre.
    OrbitYaw = 0, OrbitPitch = 0;
    main.centreX = main.centreY = main.centreZ = 0, main.zoom = 2;
    DragAnchors[kAnchorPanPrevious] = {0, 0};
    MouseViewPos = {10, 5};
    ZV.mouse.left = ZV.mouse.right = 1;  // both buttons pan like the middle one
    Shell_MouseCamera();
    ZV.mouse = {};
    EXPECT_FLOAT_EQ(main.centreX, -0.26f);
    EXPECT_FLOAT_EQ(main.centreY, 0.13f);
    EXPECT_NEAR(main.centreZ, 0.0f, 1e-6f);
}

// Z held with a button changes the active view's zoom by zoom x 0.01667 x the frame delta in
// each pass: the left button brings the main view nearer (smaller zoom) and magnifies the others;
// in the 2D kinds the main view's change goes to the 2D editors' zoom.
TEST_F(ShellCamera, ZWithAButtonZoomsTheActiveViewByItsKindAndProjection) {
    struct Case {
        const char* what;
        int kindNumber, sub, view;
        bool left, right;
        float zoom, zoom2D;  // afterwards, from zoom 3 and 2D zoom 1
    } cases[] = {
        {"preview main, left", kind::Preview, 0, 0, true, false, 3 - 0.1f, 1},
        {"preview main, right", kind::Preview, 0, 0, false, true, 3 + 0.1f, 1},
        {"preview main, both", kind::Preview, 0, 0, true, true, 3, 1},
        {"modeling front, left", kind::Model3D, submode::Modeling3D, 1, true, false, 3 + 0.1f, 1},
        {"modeling front, right", kind::Model3D, submode::Modeling3D, 1, false, true, 3 - 0.1f, 1},
        {"object main, left", kind::Model3D, submode::Object3D, 0, true, false, 3 - 0.1f, 1},
        {"2D main, left", kind::Model2D, submode::Modeling2D, 0, true, false, 3, 1 - 0.1f},
        {"2D main, right", kind::Model2D, submode::Modeling2D, 0, false, true, 3, 1 + 0.1f},
        {"2D front, left", kind::Model2D, submode::Modeling2D, 1, true, false, 3 + 0.1f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZV.editorKind = c.kindNumber;
        ZV.subMode = c.sub;
        ViewWindow& v = ZV.views[c.sub][c.view];
        v.zoom = 3;
        EditorZoom2D = 1;
        ZV.activeViewIndex = c.view;  // a button is held: the active view stays
        ZV.mouse = {};
        ZV.mouse.left = c.left, ZV.mouse.right = c.right;
        DragAnchors[kAnchorPanPrevious] = MouseViewPos;  // both buttons pan too, here by nothing
        ZV.frameDelta = 2.0f;
        ZV.views[c.sub][0].redraw = 0;
        Shell.zHeld = 1;
        Shell_FrameUpdate();
        Shell.zHeld = 0;
        EXPECT_NEAR(v.zoom, c.zoom, 2e-3f);
        EXPECT_NEAR(EditorZoom2D, c.zoom2D, 2e-3f);
        EXPECT_EQ(ZV.views[c.sub][0].redraw, 1);  // every step redraws the views
        // Without Z nothing changes.
        const float kept = v.zoom;
        Shell_FrameUpdate();
        EXPECT_FLOAT_EQ(v.zoom, kept);
    }
    ZV.mouse = {};
    ZV.activeViewIndex = 0;
    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
}

// The ground grid: 41 grey lines each way over -20..20 at height 0, the two axes darker, only
// with the grid option on and only in view 0.
TEST_F(ShellCamera, TheGroundGridLiesOnTheFloorOfTheMainView) {
    ViewWindow& main = ZV.views[0][0];
    main.centreX = 0, main.centreY = 0, main.centreZ = 0, main.zoom = 2.5f;  // the whole grid in sight
    OrbitYaw = -20, OrbitPitch = 20;
    ZV.mouse = {};
    Shell.grid = 1;
    const plat::Bitmap32 grid = Rendered();
    EXPECT_EQ(At(grid, 0, 0), 0x808080u);  // the preview's grey behind it
    for (float x : {-3.0f, 1.0f, 4.0f}) {
        EXPECT_TRUE(Near(grid, Screen(x, 0, 0.5f), 0x707070u)) << "the line x = " << x;
        EXPECT_TRUE(Near(grid, Screen(0.5f, 0, x), 0x707070u)) << "the line z = " << x;
    }
    EXPECT_TRUE(Near(grid, Screen(0, 0, 2.5f), 0x505050u)) << "the z axis";
    EXPECT_TRUE(Near(grid, Screen(-2.5f, 0, 0), 0x505050u)) << "the x axis";
    EXPECT_EQ(At(grid, Screen(1.5f, 0, 1.5f).x, Screen(1.5f, 0, 1.5f).y), 0x808080u) << "between the lines";
    // The edge lines are 20 out: the line x = 20 is drawn, x = 21 is not.
    EXPECT_TRUE(Near(grid, Screen(20, 0, 3.5f), 0x707070u));
    EXPECT_FALSE(Near(grid, Screen(20.5f, 0, 3.5f), 0x707070u));
    const auto greys = [](std::uint32_t c) { return c == 0x707070u || c == 0x505050u; };
    EXPECT_GT(Count(grid, greys), 1000);

    Shell.grid = 0;
    EXPECT_EQ(Count(Rendered(), greys), 0) << "the grid option off";
    Shell.grid = 1;
    ZV.renderViewIndex = 1;
    EXPECT_EQ(Count(Drawn2D([] { View_DrawGroundGrid(); }), greys), 0) << "another view";
    ZV.renderViewIndex = 0;
}

// The guides of a Front view in the modeling sub-mode: a grey line every scene unit through the
// origin's lines, the axes darker, and the cross at the main view's centre.
TEST_F(ShellCamera, TheGuidesOfAnOrthographicViewMarkEverySceneUnitAndTheMainViewsCentre) {
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Modeling3D;
    ViewWindow& front = ZV.views[submode::Modeling3D][1];
    front.projection = kProjectionFront;
    front.width = 400, front.height = 300;
    front.originX = 196, front.originY = 124;
    front.zoom = 0.5f;  // 20 pixels a unit
    front.centreX = 2, front.centreY = -1;
    ViewWindow& main = ZV.views[submode::Modeling3D][0];
    main.centreX = 3.5f, main.centreY = 2.5f, main.centreZ = 7;
    ActiveView = &front;
    Shell.grid = 1;
    const plat::Bitmap32 b = Drawn2D([] { View_DrawGuides(); });
    // The scene origin at (196 - 40, 124 - 20) = (156, 104).
    EXPECT_TRUE(Near(b, {156, 10}, 0x505050u));   // the vertical axis
    EXPECT_TRUE(Near(b, {10, 104}, 0x505050u));   // the horizontal axis
    EXPECT_TRUE(Near(b, {176, 10}, 0x707070u));   // one unit right
    EXPECT_TRUE(Near(b, {136, 290}, 0x707070u));  // one unit left
    EXPECT_TRUE(Near(b, {10, 124}, 0x707070u));   // one unit down
    EXPECT_TRUE(Near(b, {156 + 39 * 20, 10}, 0x707070u));  // the 39th line
    EXPECT_EQ(At(b, 166, 10), 0x808080u);         // between
    EXPECT_EQ(At(b, 10, 114), 0x808080u);
    EXPECT_EQ(At(b, 450, 124), 0x808080u);        // the view's width ends the lines
    // The cross at the main view's centre (3.5, 2.5): (196 + 30, 124 - 70) = (226, 54); red to
    // the right, green upward, 64 pixels each at alpha 196 over the grey.
    EXPECT_TRUE(Near(b, {262, 54}, 0xE21E1Eu, 4));
    EXPECT_TRUE(Near(b, {226, 20}, 0x1EE21Eu, 4));
    EXPECT_EQ(At(b, 300, 54), 0x808080u);
    EXPECT_EQ(At(b, 226, 70), 0x808080u);

    Shell.grid = 0;
    const auto greys = [](std::uint32_t c) { return c != 0x808080u; };
    EXPECT_EQ(Count(Drawn2D([] { View_DrawGuides(); }), greys), 0) << "the grid option off";
    Shell.grid = 1;
    front.projection = kProjectionPers;
    EXPECT_EQ(Count(Drawn2D([] { View_DrawGuides(); }), greys), 0) << "a perspective view";
    ActiveView = &ZV.views[0][0];
    ZV.editorKind = kind::Preview;
    ZV.subMode = 0;
}

// The gizmo at the main view's centre: its axis is the tip nearest the mouse while the left button
// is up, and a left drag keeps the axis and the tips it started with.
TEST_F(ShellCamera, TheGizmoTakesTheNearestTipAndALeftDragKeepsIt) {
    ViewWindow& main = ZV.views[0][0];
    main.centreX = 1, main.centreY = 2, main.centreZ = 0, main.zoom = 1;
    OrbitYaw = -20, OrbitPitch = 20;
    MouseViewPos = {0, 0};
    ZV.mouse = {};
    const auto reds = [](std::uint32_t c) { return (c >> 16) > 200 && ((c >> 8) & 255) < 60 && (c & 255) < 60; };
    EXPECT_EQ(Count(Rendered(), reds), 0) << "the preview shows the gizmo only while a button is down";

    ZV.mouse.right = 1;  // an orbit that does not move: the mouse delta is nothing
    const plat::Bitmap32 b = Rendered();
    const MousePoint centre = Screen(1, 2, 0), x = Screen(4.5f, 2, 0), y = Screen(1, 5.5f, 0), z = Screen(1, 2, -3.5f);
    const plat::gfx::Viewport viewport = Lib_Device()->GetViewport();
    EXPECT_NEAR(GizmoScreenPoints[0].x, static_cast<int>(viewport.width) / 2, 1);  // the camera looks at it
    EXPECT_NEAR(GizmoScreenPoints[0].y, static_cast<int>(viewport.height) / 2, 1);
    const MousePoint tips[4] = {centre, x, y, z};
    for (int i = 0; i < 4; ++i) {
        const MousePoint want = tips[i];
        EXPECT_NEAR(GizmoScreenPoints[i].x, want.x, 1) << i;
        EXPECT_NEAR(GizmoScreenPoints[i].y, want.y, 1) << i;
    }
    EXPECT_GT(x.x, centre.x);  // x to the right, y upward on the screen
    EXPECT_LT(y.y, centre.y);
    // The X line runs red from the centre (transparent) to its tip (opaque).
    const MousePoint nearTip{centre.x + (x.x - centre.x) * 9 / 10, centre.y + (x.y - centre.y) * 9 / 10};
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) red = red || reds(At(b, nearTip.x + dx, nearTip.y + dy));
    EXPECT_TRUE(red);

    struct Hover {
        MousePoint at;
        int axis;
    } hovers[] = {{{y.x + 3, y.y - 2}, 1}, {{z.x - 2, z.y + 1}, 2}, {{x.x + 5, x.y}, 0}};
    for (const Hover& h : hovers) {
        MouseViewPos = h.at;
        Rendered();
        EXPECT_EQ(GizmoAxis, h.axis) << h.at.x << ", " << h.at.y;
    }
    // Over the Y tip, then the left button goes down and the mouse passes over the Z tip: the
    // drag keeps Y and the tips where they were, although the camera orbits meanwhile.
    MouseViewPos = y;
    Rendered();
    ASSERT_EQ(GizmoAxis, 1);
    ZV.mouse = {};
    ZV.mouse.left = 1;
    MouseViewPos = z;
    OrbitYaw = 30;
    Rendered();
    EXPECT_EQ(GizmoAxis, 1);
    EXPECT_NEAR(GizmoScreenPoints[3].x, z.x, 1);
    EXPECT_NEAR(GizmoScreenPoints[3].y, z.y, 1);
    // Let go: the nearest tip counts again.
    OrbitYaw = -20;
    ZV.mouse = {};
    ZV.mouse.right = 1;
    Rendered();
    EXPECT_EQ(GizmoAxis, 2);
    ZV.mouse = {};
}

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
