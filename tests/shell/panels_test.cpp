// The GDI panels painted into their dialogs: the repaint table, the 2D, 3D-object, movie and
// effect key strips, the group, texture and image panels, read back as the dialogs' pixels.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/current.h"
#include "editor/shell/panels.h"
#include "editor/shell/rows.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model_pixels.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

constexpr std::uint32_t kSentinel = 0x123456u;
constexpr std::uint32_t kWhite = 0xFFFFFFu, kYellow = 0xFFFF00u, kGrey = 0x808080u;

class ShellPanels : public ShellProgram {
protected:
    void SetUp() override {
        ShellProgram::SetUp();
        plat::WindowClassDesc plain;
        plain.name = "PanelTestHost";
        plain.proc = plat::DefaultWindowProc;
        plat::RegisterWindowClass(plain);
        ASSERT_TRUE(Panel_CreateDib());
        // The DIB is made once per process: clear what an earlier test painted, as a new one reads.
        std::fill(PanelPixels, PanelPixels + static_cast<std::size_t>(kPanelDibWidth) * kPanelDibHeight, 0u);
        KeyStripRect = {0, 0, 500, 300};
    }
    void TearDown() override {
        FaceSelectFlags.clear();
        VertexSelectFlags.clear();
        UvSelectFlags.clear();
        ShellProgram::TearDown();
    }
    // A window of w x h, filled with the sentinel, stored in `record` with that size.
    plat::Window Open(DialogWindowRecord& record, int w, int h) {
        record.window = Window(w, h);
        record.width = w;
        record.height = h;
        return record.window;
    }
    static plat::Window Window(int w, int h) {
        plat::WindowDesc d;
        d.className = "PanelTestHost";
        d.width = w;
        d.height = h;
        const plat::Window window = plat::CreateWindow(d);
        Fill(window);
        return window;
    }
    static void Fill(plat::Window window) {
        plat::Bitmap32* s = plat::GetWindowSurface(window);
        if (s != nullptr) std::fill(s->pixels.begin(), s->pixels.end(), kSentinel);
    }
    static std::uint32_t At(plat::Window window, int x, int y) {
        const plat::Bitmap32* s = plat::GetWindowSurface(window);
        if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0xDEADBEEFu;
        return s->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->width) + static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    }
    // A loaded 3D model with bones of the given parents and one motion, made layer 0 of the 3D
    // model kind and current in `sub`.
    Model3* MakeModel(int bones, int sub) {
        const int id = Model3_Create();
        Model3* m = Model3_Get(id);
        m->boneCount = bones;
        for (int i = 0; i < bones; ++i) m->bones[static_cast<std::size_t>(i)].name = "b" + std::to_string(i);
        Model3_ResizeMotions(*m, 1);
        m->loaded = 1;
        Layer3DModelIds[0] = id;
        ZV.editorKind = kind::Model3D;
        ZV.subMode = sub;
        CurrentDocument = 0;
        EditorCommon_RefreshCurrentPointers();
        return m;
    }
};

// The dialog shows `texts`, drawn over one another at (x, y) in `colour` on black, exactly as
// text drawing puts them there.
::testing::AssertionResult ShowsText(plat::Window window, int x, int y, const std::vector<std::string>& texts,
                                     std::uint32_t colour) {
    const plat::Dc dc = plat::CreateMemoryDc();
    plat::GdiSize extent;
    for (const std::string& t : texts) {
        plat::GdiSize e;
        plat::GetTextExtent(dc, t, e);
        extent.cx = std::max(extent.cx, e.cx);
        extent.cy = std::max(extent.cy, e.cy);
    }
    std::uint32_t* pixels = nullptr;
    const plat::GdiObject bitmap = plat::CreateDibSection(extent.cx, extent.cy, &pixels);
    plat::SelectObject(dc, bitmap);
    plat::SetBkMode(dc, plat::BackgroundMode::Transparent);
    plat::SetTextColor(dc, colour);
    for (const std::string& t : texts) plat::TextOut(dc, 0, 0, t);
    const plat::Bitmap32* s = plat::GetWindowSurface(window);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    int lit = 0;
    for (int j = 0; j < extent.cy && result; ++j)
        for (int i = 0; i < extent.cx && result; ++i) {
            const std::uint32_t want = pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(extent.cx) + i] & 0xFFFFFFu;
            lit += want != 0;
            const int sx = x + i, sy = y + j;
            if (s == nullptr || sx >= s->width || sy >= s->height) continue;  // cut by the dialog's edge
            const std::uint32_t got =
                s->pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(s->width) + static_cast<std::size_t>(sx)] &
                0xFFFFFFu;
            if (got != want)
                result = ::testing::AssertionFailure() << "\"" << texts[0] << "\" differs at (" << sx << ", " << sy << "): "
                                                       << std::hex << got << " instead of " << want;
        }
    plat::DeleteDc(dc);
    plat::DeleteObject(bitmap);
    if (result && lit == 0) return ::testing::AssertionFailure() << "\"" << texts[0] << "\" draws nothing";
    return result;
}

