// The editors' current pointers, playback steps and selection rules, the hierarchy rows and bone
// tree, and the 3D motion key strip painted into its dialog.
#include <cmath>

#include "editor/shell/current.h"
#include "editor/shell/frame_update.h"
#include "editor/shell/preview.h"
#include "editor/shell/panels.h"
#include "editor/shell/rows.h"
#include "runtime/model3/model3_table.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/resource_text.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

// The class must be registered before this is called, either by the fixture or by
// plat::RegisterControlClasses for the tree and list controls. An empty parent makes a top-level
// window.
plat::Window MakeWindow(const char* cls, std::uint32_t style, int w, int h, plat::Window parent = {}) {
    plat::WindowDesc d;
    d.className = cls;
    d.style = style;
    d.width = w;
    d.height = h;
    d.parent = parent;
    return plat::CreateWindow(d);
}

// Drives the editor through its globals: a test sets the kind, sub mode and current indices, calls
// a refresh, rebuild or repaint, and reads the result from other globals, from a control or from a
// window's pixels. The pointers are cached, so a change to an index shows only after
// EditorCommon_RefreshCurrentPointers.
class ShellCurrent : public ShellProgram {
protected:
    // Windows of a plain class host the panels and lists.
    void SetUp() override {
        ShellProgram::SetUp();
        plat::WindowClassDesc plain;
        plain.name = "PanelTestHost";
        plain.proc = plat::DefaultWindowProc;
        plat::RegisterWindowClass(plain);
    }
    // The 3D motion strip's dialog: a plain 500 x 200 window, the strip rectangle its size.
    DialogWindowRecord& OpenMotionStrip() {
        // A reference to the shell's own record, so a test that later clears the window or changes
        // the size through it changes what the repaint sees.
        DialogWindowRecord& d = ShellDialog.motionKey3D;
        d.window = MakeWindow("PanelTestHost", 0, 500, 200);
        d.width = 500;
        d.height = 200;
        // Kept equal to the window's size; a smaller rectangle would move or cut the pixels the
        // strip tests probe.
        KeyStripRect = {0, 0, 500, 200};
        return d;
    }
    // A loaded model in the table with bones of the given parents (bone i named "b<i>"), one
    // motion, made layer 0 of the 3D model kind.
    int MakeModel(const std::vector<int>& parents) {
        // Callers get the ID and not the pointer, since the editor's tables and layers refer to
        // models by ID.
        const int id = Model3_Create();
        Model3* m = Model3_Get(id);
        m->boneCount = static_cast<int>(parents.size());
        for (std::size_t i = 0; i < parents.size(); ++i) {
            m->bones[i].parent = parents[i];
            m->bones[i].name = "b" + std::to_string(i);
            // Open rows let the children be listed. With 0 here a bone would still have its row,
            // but its subtree would be missing.
            m->bones[i].rowOpen = 1;
        }
        Model3_ResizeMotions(*m, 1);
        // The pointer refresh hands out only loaded models, so without this CurrentModel3 would
        // stay null.
        m->loaded = 1;
        // Makes CurrentDocument 0 lead to this model while the 3D model kind is active.
        Layer3DModelIds[0] = id;
        return id;
    }
    Model3* Model(int id) { return Model3_Get(id); }
};


// ---- playback

TEST(PlaybackStep, StepsWholeFramesAndWrapsIntoTheMotion) {
    // delta is in frames and adds to the stored fraction; whole frames move the counter and the
    // rest stays as the fraction. The frame then wraps by the motion's length, so 200 in a motion
    // of 60 becomes 200 - 180 = 20. A length of zero or less gives frame 0, though the steps are
    // still counted.
    struct Case {
        int frame;
        float fraction, delta;
        int count;
        int wantFrame;
        float wantFraction;
        int wantSteps;
    } cases[] = {
        {59, 0.0f, 2.5f, 60, 1, 0.5f, 2},    // frames 60 and 61 stepped, then 61 - 60
        {10, 0.25f, 0.5f, 60, 10, 0.75f, 0}, // no whole frame yet
        {59, 0.0f, 1.0f, 60, 0, 0.0f, 1},    // exactly the end
        {200, 0.0f, 0.0f, 60, 20, 0.0f, 0},  // a frame far past a shortened motion lands inside
        {5, 0.0f, 2.0f, 0, 0, 0.0f, 2},      // a motion without frames holds frame 0
        {5, 0.0f, 1.0f, -3, 0, 0.0f, 1},
    };
    for (const Case& c : cases) {
        // Local copies, because the step changes frame and fraction through references and the
        // case values are needed for the messages.
        std::int32_t frame = c.frame;
        float fraction = c.fraction;
        int searches = 0;
        // The callback runs once for each whole frame stepped, not once per call: 2.5 frames call
        // it twice, half a frame not at all.
        const int steps = Playback_StepFrame(frame, fraction, c.count, c.delta, [&] { ++searches; });
        EXPECT_EQ(frame, c.wantFrame) << c.frame << " + " << c.delta << " of " << c.count;
        EXPECT_FLOAT_EQ(fraction, c.wantFraction);
        EXPECT_EQ(steps, c.wantSteps);
        EXPECT_EQ(searches, c.wantSteps);
    }
}