// ---- the repaint pass

TEST_F(ShellPanels, RepaintClearsEachFlagOnlyWhenItsDialogIsOpen) {
    MakeModel(2, submode::Motion3D);
    DialogWindowRecord& group3D = Shell.subModeDialogSlots[submode::Motion3D][1];
    struct Row {
        const char* name;
        std::int32_t* flag;
        DialogWindowRecord* dialog;
        int x, y;
        std::uint32_t want;  // a pixel of the panel's empty frame
    } rows[] = {
        {"2D groups", &GroupPanelDirty, &ShellDialog.group2D, 5, 5, kGrey},
        {"2D object image", &Obj2ImagePanelDirty, &ShellDialog.obj2Image, 120, 30, kGrey},
        {"2D object keys", &Obj2KeyStripDirty, &ShellDialog.obj2Key, 100, 28, kWhite},
        {"2D texture", &TexturePanelDirty, &ShellDialog.texture2D, 5, 5, 0x000048u},
        {"2D motion keys", &Motion2DKeyStripDirty, &ShellDialog.motionKey2D, 100, 28, kWhite},
        {"3D groups", &GroupPanelDirty, &group3D, 5, 5, kGrey},
        {"3D object keys", &Object3KeyStripDirty, &ShellDialog.objKey, 100, 49, kWhite},
        {"3D texture", &TexturePanelDirty, &ShellDialog.texture3D, 5, 5, 0x000048u},
        {"3D motion keys", &Motion3DKeyStripDirty, &ShellDialog.motionKey3D, 100, 28, kWhite},
        {"effect keys", &EffectKeyStripDirty, &ShellDialog.effectKey, 100, 84, kWhite},
    };
    for (const Row& row : rows) {
        *row.flag = 1;
        Panel_RepaintDirty();
        EXPECT_EQ(*row.flag, 1) << row.name << ": closed";
        const plat::Window window = Open(*row.dialog, 600, 300);
        Panel_RepaintDirty();
        EXPECT_EQ(*row.flag, 0) << row.name;
        EXPECT_EQ(At(window, row.x, row.y), row.want) << row.name;
        row.dialog->window = {};
    }
    // A 3D motion row mode other than bones or groups takes the flag and paints nothing.
    const plat::Window motion = Open(ShellDialog.motionKey3D, 600, 300);
    Motion3DRowMode = 2;
    Motion3DKeyStripDirty = 1;
    Panel_RepaintDirty();
    EXPECT_EQ(Motion3DKeyStripDirty, 0);
    EXPECT_EQ(At(motion, 100, 28), kSentinel);
}

TEST_F(ShellPanels, SharedFlagsGoToTheTwoDPanelsFirst) {
    MakeModel(1, submode::Texture3D);
    struct Pair {
        std::int32_t* flag;
        DialogWindowRecord* twoD;
        DialogWindowRecord* threeD;
    } pairs[] = {
        {&GroupPanelDirty, &ShellDialog.group2D, &Shell.subModeDialogSlots[submode::Texture3D][1]},
        {&TexturePanelDirty, &ShellDialog.texture2D, &ShellDialog.texture3D},
    };
    for (const Pair& p : pairs) {
        const plat::Window two = Open(*p.twoD, 600, 600), three = Open(*p.threeD, 600, 600);
        *p.flag = 1;
        Panel_RepaintDirty();
        EXPECT_EQ(*p.flag, 0);
        EXPECT_NE(At(two, 5, 5), kSentinel);
        EXPECT_EQ(At(three, 5, 5), kSentinel);  // the flag was taken before its turn
        p.twoD->window = {};
        *p.flag = 1;
        Panel_RepaintDirty();
        EXPECT_NE(At(three, 5, 5), kSentinel);
    }
}

TEST_F(ShellPanels, MovieStripRepaintsOnEveryPassOfTheMovieKindOnly) {
    const plat::Window window = Open(ShellDialog.movieKey, 600, 300);
    ZV.editorKind = kind::Preview;
    Panel_RepaintDirty();
    EXPECT_EQ(At(window, 5, 88), kSentinel);
    ZV.editorKind = kind::Movie;
    for (int pass = 0; pass < 2; ++pass) {
        Fill(window);
        Panel_RepaintDirty();
        EXPECT_EQ(At(window, 5, 88), kWhite) << pass;  // the header line of the empty strip
        EXPECT_EQ(At(window, 5, 100), 0u) << pass;
    }
}

// ---- the 2D and 3D object strips

// Rows of elements 0..3: 1 and 3 children of 0, 2 a child of 1.
void BuildRows(bool oneOpen) {
    std::vector<HierarchyElement> e(4);
    const int parents[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        e[static_cast<std::size_t>(i)].parent = parents[i];
        e[static_cast<std::size_t>(i)].open = i == 1 ? oneOpen : 1;
        e[static_cast<std::size_t>(i)].name = "e" + std::to_string(i);
    }
    Hierarchy_BuildRows(e);
}

TEST_F(ShellPanels, TwoDStripsDrawSignsKeysCurrentCellAndEnd) {
    struct Strip {
        const char* name;
        DialogWindowRecord* dialog;
        void (*paint)(const KeyStripRecord*);
        const char* format;
    } strips[] = {
        {"2D motion", &ShellDialog.motionKey2D, Panel_PaintMotion2DKeys, "%s %d:%s"},
        {"2D object", &ShellDialog.obj2Key, Panel_PaintObj2Keys, "%s %d : %s"},
    };
    auto text = [](const char* format, const char* sign, int e) {
        char t[64];
        std::snprintf(t, sizeof t, format, sign, e, ("e" + std::to_string(e)).c_str());
        return std::string(t);
    };
    for (const Strip& strip : strips) {
        SCOPED_TRACE(strip.name);
        const plat::Window window = Open(*strip.dialog, 500, 300);
        KeyStripRecord record;
        record.openFlags = {1, 0, 1, 1};  // element 1 closed: its child 2 has no row
        record.currentFrame = 20;
        record.motionFrameCount = 100;
        record.currentKey = 3;
        BuildRows(false);
        ASSERT_EQ(TimelineRowCount, 3);
        // Row 1 (element 1): frame 60 shown; -2 falls left of the key area, 125 past the width.
        TimelineRow& one = TimelineRows[1];
        one.keyFrames[0] = 60, one.keyFrames[1] = -2, one.keyFrames[2] = 125;
        one.keyCount = 1000;  // more than the row holds
        TimelineRows[0].keyFrames[0] = 60;
        TimelineRows[0].keyCount = 1;
        TimelineCurrentRow = 2;
        TimelineDropRow = 1;
        PlaybackOn = 0;
        strip.paint(&record);

        // Rows at t = 28, 21 pixels each.
        EXPECT_TRUE(ShowsText(window, 1, 30, {text(strip.format, "－", 0), "□"}, kWhite));
        EXPECT_TRUE(ShowsText(window, 17, 51, {text(strip.format, "＋", 1), "□"}, kWhite));
        EXPECT_TRUE(ShowsText(window, 17, 72, {text(strip.format, "　", 3), "□"}, kWhite));
        EXPECT_EQ(At(window, 340, 59), 0x00A0FFu);  // element 1's key at frame 60 (x 339)
        EXPECT_EQ(At(window, 340, 38), 0u);         // the root gets no boxes
        EXPECT_EQ(At(window, 185, 59), 0u);         // a key left of 188 gets no box
        EXPECT_EQ(PanelPixels[59u * kPanelDibWidth + 502], 0u);  // nor one past the width
        EXPECT_EQ(At(window, 239, 80), kYellow);    // the current cell: frame 20, row 2
        EXPECT_EQ(At(window, 439, 200), 0x00FF00u); // the end of the 100-frame motion
        EXPECT_EQ(At(window, 188, 200), kWhite);    // the separator
        EXPECT_EQ(At(window, 100, 70), 0x404000u);  // the drop line under row 1
        EXPECT_EQ(At(window, 100, 91), 0xC8C800u);  // the line under the current row
        EXPECT_EQ(At(window, 100, 49), kGrey);      // the line under row 0
        EXPECT_TRUE(ShowsText(window, 72, 6, {"Frame 20"}, kWhite));
        EXPECT_TRUE(ShowsText(window, 5, 6, {"Key 3"}, kWhite));
        // The ruler runs 60..480 on 500 pixels and draws only 60 and 120.
        EXPECT_TRUE(ShowsText(window, 336, 6, {"60"}, kWhite));
        EXPECT_TRUE(ShowsText(window, 486, 6, {"120"}, kWhite));
        EXPECT_EQ(At(window, 339, 26), kWhite);
        EXPECT_EQ(At(window, 489, 26), kWhite);

        // While playing, a cyan line stands for the current frame instead of the cell.
        PlaybackOn = 1;
        strip.paint(&record);
        EXPECT_EQ(At(window, 239, 200), 0x00FFFFu);
        EXPECT_EQ(At(window, 247, 80), 0u);
        PlaybackOn = 0;

        // Scrolled so that the current frame (x 89) and the end (x 114) fall in the names'
        // column: frames there are not shown, neither the cell nor the lines.
        KeyStripScrollX = -150;
        record.motionFrameCount = 30;
        strip.paint(&record);
        EXPECT_EQ(At(window, 190, 59), 0x00A0FFu);  // frame 60 moved to x 189, still shown
        EXPECT_EQ(At(window, 93, 71), 0u);          // the cell's top edge
        EXPECT_EQ(At(window, 114, 200), 0u);        // the end
        PlaybackOn = 1;
        strip.paint(&record);
        EXPECT_EQ(At(window, 89, 200), 0u);  // the current frame's line
        PlaybackOn = 0;
        KeyStripScrollX = 0;
        record.motionFrameCount = 100;

        // Without its record: the frame without rows.
        strip.paint(nullptr);
        EXPECT_EQ(At(window, 100, 28), kWhite);
        EXPECT_EQ(At(window, 340, 59), 0u);
        EXPECT_EQ(At(window, 439, 200), 0u);
        strip.dialog->window = {};
    }

    // The ruler's bound is the dialog's width, not the bitmap's: on a 1900-pixel strip scrolled
    // by -3000, label 1620 stands at x 4050 - 3000 + 188 = 1238.
    const plat::Window wide = Open(ShellDialog.motionKey2D, 1900, 100);
    KeyStripScrollX = -3000;
    Panel_PaintMotion2DKeys(nullptr);
    EXPECT_TRUE(ShowsText(wide, 1236, 6, {"1620"}, kWhite));
    EXPECT_EQ(At(wide, 1239, 26), kWhite);
}