TEST_F(ShellCurrent, ModelPlaybackStepsTheCurrentModelAndFlagsItsStrip) {
    const int id = MakeModel({0, 0});
    // Kind, sub mode and playback target together decide which record the step advances, so all
    // three are set before it runs.
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    ZV.playbackTarget = playback::Model3;
    // 59 plus 2.5 is 61.5, which in a motion of 60 frames becomes frame 1 with a fraction of 0.5.
    Model(id)->currentFrame = 59;
    ZV.frameDelta = 2.5f;
    EditorCommon_RefreshCurrentPointers();
    ASSERT_EQ(CurrentModel3, Model(id));
    EditorCommon_PlaybackStep();
    EXPECT_EQ(Model(id)->currentFrame, 1);
    EXPECT_FLOAT_EQ(Model(id)->frameFraction, 0.5f);
    EXPECT_EQ(Motion3DKeyStripDirty, 1);
    // The step itself turns playback on, which is what lets the frame update below carry on with
    // it.
    EXPECT_EQ(PlaybackOn, 1);

    // The per-frame update runs the step while playback is on, so it goes on frame after frame.
    Model(id)->frameFraction = 0.0f;
    // A whole frame with no fraction left over takes frame 1 to exactly 2.
    ZV.frameDelta = 1.0f;
    Shell_FrameUpdate();
    EXPECT_EQ(Model(id)->currentFrame, 2);
    EXPECT_EQ(PlaybackOn, 1);

    // Without its record the step only flags the strip.
    PlaybackOn = 0;
    Motion3DKeyStripDirty = 0;
    // Document 3 lies past the 3D layers, so the refresh leaves no current model and the step has
    // nothing to advance.
    CurrentDocument = 3;
    EditorCommon_RefreshCurrentPointers();
    EditorCommon_PlaybackStep();
    EXPECT_EQ(Motion3DKeyStripDirty, 1);
    // Cleared just before, so a 0 here shows that a step without a model does not start playback.
    EXPECT_EQ(PlaybackOn, 0);
}

// ---- current model and pointers

TEST_F(ShellCurrent, CurrentModelIndexIsBoundedByKindAndLayer) {
    const int id = MakeModel({0});
    PreviewMode.modelId = id;
    // want is the expected model ID, with -1 for no model. An index out of range must give -1 too,
    // since callers use the result to index the model table.
    struct Case {
        int kind, sub, document, preview, want;
    } cases[] = {
        {kind::Preview, 0, 0, id, id},             // the preview model, whatever CurrentDocument says
        {kind::Preview, 0, 7, id, id},
        {kind::Preview, 0, 0, 300, -1},            // past the model table
        {kind::Model3D, submode::Motion3D, 0, id, id},
        {kind::Model3D, submode::Motion3D, 1, id, -1},  // beyond the layers
        {kind::Model3D, submode::Motion3D, -1, id, -1},
        {kind::Model2D, submode::Motion2D, 0, id, -1},  // a 2D slot is not a model ID
        {kind::Movie, 1, 2, id, -1},                    // nor a movie track
    };
    for (const Case& c : cases) {
        ZV.editorKind = c.kind;
        ZV.subMode = c.sub;
        CurrentDocument = c.document;
        PreviewMode.modelId = c.preview;
        // Asked before the refresh, so the index has to come from the globals just set and not
        // from pointers left by the previous case.
        EXPECT_EQ(GetCurrentModelIndex(), c.want) << c.kind << "/" << c.sub << "/" << c.document;
        EditorCommon_RefreshCurrentPointers();
        // Index and pointer must agree: the pointer is null exactly when the index is -1.
        EXPECT_EQ(CurrentModel3 != nullptr, c.want >= 0);
        // The layer object is checked only for the 3D model kind, where a document without a layer
        // must not leave the object of the previous case behind.
        if (c.kind == kind::Model3D && c.want < 0) {
            EXPECT_EQ(CurrentLayerObject, nullptr);
        }
    }
}

TEST_F(ShellCurrent, PointersPastTheirListsAreNull) {
    const int id = MakeModel({0, 0});
    ZV.editorKind = kind::Model3D;
    CurrentDocument = 0;
    // Gives bone 1 two keys in motion 0, so a null track pointer later cannot be put down to an
    // empty track.
    Model(id)->bones[1].tracks[0] = {Model3BoneKey{}, Model3BoneKey{}};

    CurrentBoneIndex = 1;
    EditorCommon_RefreshCurrentPointers();
    ASSERT_NE(CurrentModel3Bone, nullptr);
    EXPECT_NE(CurrentModel3Motion, nullptr);
    EXPECT_NE(CurrentModel3BoneTrack, nullptr);

    // The model has two bones, so 2 is the first index that is out of range. The track and key
    // hang on the bone and must become null with it.
    CurrentBoneIndex = 2;  // past the bone count
    EditorCommon_RefreshCurrentPointers();
    EXPECT_EQ(CurrentModel3Bone, nullptr);
    EXPECT_EQ(CurrentModel3BoneTrack, nullptr);
    EXPECT_EQ(CurrentModel3BoneKey, nullptr);

    // Back to a valid bone, so that the motion index alone is wrong in the next step.
    CurrentBoneIndex = 1;
    Model(id)->currentMotion = 5;  // past the motion list
    EditorCommon_RefreshCurrentPointers();
    EXPECT_EQ(CurrentModel3Motion, nullptr);
    // A track belongs to a bone and a motion, so a bad motion takes it away even though the bone
    // is valid.
    EXPECT_EQ(CurrentModel3BoneTrack, nullptr);

    Model(id)->loaded = 0;  // still loading: not handed out
    EditorCommon_RefreshCurrentPointers();
    EXPECT_EQ(CurrentModel3, nullptr);
}

// ---- selection

TEST_F(ShellCurrent, SelectFlagsFollowTheButtonsZAndCtrl) {
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Modeling3D;
    EditorCommon_RefreshCurrentPointers();
    // The loop writes through ActiveView, which has to be set by the refresh above.
    ASSERT_NE(ActiveView, nullptr);
    // Only a single button counts. Left selects, and with Ctrl it deselects; right deselects in an
    // orthographic view, and with Ctrl in the perspective view as well. Projection 0 is the
    // perspective view.
    struct Case {
        bool l, m, r, ctrl, z;
        int projection;
        int select, deselect;
    } cases[] = {
        {true, false, false, false, false, 0, 1, 0},
        {true, false, false, true, false, 0, 0, 1},
        {false, false, true, false, false, 1, 0, 1},  // right alone in an orthographic view
        {false, false, true, false, false, 0, 0, 0},  // ... in the perspective view only with Ctrl
        {false, false, true, true, false, 0, 0, 1},
        {true, false, true, false, false, 1, 0, 0},   // two buttons: nothing
        {true, true, false, false, false, 0, 0, 0},
        {true, false, false, false, true, 0, 0, 0},   // Z held: nothing whatever the buttons
        {false, false, true, true, true, 2, 0, 0},
    };
    for (const Case& c : cases) {
        ZV.mouse.left = c.l;
        ZV.mouse.middle = c.m;
        ZV.mouse.right = c.r;
        // Z is read from the editor's own key table while Ctrl comes from the platform's key
        // state, so the test sets each at its source.
        ZV.keyDownTable['Z'] = c.z;
        plat::SetKeyState(plat::key::Control, c.ctrl);
        ActiveView->projection = c.projection;
        // 7 is a value the update never gives. A flag the update failed to write would keep it and
        // fail, even where 0 is expected.
        RectSelectOn = RectDeselectOn = 7;
        EditorCommon_UpdateSelectFlags();
        EXPECT_EQ(RectSelectOn, c.select) << c.l << c.m << c.r << " ctrl " << c.ctrl << " z " << c.z;
        EXPECT_EQ(RectDeselectOn, c.deselect) << c.l << c.m << c.r << " ctrl " << c.ctrl << " z " << c.z;
    }
    // The key state is held outside the fixture's variables, so a Ctrl left down could reach
    // whatever runs next.
    plat::SetKeyState(plat::key::Control, false);
}