TEST_F(ShellPanels, ObjectStripShowsRowZeroAlone) {
    const plat::Window window = Open(ShellDialog.objKey, 500, 300);
    BuildRows(true);
    TimelineRows[0].name = "part0";
    for (int r = 0; r < 3; ++r) {
        TimelineRows[static_cast<std::size_t>(r)].keyFrames[0] = 60;
        TimelineRows[static_cast<std::size_t>(r)].keyCount = 1;
    }
    TimelineCurrentRow = 2;
    TimelineDropRow = 1;
    KeyStripRecord record;
    record.currentFrame = 8;
    record.motionFrameCount = 120;
    record.currentKey = 1;
    Panel_PaintObject3Keys(&record);
    EXPECT_EQ(TimelineCurrentRow, 0);
    EXPECT_EQ(TimelineDropRow, 0);
    EXPECT_TRUE(ShowsText(window, 5, 30, {"part0"}, kWhite));
    EXPECT_EQ(At(window, 340, 38), 0x00A0FFu);  // row 0's key, element 0 though it is
    EXPECT_EQ(At(window, 340, 59), 0u);         // no second row
    EXPECT_EQ(At(window, 209, 38), kYellow);    // the current cell at frame 8
    EXPECT_EQ(At(window, 188, 40), kWhite);     // the separator spans one row
    EXPECT_EQ(At(window, 188, 100), 0u);
    EXPECT_EQ(At(window, 100, 49), kWhite);     // the second header line
    EXPECT_EQ(At(window, 489, 200), 0x00FF00u); // the end at 120
    EXPECT_TRUE(ShowsText(window, 5, 6, {"Key 1"}, kWhite));
}

// ---- the movie and effect strips

TEST_F(ShellPanels, MovieStripDrawsTracksKeysAndHeader) {
    const plat::Window window = Open(ShellDialog.movieKey, 900, 300);
    KeyStripRulerLeft = 230;
    KeyStripHeaderBottom = 84;
    MovieStripData movie;
    movie.tracks = {{"cam", 5, {0, 60}}, {"bgm", 7, {30}}, {"odd", 42, {}}};
    movie.currentFrame = 40;
    movie.totalFrames = 120;
    movie.playState = 0;
    CurrentDocument = 1;
    Panel_PaintMovieKeys(&movie);
    // Frame f at 230 + 10 f / 4; row tops at 88 + 25 i.
    EXPECT_TRUE(ShowsText(window, 8, 91, {" 0 : cam ( カメラ(３Ｄ用) )"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 8, 116, {" 1 : bgm ( ＢＧＭ )"}, kYellow));
    EXPECT_TRUE(ShowsText(window, 8, 141, {" 2 : odd (  )"}, kWhite));  // a kind past the names
    EXPECT_EQ(At(window, 383, 100), 0x0080FFu);  // track 0's key at 60
    EXPECT_EQ(At(window, 308, 125), 0x0080FFu);  // track 1's key at 30
    EXPECT_EQ(At(window, 332, 125), kYellow);    // the current cell at 40 on track 1
    EXPECT_EQ(At(window, 533, 250), 0x00FF00u);  // the total at 120
    EXPECT_EQ(At(window, 331, 250), 0x00FFFFu);  // the current frame
    EXPECT_EQ(At(window, 230, 250), kWhite);     // the key area's left edge
    EXPECT_EQ(At(window, 100, 113), kWhite);     // track 1's top line
    EXPECT_EQ(At(window, 100, 88), kWhite);      // the header's bottom line
    EXPECT_EQ(At(window, 383, 82), kWhite);      // the tick of 60
    EXPECT_TRUE(ShowsText(window, 380, 63, {"60"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 12, 5, {"   40"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 402, 5, {"～"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 568, 5, {"繰り返し"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 663, 5, {"次のZVVへ(編集用)"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 568, 29, {"表示"}, kWhite));

    movie.playState = 1;  // playing: no cell
    Panel_PaintMovieKeys(&movie);
    EXPECT_EQ(At(window, 340, 125), 0u);

    movie.totalFrames = INT32_MAX;  // a total from a file: the labels still end
    Panel_PaintMovieKeys(&movie);
    EXPECT_TRUE(ShowsText(window, 380, 63, {"60"}, kWhite));
}

TEST_F(ShellPanels, EffectStripDrawsPartsKeysAndEnd) {
    const plat::Window window = Open(ShellDialog.effectKey, 700, 300);
    KeyStripRulerLeft = 150;
    KeyStripHeaderBottom = 84;
    EffectStripData effect;
    effect.partKeyFrames = {{0, 60}, {}};
    effect.frameCount = 120;
    effect.hasObject = true;
    effect.currentFrame = 20;
    CurrentDocument = 0;
    Panel_PaintEffectKeys(&effect);
    // Frame f at 150 + 10 f / 4; rows of 25 from 84.
    EXPECT_TRUE(ShowsText(window, 8, 88, {"0 : オブジェクト"}, kYellow));
    EXPECT_TRUE(ShowsText(window, 8, 113, {"1 : オブジェクト"}, kWhite));
    EXPECT_EQ(At(window, 303, 95), 0x0080FFu);  // part 0's key at 60
    EXPECT_EQ(At(window, 202, 95), kYellow);    // the effect object's frame 20 on part 0
    EXPECT_EQ(At(window, 453, 200), 0x00FF00u); // the end at 120
    EXPECT_EQ(At(window, 100, 84), kWhite);
    EXPECT_EQ(At(window, 100, 109), kWhite);    // under part 0
    EXPECT_EQ(At(window, 303, 82), kWhite);     // the tick of 60
    EXPECT_TRUE(ShowsText(window, 12, 6, {"   20"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 402, 6, {"～"}, kWhite));
    EXPECT_TRUE(ShowsText(window, 568, 6, {"繰り返し"}, kWhite));

    // A frame count from a file at the top of the range: the labels still end.
    effect.frameCount = INT32_MAX;
    Panel_PaintEffectKeys(&effect);
    EXPECT_TRUE(ShowsText(window, 450, 63, {"120"}, kWhite));
}

// ---- group, texture and image panels

// Pixel copies as the records keep them: red in the low byte; red x * 5, green y * 5, blue 7.
std::vector<std::uint32_t> Gradient(int w, int h) {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x] =
                0xFF000000u | (7u << 16) | (static_cast<std::uint32_t>(y * 5 & 255) << 8) | (x * 5 & 255);
    return p;
}
std::uint32_t GradientAt(int x, int y) { return plat::GdiRgb(x * 5, y * 5, 7); }

TEST_F(ShellPanels, GroupPanelShowsFifteenGroupsFromTheFirstRowWithThumbnails) {
    const plat::Window window = Open(ShellDialog.group2D, 60, 280);
    const std::vector<std::uint32_t> image = Gradient(36, 34), stub(10, 0);
    GroupPanelData data;
    data.groups.resize(20);
    for (int i = 0; i < 20; ++i) data.groups[static_cast<std::size_t>(i)].colour[0] = 10.0f * i;
    data.groups[3].imageInUse = true;
    data.groups[3].image = {36, 34, image};
    data.groups[4].imageInUse = true;
    data.groups[4].image = {36, 34, stub};  // a copy shorter than its size is not read
    data.groups[5].image = {36, 34, image};  // not in use
    GroupPanelFirstRow = 2;
    Panel_PaintGroups2D(&data);
    EXPECT_EQ(At(window, 25, 8), plat::GdiRgb(20, 0, 0));              // group 2 first
    EXPECT_EQ(At(window, 25, 14 * 18 + 8), plat::GdiRgb(160, 0, 0));  // group 16 last
    EXPECT_EQ(At(window, 25, 17), kWhite);                            // the grid
    // Group 3's thumbnail: pixel (l, k) reads image (2 l, 2 k), red and blue exchanged.
    EXPECT_EQ(At(window, 36 + 5, 18 + 3), GradientAt(10, 6));
    EXPECT_EQ(At(window, 36 + 17, 18 + 16), GradientAt(34, 32));
    EXPECT_EQ(At(window, 40, 2 * 18 + 5), kGrey);
    EXPECT_EQ(At(window, 40, 3 * 18 + 5), kGrey);

    GroupPanelFirstRow = 10;  // groups 10..19, then grey rows
    Panel_PaintGroups2D(&data);
    EXPECT_EQ(At(window, 25, 9 * 18 + 8), plat::GdiRgb(190, 0, 0));
    EXPECT_EQ(At(window, 25, 10 * 18 + 8), kGrey);
    EXPECT_EQ(At(window, 6, 10 * 18 + 12), kGrey);  // no tick either
}

TEST_F(ShellPanels, TexturePanelDrawsTexelBlocksAtTheZoom) {
    const plat::Window window = Open(ShellDialog.texture2D, 512, 512);
    const std::vector<std::uint32_t> image = Gradient(64, 48);
    TexturePanelData data;
    data.imageInUse = true;
    data.image = {64, 48, image};
    struct Case {
        float zoom;
        int offX, offY;
        int x, y;
        std::uint32_t want;
    } cases[] = {
        {1.0f, 0, 0, 5, 6, GradientAt(5, 6)},
        {2.0f, 10, 20, 10 + 2 * 5 + 1, 20 + 2 * 7 + 1, GradientAt(5, 7)},  // a 2 x 2 block
        {2.0f, 10, 20, 9, 30, 0x000048u},                                   // left of the offset
        {2.0f, 10, 20, 10 + 128, 30, 0x000048u},                            // past the image
        {0.25f, 0, 0, 2, 3, GradientAt(11, 15)},  // a quarter pixel each: the last texel in it
        {128.0f, -1000, 0, 5, 5, 0x000048u},      // texels starting off the panel are not drawn
    };
    for (const Case& c : cases) {
        UvZoom = c.zoom;
        UvOffsetX = c.offX;
        UvOffsetY = c.offY;
        Panel_PaintTexture2D(&data);
        EXPECT_EQ(At(window, c.x, c.y), c.want) << c.zoom << " at " << c.x << ", " << c.y;
    }
    Panel_PaintTexture2D(nullptr);  // no record: the background alone
    EXPECT_EQ(At(window, 5, 6), 0x000048u);
}

TEST_F(ShellPanels, TexturePanelSelectsUvPointsWhileARectangleIsDragged) {
    const plat::Window window = Open(ShellDialog.texture2D, 512, 512);
    FaceSelectFlags.assign(4, 0);
    VertexSelectFlags.assign(16, 0);
    UvSelectFlags.assign(16, 0);
    TexturePanelData data;
    data.imageInUse = true;
    const std::vector<std::uint32_t> image = Gradient(64, 64);
    data.image = {64, 64, image};
    data.groupUsesImage = true;
    // Face 0, selected: corners at (32, 32) (64, 32) (64, 64) (32, 64) with a zoom of 2.
    auto quad = [](int face, int first, float u0, float v0) {
        PanelUvPolygon p;
        p.face = face;
        const float du[] = {0, 0.25f, 0.25f, 0}, dv[] = {0, 0, 0.25f, 0.25f};
        for (int k = 0; k < 4; ++k) p.corners.push_back({first + k, first + k, u0 + du[k], v0 + dv[k]});
        return p;
    };
    data.polygons = {quad(0, 0, 0.25f, 0.25f), quad(1, 4, 1.0f, 1.0f), quad(2, 8, 0.25f, 0.25f)};
    FaceSelectFlags[0] = 1;
    for (int v = 0; v < 8; ++v) VertexSelectFlags[static_cast<std::size_t>(v)] = 1;  // faces 0 and 1
    UvSelectFlags[4] = 1;   // face 1 is not selected: its UV points are let go
    UvSelectFlags[8] = 1;   // face 2's vertices are not selected: it is not drawn or changed
    UvZoom = 2.0f;
    UvDrag = {10, 10, 20, 40, 1, 0, kUvDragging};  // (20, 20)-(40, 80) on the panel
    Panel_PaintTexture2D(&data);
    EXPECT_EQ(UvSelectFlags[0], 1);  // (32, 32) strictly inside
    EXPECT_EQ(UvSelectFlags[3], 1);  // (32, 64)
    EXPECT_EQ(UvSelectFlags[1], 0);
    EXPECT_EQ(UvSelectFlags[4], 0);
    EXPECT_EQ(UvSelectFlags[8], 1);
    EXPECT_EQ(At(window, 48, 32), 0xFF0000u);  // an edge
    EXPECT_EQ(At(window, 64, 48), 0xFF0000u);
    EXPECT_EQ(At(window, 32, 32), kYellow);    // a selected point in its two frames
    EXPECT_EQ(At(window, 33, 32), kYellow);
    EXPECT_EQ(At(window, 34, 32), 0u);
    EXPECT_EQ(At(window, 30, 30), 0u);
    EXPECT_EQ(At(window, 64, 64), 0xFF0000u);  // not selected: no marker
    EXPECT_EQ(At(window, 20, 50), 0x0000FFu);  // the rectangle, adding

    // Removing, with the rectangle over the point at (64, 32).
    UvSelectFlags[1] = 1;
    UvDrag = {30, 10, 40, 20, 0, 1, kUvDragging};  // (60, 20)-(80, 40)
    Panel_PaintTexture2D(&data);
    EXPECT_EQ(UvSelectFlags[1], 0);
    EXPECT_EQ(UvSelectFlags[0], 1);
    EXPECT_EQ(At(window, 60, 30), 0x800000u);

    // No drag: the flags stay and no rectangle is drawn.
    UvDrag.mouseState = 0;
    UvSelectFlags[1] = 1;
    Panel_PaintTexture2D(&data);
    EXPECT_EQ(UvSelectFlags[1], 1);
    EXPECT_EQ(At(window, 60, 30), GradientAt(30, 15));
}

TEST_F(ShellPanels, ImagePanelClipsToTheBitmapAndTheImage) {
    DialogWindowRecord& dialog = ShellDialog.obj2Image;
    const plat::Window window = Open(dialog, 1800, 1100);
    const std::vector<std::uint32_t> big = Gradient(2000, 1100);
    ImagePanelData data;
    data.image = {2000, 1100, big};
    data.pivotX = 50;
    data.pivotY = 40;
    struct Case {
        float zoom;
        int storedW, storedH;
        int c, r;  // an image pixel, shown at (116 + c, 25 + r)
        bool shown;
    } cases[] = {
        // The texture panels' zoom of 0.25 and a stored size past the bitmap: every write still
        // stays inside it (the sanitizers watch), up to its last column and row.
        {0.25f, 5000, 5000, 10, 10, true},
        {0.25f, 5000, 5000, 1599, 998, true},
        {2.0f, 200, 100, 90, 40, true},
        {2.0f, 200, 100, 120, 10, false},  // 120 x 2 >= 200: grey
        {2.0f, 200, 100, 10, 60, false},   // 60 x 2 >= 100
    };
    for (const Case& c : cases) {
        UvZoom = c.zoom;
        dialog.width = c.storedW;
        dialog.height = c.storedH;
        Fill(window);
        Panel_PaintObj2Image(&data);
        EXPECT_EQ(At(window, 116 + c.c, 25 + c.r), c.shown ? GradientAt(c.c, c.r) : kGrey)
            << c.zoom << " " << c.storedW << ": " << c.c << ", " << c.r;
    }
    // The pivot's cross: two yellow lines through (pivot x, pivot y + 25).
    EXPECT_EQ(At(window, 116 + 50, 40 + 25), kYellow);
    EXPECT_EQ(At(window, 116 + 44, 40 + 19), kYellow);
    // A copy shorter than its stated size is not read; the panel stays grey.
    const std::vector<std::uint32_t> stub(100, 0xFFFFFFFFu);
    data.image = {2000, 1100, stub};
    Panel_PaintObj2Image(&data);
    EXPECT_EQ(At(window, 116 + 5, 25 + 5), kGrey);
    Panel_PaintObj2Image(nullptr);
    EXPECT_EQ(At(window, 116 + 50, 40 + 25), kGrey);
}

// ---- the 3D panels read the model's textures through the device

class ShellPanelsOnDevice : public ShellPanels {
protected:
    void SetUp() override {
        ShellPanels::SetUp();
        ASSERT_TRUE(Shell_StartUp(""));
        ASSERT_NE(Lib_Device(), nullptr);
    }
    void TearDown() override {
        KindDispatch_Reset();
        ShellPanels::TearDown();
    }
    // Texture `number` of the model: an 8 x 8 level whose texel (x, y) is red x * 10, green
    // y * 10, blue 3; the entry says the image was `size` x `size`.
    void AddTexture(Model3& m, int number, int size) {
        std::uint32_t px[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) px[y * 8 + x] = 0xFF000000u | plat::GdiRgb(x * 10, y * 10, 3);
        Model3Gpu_Get(Layer3DModelIds[0])->textures[static_cast<std::size_t>(number)] =
            Lib_Device()->CreateTextureFromPixels(8, 8, px);
        m.textures[static_cast<std::size_t>(number)].used = 1;
        m.textures[static_cast<std::size_t>(number)].width = size;
        m.textures[static_cast<std::size_t>(number)].height = size;
    }
};

TEST_F(ShellPanelsOnDevice, ThreeDPanelsShowTheModelsTextures) {
    Model3* m = MakeModel(1, submode::Texture3D);
    ASSERT_EQ(CurrentModel3, m);
    m->groupCount = 3;
    m->groups[0].texture = 1;  // the texture at its own size
    m->groups[1].texture = 2;  // an image of 4 x 4 stretched to the 8 x 8 texture
    m->groups[2].texture = 3;  // an entry not in use
    AddTexture(*m, 1, 8);
    AddTexture(*m, 2, 4);
    Model3_CopyTexturesToPixels(Layer3DModelIds[0]);  // as the model's import does
    const plat::Window groups = Open(Shell.subModeDialogSlots[submode::Texture3D][1], 60, 280);
    const plat::Window texture = Open(ShellDialog.texture3D, 512, 512);
    GroupPanelDirty = TexturePanelDirty = 1;
    UvTextureNumber = 2;
    UvOffsetX = 100;
    UvOffsetY = 50;
    Panel_RepaintDirty();
    EXPECT_EQ(GroupPanelDirty, 0);
    EXPECT_EQ(TexturePanelDirty, 0);
    // Thumbnail pixel (l, k) of an 8 x 8 image reads texel (trunc(8 / 18 l), trunc(8 / 17 k)).
    EXPECT_EQ(At(groups, 36 + 10, 8), plat::GdiRgb(40, 30, 3));
    // Of the 4 x 4 image, pixel (c, r) holds texel (2 c + 1, 2 r + 1), the last one put there;
    // thumbnail pixel (10, 8) reads its pixel (2, 1).
    EXPECT_EQ(At(groups, 36 + 10, 18 + 8), plat::GdiRgb(50, 30, 3));
    EXPECT_EQ(At(groups, 40, 36 + 5), kGrey);
    EXPECT_EQ(At(texture, 100 + 1, 50 + 2), plat::GdiRgb(30, 50, 3));
    EXPECT_EQ(At(texture, 100 + 4, 50 + 2), 0x000048u);  // past the 4 x 4 image

    // The current group's selected faces in UV space, on its own texture only.
    m->positionCount = m->uvCount = 3;
    m->positions.assign(3, Vec3{});
    m->uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    m->faceCount = 1;
    m->faces.assign(1, Model3Face{});
    m->faces[0].cornerCount = 3;
    for (int k = 0; k < 3; ++k) m->faces[0].corners[k] = {k, 0, 0, k};
    m->faces[0].group = 1;
    FaceSelectFlags.assign(1, 1);
    VertexSelectFlags.assign(3, 1);
    UvSelectFlags.assign(3, 0);
    CurrentGroupIndex = 1;
    UvZoom = 16.0f;
    UvOffsetX = UvOffsetY = 0;
    Panel_PaintTexture3D();
    EXPECT_EQ(At(texture, 32, 0), 0xFF0000u);   // (0, 0)-(64, 0): u x 4 x 16
    EXPECT_EQ(At(texture, 0, 32), 0xFF0000u);
    UvTextureNumber = 1;  // the group does not use texture 1
    Panel_PaintTexture3D();
    EXPECT_EQ(At(texture, 32, 0), plat::GdiRgb(20, 0, 3));
}

}  // namespace
}  // namespace shelltest