TEST_F(ShellCurrent, RectangleSelectsCornersAndFacesStrictlyInside) {
    const int id = MakeModel({0});
    Model3* m = Model(id);
    // Two quads without shared corners: face 0 uses vertices 0 to 3 and face 1 uses 4 to 7. A flag
    // set for the wrong face is therefore visible.
    m->faceCount = 2;
    m->faces.resize(2);
    m->faces[0].cornerCount = 4;
    for (int k = 0; k < 4; ++k) m->faces[0].corners[k].position = k;
    m->faces[1].cornerCount = 4;
    for (int k = 0; k < 4; ++k) m->faces[1].corners[k].position = 4 + k;
    ZV.editorKind = kind::Model3D;
    // Small limits, set before the work buffers are allocated. The two quads need 2 faces and 8
    // vertices, so they fit.
    ZV.maxFaceCount = 8;
    ZV.maxVertexCount = 16;
    EditorCommon_AllocWorkBuffers();
    EditorCommon_RefreshCurrentPointers();
    ASSERT_EQ(CurrentModel3, m);
    FaceScreenCentres[0] = {50, 50};  // inside 10..90
    FaceScreenCentres[1] = {200, 200};

    // Vertex mode: only the corner inside, and the edge is outside.
    ModelingSelectMode = 0;
    RectSelectOn = 1;
    // The arguments are face, corner, the corner's screen x and y, then the rectangle's left, top,
    // right and bottom. The point (20, 20) is inside; in the next call x is 10, exactly on the
    // left edge, and does not count.
    EditorCommon_RectSelect3D(0, 1, 20, 20, 10, 10, 90, 90);
    EditorCommon_RectSelect3D(0, 2, 10, 20, 10, 10, 90, 90);
    EXPECT_EQ(VertexSelectFlags[1], 1);
    EXPECT_EQ(VertexSelectFlags[2], 0);
    EXPECT_EQ(FaceSelectFlags[0], 0);

    // Face mode: a centre inside selects the face and all its corners though no corner is inside.
    ModelingSelectMode = 1;
    // The corner at (500, 500) is far outside, so the selection can come only from the face's
    // centre at (50, 50).
    EditorCommon_RectSelect3D(0, 0, 500, 500, 10, 10, 90, 90);
    EXPECT_EQ(FaceSelectFlags[0], 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(VertexSelectFlags[k], 1);
    EditorCommon_RectSelect3D(1, 0, 500, 500, 10, 10, 90, 90);
    EXPECT_EQ(FaceSelectFlags[1], 0);

    // Removing clears the same flags; another tool, a face past the model: nothing.
    RectSelectOn = 0;
    RectDeselectOn = 1;
    // With tool 2 the call does nothing, so the face stays selected. Tool 5 then runs the same
    // call and clears it.
    ModelingTool = 2;
    EditorCommon_RectSelect3D(0, 0, 500, 500, 10, 10, 90, 90);
    EXPECT_EQ(FaceSelectFlags[0], 1);
    ModelingTool = 5;
    EditorCommon_RectSelect3D(0, 0, 500, 500, 10, 10, 90, 90);
    EXPECT_EQ(FaceSelectFlags[0], 0);
    EXPECT_EQ(VertexSelectFlags[3], 0);
    // Face 9 lies past the model's two faces and past the limit of 8 set above, so the call has to
    // return before it touches a flag.
    EditorCommon_RectSelect3D(9, 0, 50, 50, 10, 10, 90, 90);
    // The limits are globals and outlast this test, so the small values must not stay. Vertices
    // are counted as four for each face.
    ZV.maxFaceCount = 65000;
    ZV.maxVertexCount = 4 * 65000;
}

// ---- rows and links

std::vector<HierarchyElement> Elements(const std::vector<int>& parents) {
    // Builds elements that are all open and named by index, so a row's name tells which element it
    // shows.
    std::vector<HierarchyElement> e(parents.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        e[i].parent = parents[i];
        e[i].open = 1;
        e[i].name = "e" + std::to_string(i);
    }
    return e;
}

// Reads the rows the last build left in the globals, up to TimelineRowCount, so older entries
// beyond the count are ignored.
std::vector<std::pair<int, int>> RowsAsElementDepth() {
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < TimelineRowCount; ++r) out.emplace_back(TimelineRows[r].element, TimelineRows[r].depth);
    return out;
}

TEST(HierarchyRows, PreOrderWithParentsNumberedAboveTheirChildren) {
    // 1's parent is 3, 4's parent is 1: a parent numbered higher than its child.
    auto e = Elements({0, 3, 0, 0, 1});
    // Element 0 has children 2 and 3, 3 has 1, and 1 has 4. Walking each subtree before the next
    // sibling gives 0, 2, 3, 1, 4, with depths 0, 1, 1, 2, 3. A single pass in index order would
    // meet 1 before its parent.
    Hierarchy_BuildRows(e);
    using P = std::pair<int, int>;
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // argument at the commas inside the braces.
    EXPECT_EQ(RowsAsElementDepth(), (std::vector<P>{{0, 0}, {2, 1}, {3, 1}, {1, 2}, {4, 3}}));
    // The build also writes the links back into the elements, with siblings in rising index order.
    EXPECT_EQ(e[0].firstChild, 2);
    EXPECT_EQ(e[2].nextSibling, 3);
    EXPECT_EQ(e[3].firstChild, 1);
    EXPECT_EQ(TimelineRows[3].name, "e1");

    // Closing 3 drops its whole subtree.
    e[3].open = 0;
    Hierarchy_BuildRows(e);
    EXPECT_EQ(RowsAsElementDepth(), (std::vector<P>{{0, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(e[1].listed, 0);
    EXPECT_EQ(e[3].listed, 1);

    // A parent past the elements, negative, or the element itself counts as the root.
    auto odd = Elements({0, 99, -4, 3});
    // 99 is past the four elements, -4 is negative and element 3 names itself. Each lands directly
    // under element 0, so bad data neither loses a row nor makes the walk run in a circle.
    Hierarchy_BuildRows(odd);
    EXPECT_EQ(RowsAsElementDepth(), (std::vector<P>{{0, 0}, {1, 1}, {2, 1}, {3, 1}}));
}

TEST(HierarchyRows, StopAtTheRowTable) {
    // 300 children of the root do not fit the table. Rows 0 to 255 take elements 0 to 255, and the
    // remaining 44 are marked as not listed.
    auto e = Elements(std::vector<int>(300, 0));
    Hierarchy_BuildRows(e);
    EXPECT_EQ(TimelineRowCount, kTimelineMaxRows);
    EXPECT_EQ(e[255].listed, 1);
    EXPECT_EQ(e[256].listed, 0);
}

TEST_F(ShellCurrent, ModelBoneRowsKeepTheCurrentBoneAndCopyAtMost256Keys) {
    // The same tree as in the row test above, so the rows run through bones 0, 2, 3, 1, 4 and the
    // current bone 4 sits in row 4.
    const int id = MakeModel({0, 3, 0, 0, 1});
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    CurrentBoneIndex = 4;
    Model3BoneTrack& track = Model(id)->bones[4].tracks[0];
    // More keys than a row holds, each with its index as the frame, so the copied part can be
    // recognised by its values.
    track.resize(300);
    for (int k = 0; k < 300; ++k) track[k].frame = k;
    EditorCommon_RebuildModel3BoneRows();
    EXPECT_EQ(CurrentBoneIndex, 4);
    ASSERT_EQ(TimelineRowCount, 5);
    EXPECT_EQ(TimelineRows[3].name, "b1");
    EXPECT_EQ(Model(id)->bones[3].firstChild, 1);
    // Has to follow the rebuild, because the keys are copied into the rows that it made.
    Timeline_LoadKeys3D();
    EXPECT_EQ(TimelineRows[4].element, 4);
    // The 300 keys are cut to the row's limit, and the last slot, 255, holds key 255: the first
    // keys are kept and the later ones dropped.
    EXPECT_EQ(TimelineRows[4].keyCount, kTimelineMaxKeys);
    EXPECT_EQ(TimelineRows[4].keyFrames[255], 255);
    // Row 1 belongs to bone 2, so this catches keys looked up by row number instead of by bone.
    EXPECT_EQ(TimelineRows[1].keyCount, static_cast<int>(Model(id)->bones[2].tracks[0].size()));
}

// ---- the bone tree and lists

std::string ItemText(plat::Window tree, plat::TreeItem item) {
    // The request and its answer share one structure: item goes in, text comes back, and the
    // control reaches it through the pointer passed as LParam.
    plat::TreeItemInfo info;
    info.item = item;
    plat::SendMessage(tree, plat::tvm::GetItem, 0, reinterpret_cast<plat::LParam>(&info));
    return info.text;
}

// how selects the relation to follow: first root, next sibling, first child or the current item.
// The root and current item requests are made with no item.
plat::TreeItem Next(plat::Window tree, plat::WParam how, plat::TreeItem item) {
    return static_cast<plat::TreeItem>(plat::SendMessage(tree, plat::tvm::GetNextItem, how, static_cast<plat::LParam>(item)));
}

// Bone 1 hangs under bone 3, so adding items in index order would need a parent item that does not
// exist yet.
TEST_F(ShellCurrent, BoneTreeHasEveryParentBeforeItsChildren) {
    MakeModel({0, 3, 0, 0, 1});
    ZV.editorKind = kind::Model3D;
    // The tree control's class must be registered before a window of it can be made.
    plat::RegisterControlClasses();
    const plat::Window host = MakeWindow("PanelTestHost", 0, 400, 400);
    BoneListTree = MakeWindow("treeview", plat::ws::Child | plat::ws::Visible, 200, 300, host);
    ASSERT_TRUE(plat::IsWindow(BoneListTree));
    CurrentBoneIndex = 4;
    for (int pass = 0; pass < 2; ++pass) {  // a second fill finds no stale handle of the first
        EditorCommon_FillModel3BoneTree();
        // Still 5 after the second pass, so the fill empties the tree before adding and does not
        // append.
        EXPECT_EQ(plat::SendMessage(BoneListTree, plat::tvm::GetCount, 0, 0), 5);
    }
    const plat::TreeItem first = Next(BoneListTree, plat::tvgn::Root, plat::tvi::None);
    // Bone 0 gets a fixed label in place of its name "b0". Its children follow as siblings at the
    // top level, not below it.
    EXPECT_EQ(ItemText(BoneListTree, first), " 0  親ボーン");
    const plat::TreeItem two = Next(BoneListTree, plat::tvgn::Next, first);
    EXPECT_EQ(ItemText(BoneListTree, two), " 2  b2");
    const plat::TreeItem three = Next(BoneListTree, plat::tvgn::Next, two);
    EXPECT_EQ(ItemText(BoneListTree, three), " 3  b3");
    const plat::TreeItem one = Next(BoneListTree, plat::tvgn::Child, three);
    EXPECT_EQ(ItemText(BoneListTree, one), " 1  b1");
    EXPECT_EQ(ItemText(BoneListTree, Next(BoneListTree, plat::tvgn::Child, one)), " 4  b4");
    // The current bone's item is selected, and BoneTreeItems maps a bone index to its item.
    EXPECT_EQ(Next(BoneListTree, plat::tvgn::Caret, plat::tvi::None), BoneTreeItems[4]);
    // Filling moves the tree's selection, and that must not change the current bone.
    EXPECT_EQ(CurrentBoneIndex, 4);
}

TEST_F(ShellCurrent, ListSelectionCountsOnlyInsideTheList) {
    const int id = MakeModel({0});
    // The second motion makes row 1 the last valid row, so row 2 below is the first past the end.
    Model3_ResizeMotions(*Model(id), 2);
    Model(id)->currentMotion = 1;
    ZV.editorKind = kind::Model3D;
    plat::RegisterControlClasses();
    // Multiple selection makes a row's state independent of the others, which the SetSel message
    // below relies on.
    MotionListBox = MakeWindow("listbox", plat::lbs::MultipleSel, 200, 100);
    EditorCommon_FillModel3MotionList();
    ASSERT_EQ(plat::SendMessage(MotionListBox, plat::lbm::GetCount, 0, 0), 2);
    std::string text;
    // The text is written into a std::string through the pointer, so no buffer length has to be
    // asked for first.
    plat::SendMessage(MotionListBox, plat::lbm::GetText, 0, reinterpret_cast<plat::LParam>(&text));
    EXPECT_EQ(text, " 0 : 60 Frame  モーション名");
    // The first parameter is the new state and the second the row.
    plat::SendMessage(MotionListBox, plat::lbm::SetSel, 1, 1);
    EXPECT_TRUE(List_IsRowSelected(MotionListBox, 1));
    EXPECT_FALSE(List_IsRowSelected(MotionListBox, 0));
    // -1 is not zero, so a plain truth test of the list's answer would call a missing row
    // selected.
    EXPECT_FALSE(List_IsRowSelected(MotionListBox, 2));    // past the end answers -1
    EXPECT_FALSE(List_IsRowSelected(MotionListBox, 127));
    EXPECT_FALSE(List_IsRowSelected(MotionListBox, -1));
}

// ---- the key strip

TEST_F(ShellCurrent, MotionKeyStripPaintsItsProbePixelsIntoTheDialog) {
    const int id = MakeModel({0, 0});
    // Keys go to bone 1 because the root's row shows no boxes.
    Model(id)->bones[1].tracks[0] = {Model3BoneKey{}, Model3BoneKey{}};
    Model(id)->bones[1].tracks[0][0].frame = 0;
    Model(id)->bones[1].tracks[0][1].frame = 60;
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    DialogWindowRecord& d = OpenMotionStrip();
    // The bitmap has to exist before the first repaint, which draws into it.
    ASSERT_TRUE(Panel_CreateDib());
    // Rows first, then their keys; the paint reads both from the row table.
    EditorCommon_RebuildModel3BoneRows();
    Timeline_LoadKeys3D();

    // A closed dialog keeps its flag.
    const plat::Window window = d.window;
    // An empty window handle is how the record says its dialog is closed. The flag stays set, so
    // the strip is painted once the window is there again.
    d.window = {};
    Motion3DKeyStripDirty = 1;
    Panel_RepaintDirty();
    EXPECT_EQ(Motion3DKeyStripDirty, 1);
    d.window = window;
    Panel_RepaintDirty();
    EXPECT_EQ(Motion3DKeyStripDirty, 0);

    const plat::Bitmap32* s = plat::GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->width, 500);
    // Pixels are stored row by row, and the mask drops the top byte so only the colour is
    // compared.
    auto at = [s](int x, int y) { return s->pixels[static_cast<std::size_t>(y) * s->width + x] & 0xFFFFFFu; };
    // Frame 60 at 339 and the frame 0 cell at 189 are 150 pixels apart, which makes 2.5 pixels a
    // frame.
    EXPECT_EQ(KeyStrip_FrameX(60), 339);
    EXPECT_EQ(at(340, 60), 0x00A0FFu);  // the key box of bone 1 at frame 60, row 1 (y 49..70)
    EXPECT_EQ(at(340, 40), 0u);         // bone 0 (the root) gets no boxes
    EXPECT_EQ(at(189, 40), 0xFFFF00u);  // the current-frame cell at frame 0, row 0
    EXPECT_EQ(at(339, 150), 0x00FF00u); // the end of the 60-frame motion
    EXPECT_EQ(at(188, 150), 0xFFFFFFu); // the separator of the name column
    EXPECT_EQ(at(250, 70), 0x808080u);  // the line under row 1
    EXPECT_EQ(at(250, 49), 0xC8C800u);  // the line under the current row
    EXPECT_EQ(at(100, 28), 0xFFFFFFu);  // the header line
    EXPECT_EQ(at(339, 26), 0xFFFFFFu);  // ruler ticks of 60 and 120 at x 338 and 488
    EXPECT_EQ(at(489, 26), 0xFFFFFFu);

    // Stored sizes past the bitmap are clipped, not written past it (sanitizers watch).
    d.width = 5000;
    d.height = 5000;
    Motion3DKeyStripDirty = 1;
    Panel_RepaintDirty();
    EXPECT_EQ(Motion3DKeyStripDirty, 0);
}


TEST_F(ShellCurrent, GroupStripAndGroupPanelPaintTheModelsGroups) {
    const int id = MakeModel({0, 0});
    Model3* m = Model(id);
    // Group 1 gets a colour and a key while group 0 keeps its defaults, so a mix-up of the two
    // shows in the pixels.
    m->groupCount = 2;
    m->groups[1].colour[0] = 10;
    m->groups[1].colour[1] = 20;
    m->groups[1].colour[2] = 30;
    Model3GroupTrack& track = m->motions[0].groupTracks[1];
    // A group track holds its count apart from its keys, so setting a key without the count would
    // leave it unseen.
    track.keyCount = 1;
    track.keys[0].frame = 60;
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    DialogWindowRecord& d = OpenMotionStrip();
    const plat::Window groups = MakeWindow("PanelTestHost", 0, 60, 280);
    // The group panel is found through its slot under the sub mode, not through a handle of its
    // own.
    Shell.subModeDialogSlots[submode::Motion3D][1].window = groups;
    ASSERT_TRUE(Panel_CreateDib());

    // Row mode 1 shows groups in place of bones. The test builds no bone rows, so the key found
    // below comes from the group track.
    Motion3DRowMode = 1;
    Motion3DKeyStripDirty = 1;
    GroupPanelDirty = 1;
    Panel_RepaintDirty();
    EXPECT_EQ(Motion3DKeyStripDirty, 0);
    EXPECT_EQ(GroupPanelDirty, 0);
    const plat::Bitmap32* strip = plat::GetWindowSurface(d.window);
    ASSERT_NE(strip, nullptr);
    // Row 1 is probed at the same spot as in the bone test, so both row modes share one layout.
    EXPECT_EQ(strip->pixels[60u * strip->width + 340] & 0xFFFFFFu, 0x00A0FFu);  // group 1's key at 60

    const plat::Bitmap32* panel = plat::GetWindowSurface(groups);
    ASSERT_NE(panel, nullptr);
    auto at = [panel](int x, int y) { return panel->pixels[static_cast<std::size_t>(y) * panel->width + x] & 0xFFFFFFu; };
    // Panel rows are 18 pixels high: 18 + 8 is near the middle of row 1, and y 17 below is the
    // line that closes row 0.
    EXPECT_EQ(at(25, 18 + 8), 0x0A141Eu);  // group 1's swatch
    EXPECT_EQ(at(25, 8), 0xC8C8C8u);       // group 0's default colour
    EXPECT_EQ(at(25, 17), 0xFFFFFFu);      // the grid
    EXPECT_EQ(at(25, 18 * 3 + 8), 0x808080u);  // past the groups: grey
}

// A stand-in for the 3D group dialog with the controls the loader fills.
constexpr const char* kGroupDialogText = R"res(DIALOG TEST_GROUP3D_DLG
    RECT 0 0 200 200
    CONTROL combobox 1394 "" 0 0 60 80
    CONTROL combobox 1388 "" 0 14 60 80
    CONTROL combobox 1400 "" 0 28 60 80
    CONTROL edit 1401 "" 70 0 40 12
    CONTROL button 1402 "テクスチャ" 70 14 60 10 autocheckbox
    CONTROL button 1405 "アルファテスト" 70 26 60 10 autocheckbox
    CONTROL edit 1406 "" 70 38 40 12
    CONTROL button 1403 "法線マップ" 70 52 60 10 autocheckbox
    CONTROL button 1387 "スペキュラー" 70 64 60 10 autocheckbox
    CONTROL button 1386 "" 70 76 60 10 autocheckbox
    CONTROL button 1404 "自己発光(Bloom)" 70 88 60 10 autocheckbox
    CONTROL edit 1067 "" 0 100 80 12
    CONTROL edit 1382 "" 0 114 30 12
    CONTROL edit 1383 "" 32 114 30 12
    CONTROL edit 1384 "" 64 114 30 12
    CONTROL edit 1385 "" 96 114 30 12
    CONTROL edit 1389 "" 0 128 30 12
    CONTROL edit 1390 "" 32 128 30 12
    CONTROL edit 1391 "" 64 128 30 12
    CONTROL edit 1392 "" 0 142 30 12
END
)res";

TEST_F(ShellCurrent, GroupDialogLoadsTheCurrentGroupOnlyWhenAskedTo) {
    // The values set below differ where they could be confused, so a control filled from the wrong
    // field is likely to fail its check.
    const int id = MakeModel({0});
    Model3* m = Model(id);
    m->groupCount = 2;
    m->textureCount = 4;
    m->displacementTexture = 2;
    m->displacementHeight = 0.25f;
    m->subdivisionCount = 3;
    Model3Group& g = m->groups[1];
    g.name = "髪";
    g.texture = 3;
    g.displayMode = 2;
    g.alphaTest = 1;
    g.alphaReference = 128;
    g.specular = 1;
    g.bloom = 1;
    g.textureOn = 0;
    // The 10.9 is expected as "10" in the edit: the fraction is cut off and not rounded.
    g.colour[0] = 10.9f, g.colour[1] = 20, g.colour[2] = 30, g.colour[3] = 255;
    g.specularColour[0] = 1, g.specularColour[1] = 2, g.specularColour[2] = 3;
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Texture3D;
    CurrentGroupIndex = 1;
    std::string error;
    // The dialog is created by name further down, so its text has to be loaded first.
    ASSERT_TRUE(plat::LoadResourceText(kGroupDialogText, "group3d", error)) << error;
    plat::RegisterControlClasses();
    const plat::Window d = plat::CreateDialog("TEST_GROUP3D_DLG", 0, plat::Window{}, nullptr);
    ASSERT_TRUE(plat::IsWindow(d));
    // A combo box can select only entries it has. Six dummies are enough for the highest index
    // expected, 3.
    for (int combo : {1394, 1388, 1400})
        for (int i = 0; i < 6; ++i) plat::SendDlgItemMessage(d, combo, plat::cbm::AddString, 0, reinterpret_cast<plat::LParam>("x"));
    DialogWindowRecord& slot = Shell.subModeDialogSlots[submode::Texture3D][1];
    slot.window = d;
    EditorCommon_RefreshCurrentPointers();
    ASSERT_EQ(CurrentModel3, m);

    // With the refresh flag clear the loader returns early, so text a user is typing is not
    // overwritten on each pass.
    Group3D_LoadControls();  // no refresh asked: nothing
    EXPECT_EQ(plat::GetDlgItemText(d, 1067), "");
    EXPECT_EQ(GroupPanelDirty, 0);

    slot.refresh = 1;
    Group3D_LoadControls();
    // The flag is taken by the load, and the group panel is marked for repaint along with it.
    EXPECT_EQ(slot.refresh, 0);
    EXPECT_EQ(GroupPanelDirty, 1);
    EXPECT_EQ(plat::SendDlgItemMessage(d, 1394, plat::cbm::GetCurSel, 0, 0), 3);
    EXPECT_EQ(plat::SendDlgItemMessage(d, 1388, plat::cbm::GetCurSel, 0, 0), 2);
    // This combo shows the model's displacement texture, while the two above show the group's
    // texture and display mode. The dialog mixes fields of both.
    EXPECT_EQ(plat::SendDlgItemMessage(d, 1400, plat::cbm::GetCurSel, 0, 0), 2);
    const std::pair<int, const char*> texts[] = {{1401, "0.250"}, {1406, "128"}, {1067, "髪"}, {1382, "10"},
                                                 {1383, "20"},    {1385, "255"}, {1389, "1"},  {1391, "3"},
                                                 {1392, "3"}};
    for (const auto& [control, want] : texts) EXPECT_EQ(plat::GetDlgItemText(d, control), want) << control;
    // The on and off states are mixed on purpose of the check: controls 1405, 1387 and 1404 follow
    // the group's alpha test, specular and bloom, and 1402 follows textureOn, which is 0.
    const std::pair<int, int> checks[] = {{1402, 0}, {1405, 1}, {1403, 0}, {1387, 1}, {1386, 0}, {1404, 1}};
    for (const auto& [control, want] : checks) EXPECT_EQ(plat::IsDlgButtonChecked(d, control), want) << control;

    // A group past the model's: the flag is taken, the controls stay.
    CurrentGroupIndex = 5;
    slot.refresh = 1;
    plat::SetDlgItemText(d, 1067, "kept");
    Group3D_LoadControls();
    EXPECT_EQ(slot.refresh, 0);
    EXPECT_EQ(plat::GetDlgItemText(d, 1067), "kept");
    plat::DestroyWindow(d);
}

TEST_F(ShellCurrent, RefreshAllFillsTheBoneTreeMotionListAndRows) {
    // A chain in which bone 2 hangs under 1 and 1 under 0, so three rows appear only if the open
    // subtree is followed to its end.
    MakeModel({0, 0, 1});
    ZV.editorKind = kind::Model3D;
    ZV.subMode = submode::Motion3D;
    plat::RegisterControlClasses();
    const plat::Window host = MakeWindow("PanelTestHost", 0, 400, 400);
    BoneListTree = MakeWindow("treeview", plat::ws::Child | plat::ws::Visible, 200, 300, host);
    MotionListBox = MakeWindow("listbox", 0, 200, 100);
    // One call has to fill the tree, the list and the rows. The windows are made before it because
    // the fills write into their handles.
    EditorCommon_RefreshAllDialogs();
    EXPECT_EQ(plat::SendMessage(BoneListTree, plat::tvm::GetCount, 0, 0), 3);
    EXPECT_EQ(plat::SendMessage(MotionListBox, plat::lbm::GetCount, 0, 0), 1);
    EXPECT_EQ(TimelineRowCount, 3);
}

}  // namespace
}  // namespace shelltest
