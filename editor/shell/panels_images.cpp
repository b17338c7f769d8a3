// The group panels, the texture panels and the 2D object's image view: pixel copies drawn
// straight into the bitmap, each write clipped to the bitmap and to the image it reads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "editor/shell/current.h"
#include "editor/shell/panels.h"
#include "editor/shell/panels_internal.h"
#include "editor/shell/shell_state.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model_pixels.h"

using panel::ClearDirect;
using panel::FromCopy;
using panel::PutPixel;
using panel::Usable;

namespace {

constexpr plat::GdiColour kGrey = plat::GdiRgb(128, 128, 128), kYellow = plat::GdiRgb(255, 255, 0);
// Fifteen rows of 18 pixels fill the panel's 270; Panel_PaintGroups3D uses the same row count to
// decide which groups need their pixels.
constexpr int kGroupRows = 15, kGroupRowHeight = 18;
constexpr int kTextureSide = 512;

// A position in pixels from a float that may come from a file (NaN, huge): kept far outside
// the bitmap instead of overflowing.
int PixelOf(double v) {
    // The test is negated so that NaN, which fails each comparison, takes the low bound too. The
    // bound leaves room in an int for the small offsets callers add, such as the + 1 in
    // DrawTexels.
    if (!(v > -(1 << 28))) return -(1 << 28);
    if (v > (1 << 28)) return 1 << 28;
    // Floor rather than truncation: -0.5 becomes -1 and stays outside the bitmap, where a plain
    // cast would pull it onto pixel 0.
    return static_cast<int>(std::floor(v));
}

// An index past the copy reads as 0, which FromCopy turns into black.
std::uint32_t CopyPixel(const PanelImage& image, std::size_t index) {
    return index < image.pixels.size() ? image.pixels[index] : 0;
}

// ---- group panels

void PaintGroupPanel(plat::Window dialog, std::span<const GroupPanelRow> groups) {
    // Once BeginPaint succeeds, control has to reach EndPaint, which releases the DCs; an early
    // return added in between would skip that.
    if (!panel::BeginPaint()) return;
    ClearDirect(0, 0, 54, 270, kGrey);
    for (int y = 17; y <= 269; y += kGroupRowHeight) Panel_Line(0, y, 54, y, 255, 255, 255);
    Panel_Line(17, 0, 17, 270, 255, 255, 255);
    Panel_Line(35, 0, 35, 270, 255, 255, 255);
    const int first = GroupPanelFirstRow, count = static_cast<int>(groups.size());
    // A negative first row skips the missing groups but keeps their space: with first = -2, group
    // 0 is drawn at y = 36.
    for (int i = std::max(first, 0); i < first + kGroupRows && i < count; ++i) {
        const GroupPanelRow& g = groups[static_cast<std::size_t>(i)];
        const int y = kGroupRowHeight * (i - first);
        // Two strokes make a tick in the first column; each group row shown gets one.
        Panel_Line(4, y + 9, 8, y + 15, 255, 255, 255);
        Panel_Line(12, y + 3, 7, y + 14, 255, 255, 255);
        auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f)); };
        Panel_FillRect(18, y, 35, y + 17, channel(g.colour[0]), channel(g.colour[1]), channel(g.colour[2]));
        if (!g.imageInUse || !Usable(g.image)) continue;
        const double w = g.image.width, h = g.image.height;
        // Nearest-pixel thumbnail, 17 rows by 18 columns, stopping short of the grid line at y +
        // 17. For an image 34 high, k = 16 reads row 32; k stays below 17, so the row stays inside
        // the image.
        for (int k = 0; k < 17; ++k) {
            const std::size_t row = static_cast<std::size_t>(g.image.width) * static_cast<std::size_t>(h / 17 * k);
            for (int l = 0; l < 18; ++l)
                PutPixel(36 + l, y + k, FromCopy(CopyPixel(g.image, static_cast<std::size_t>(w / 18 * l) + row)));
        }
    }
    panel::EndPaint(dialog, 0, 0, 54, 270);
}

// ---- texture panels

void DrawTexels(const PanelImage& image) {
    const double z = UvZoom, ox = UvOffsetX, oy = UvOffsetY;
    // Written as a negated test so that a NaN zoom leaves here as well, before the divisions
    // below.
    if (!(z > 0)) return;  // blocks of no size
    // Only texels whose block starts inside the panel are drawn.
    const int c0 = std::max(0, PixelOf(-ox / z)), c1 = std::min(image.width, PixelOf((kTextureSide - ox) / z) + 1);
    // The range is a rough cut and the tests in the loops are exact. With zoom 2 and offset -5, r0
    // is floor(2.5) = 2, whose block starts at -1 and is skipped. The + 1 is there because r1 is
    // exclusive.
    const int r0 = std::max(0, PixelOf(-oy / z)), r1 = std::min(image.height, PixelOf((kTextureSide - oy) / z) + 1);
    for (int r = r0; r < r1; ++r) {
        const double top = oy + r * z;
        if (top < 0 || top >= kTextureSide) continue;
        // Both edges are floored, so neighbouring blocks meet without a gap. Below zoom 1 some
        // blocks come out empty: at 0.5 with no offset, row 0 covers 0 to 0 and draws nothing,
        // while row 1 covers 0 to 1 and fills pixel 0.
        const int y0 = PixelOf(top), y1 = std::min(kTextureSide, PixelOf(top + z));
        for (int c = c0; c < c1; ++c) {
            const double left = ox + c * z;
            if (left < 0 || left >= kTextureSide) continue;
            const int x0 = PixelOf(left), x1 = std::min(kTextureSide, PixelOf(left + z));
            const plat::GdiColour colour =
                FromCopy(CopyPixel(image, static_cast<std::size_t>(r) * static_cast<std::size_t>(image.width) + c));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) PutPixel(x, y, colour);
        }
    }
}

// Indices come from model data, so one outside the list counts as not selected; SetFlag likewise
// ignores it.
bool Flag(const std::vector<std::int32_t>& flags, int i) {
    return i >= 0 && i < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(i)] != 0;
}
void SetFlag(std::vector<std::int32_t>& flags, int i, std::int32_t value) {
    if (i >= 0 && i < static_cast<int>(flags.size())) flags[static_cast<std::size_t>(i)] = value;
}

// The drag in panel pixels, with its edges in order whichever way the mouse went.
struct DragRect {
    double left, top, right, bottom;
};
DragRect CurrentDrag() {
    // The drag points are kept divided by the zoom and multiplied back here, without the UV
    // offset: a drag from x = 100 to 40 at zoom 2 gives left 80 and right 200.
    const double z = UvZoom;
    return {std::min(UvDrag.startX, UvDrag.endX) * z, std::min(UvDrag.startY, UvDrag.endY) * z,
            std::max(UvDrag.startX, UvDrag.endX) * z, std::max(UvDrag.startY, UvDrag.endY) * z};
}

// The current group's polygons whose corners are all selected, in UV space; the drag selects
// the UV points inside it.
void DrawUvPolygons(const TexturePanelData& data) {
    // Painting also edits the selection: the loop below writes UvSelectFlags, so a repaint during
    // a drag is what applies the drag.
    const bool dragging = UvDrag.mouseState == kUvDragging;
    const DragRect drag = CurrentDrag();
    // Pixels for one whole UV unit: with an image 256 wide at zoom 2, u = 0.5 lies 256 pixels
    // right of UvOffsetX.
    const double sx = static_cast<double>(data.image.width) * UvZoom, sy = static_cast<double>(data.image.height) * UvZoom;
    std::vector<std::pair<int, int>> points;
    for (const PanelUvPolygon& polygon : data.polygons) {
        if (polygon.corners.empty()) continue;
        bool all = true;
        for (const PanelUvCorner& corner : polygon.corners) all = all && Flag(VertexSelectFlags, corner.vertex);
        if (!all) continue;
        // Corners of an unselected face lose their UV selection before the drag is tested. A drag
        // can set them again in this pass, but the next paint clears them again. A UV point shared
        // with a selected face is cleared as well.
        if (!Flag(FaceSelectFlags, polygon.face))
            for (const PanelUvCorner& corner : polygon.corners) SetFlag(UvSelectFlags, corner.uv, 0);
        points.clear();
        for (const PanelUvCorner& corner : polygon.corners) {
            const double x = corner.u * sx + UvOffsetX, y = corner.v * sy + UvOffsetY;
            // The comparison is strict and uses the unrounded position, so a point exactly on the
            // drag's edge is not taken. If both add and remove are set, add wins.
            if (dragging && drag.left < x && x < drag.right && drag.top < y && y < drag.bottom) {
                if (UvDrag.add) SetFlag(UvSelectFlags, corner.uv, 1);
                else if (UvDrag.remove) SetFlag(UvSelectFlags, corner.uv, 0);
            }
            points.emplace_back(PixelOf(x), PixelOf(y));
        }
        // The modulo joins the last corner back to the first, closing the outline.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [x1, y1] = points[i];
            const auto [x2, y2] = points[(i + 1) % points.size()];
            Panel_Line(x1, y1, x2, y2, 255, 0, 0);
        }
        // A separate pass, so the markers lie over this polygon's own lines and show flags the
        // drag has just changed. points has one entry per corner in the same order, which lets i
        // index both.
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!Flag(UvSelectFlags, polygon.corners[i].uv)) continue;
            const auto [x, y] = points[i];
            PutPixel(x, y, kYellow);
            Panel_FrameRect(x - 1, y - 1, x + 1, y + 1, 255, 255, 0);
            Panel_FrameRect(x - 2, y - 2, x + 2, y + 2, 0, 0, 0);
        }
    }
}

// Null data still clears the panel. Pixels and outlines are decided separately, so a group's
// outlines can appear without an image; the texels go first so that they don't cover the lines.
void PaintTexturePanel(plat::Window dialog, const TexturePanelData* data) {
    if (!panel::BeginPaint()) return;
    ClearDirect(0, 0, kTextureSide, kTextureSide, plat::GdiRgb(0, 0, 72));
    if (data != nullptr && data->imageInUse && Usable(data->image)) DrawTexels(data->image);
    if (data != nullptr && data->groupUsesImage) DrawUvPolygons(*data);
    // A drag that neither adds nor removes changes no flags and gets no rectangle.
    if (UvDrag.mouseState == kUvDragging && (UvDrag.add || UvDrag.remove)) {
        const DragRect d = CurrentDrag();
        // Blue while adding, dark red while removing.
        const int r = UvDrag.add ? 0 : 128, b = UvDrag.add ? 255 : 0;
        Panel_FrameRect(PixelOf(d.left), PixelOf(d.top), PixelOf(d.right), PixelOf(d.bottom), r, 0, b);
    }
    panel::EndPaint(dialog, 0, 0, kTextureSide, kTextureSide);
}

// ---- the 3D model's textures

// The texture entry of a number, null for one out of range or not in use.
const Model3Texture* UsedEntry(const Model3& m, int number) {
    if (number < 1 || number >= static_cast<int>(m.textures.size())) return nullptr;  // 0 is "no texture"
    const Model3Texture& entry = m.textures[static_cast<std::size_t>(number)];
    return entry.used == 1 ? &entry : nullptr;
}

// The shared pixel copy of texture entry `number`, as the last copy of the model's textures
// left it; empty where there is none.
PanelImage CopyOf(const Model3Texture& entry, int number) {
    // The size comes from the model's entry and the pixels from the shared array, so the two may
    // disagree; the painters test Usable before drawing. `number` must already have passed
    // UsedEntry.
    return {entry.width, entry.height, ModelPixelArrays[static_cast<std::size_t>(number)]};
}

}  // namespace

// Null gives an empty list, so the panel is still cleared and its grid drawn.
void Panel_PaintGroups2D(const GroupPanelData* groups) {
    PaintGroupPanel(ShellDialog.group2D.window,
                    groups != nullptr ? std::span<const GroupPanelRow>(groups->groups) : std::span<const GroupPanelRow>());
}

void Panel_PaintGroups3D() {
    const Model3* m = CurrentModel3;
    const int sub = ZV.subMode;
    // Without a model the panel keeps what it last showed, unlike the texture panel below. The
    // range test also guards the dialog slot index at the end.
    if (m == nullptr || sub < 0 || sub >= kSubModeCount) return;
    const int count = std::clamp(m->groupCount, 0, static_cast<int>(m->groups.size()));
    // One row per group, shown or not, because PaintGroupPanel indexes the list by group number
    // from GroupPanelFirstRow.
    std::vector<GroupPanelRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Model3Group& g = m->groups[static_cast<std::size_t>(i)];
        GroupPanelRow& row = rows[static_cast<std::size_t>(i)];
        for (int c = 0; c < 3; ++c) row.colour[c] = g.colour[c];
        // Only the rows shown read their copy.
        const int shown = i - GroupPanelFirstRow;
        if (shown < 0 || shown >= kGroupRows) continue;
        const Model3Texture* entry = UsedEntry(*m, g.texture);
        if (entry == nullptr) continue;
        row.image = CopyOf(*entry, g.texture);
        row.imageInUse = !row.image.pixels.empty();
    }
    PaintGroupPanel(Shell.subModeDialogSlots[sub][1].window, rows);
}

void Panel_PaintTexture2D(const TexturePanelData* texture) { PaintTexturePanel(ShellDialog.texture2D.window, texture); }

void Panel_PaintTexture3D() {
    const Model3* m = CurrentModel3;
    if (m == nullptr) {
        PaintTexturePanel(ShellDialog.texture3D.window, nullptr);
        return;
    }
    TexturePanelData data;
    const int number = UvTextureNumber;
    if (const Model3Texture* entry = UsedEntry(*m, number)) {
        data.image = CopyOf(*entry, number);
        data.imageInUse = !data.image.pixels.empty();
    }
    const int group = CurrentGroupIndex;
    // Outlines are built only when the current group uses the texture on show; otherwise they
    // would be laid over an image they don't belong to.
    if (group >= 0 && group < std::min<int>(m->groupCount, static_cast<int>(m->groups.size())) &&
        m->groups[static_cast<std::size_t>(group)].texture == number) {
        data.groupUsesImage = true;
        const int faces = std::clamp(m->faceCount, 0, static_cast<int>(m->faces.size()));
        const int uvs = std::clamp(m->uvCount, 0, static_cast<int>(m->uvs.size()));
        for (int f = 0; f < faces; ++f) {
            const Model3Face& face = m->faces[static_cast<std::size_t>(f)];
            if (face.group != group) continue;
            PanelUvPolygon polygon;
            polygon.face = f;
            bool placed = true, selected = true;
            // The stored corner count is held to 4. A face with no corners passes both tests, and
            // DrawUvPolygons then skips the empty polygon.
            for (int k = 0; k < std::clamp<int>(face.cornerCount, 0, 4); ++k) {
                const Model3Corner& corner = face.corners[k];
                if (corner.uv < 0 || corner.uv >= uvs) placed = false;
                selected = selected && Flag(VertexSelectFlags, corner.position);
                // This has to come before the read below, which relies on corner.uv being inside
                // the clamped UV count.
                if (!placed || !selected) break;
                const Model3Uv uv = m->uvs[static_cast<std::size_t>(corner.uv)];
                polygon.corners.push_back({corner.position, corner.uv, uv.u, uv.v});
            }
            // Only polygons whose corners are all selected are drawn; skip the others here.
            if (placed && selected) data.polygons.push_back(std::move(polygon));
        }
    }
    PaintTexturePanel(ShellDialog.texture3D.window, &data);
}

void Panel_PaintObj2Image(const ImagePanelData* image) {
    const DialogWindowRecord& dialog = ShellDialog.obj2Image;
    if (!panel::BeginPaint()) return;
    const int w = std::clamp(dialog.width, 0, kPanelDibWidth), h = std::clamp(dialog.height, 0, kPanelDibHeight);
    ClearDirect(0, 0, w, h, kGrey);
    if (image != nullptr && Usable(image->image)) {
        // The zoom is the texture panels' and the sizes are stored ones: the writes are bounded
        // by the bitmap and the image, not by them.
        const PanelImage& im = image->image;
        // The image starts 25 pixels down, so that many fewer rows fit in the bitmap.
        const int rows = std::min(im.height, kPanelDibHeight - 25), columns = std::min(im.width, kPanelDibWidth);
        const double z = UvZoom;
        for (int r = 0; r < rows; ++r) {
            // Here the zoom limits how much of the image is drawn, not its scale: each texel stays
            // one pixel. At zoom 2 in a dialog 300 high, rows 0 to 149 are drawn.
            if (r * z >= dialog.height) continue;
            const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(im.width);
            for (int c = 0; c < columns; ++c)
                if (c * z < dialog.width) PutPixel(c, r + 25, FromCopy(im.pixels[base + static_cast<std::size_t>(c)]));
        }
    }
    if (image != nullptr) {
        // The pivot is an X reaching 6 pixels each way, moved down by the same 25 as the image:
        // pivot (10, 20) is centred on (10, 45). It is drawn even when the image has no usable
        // pixels.
        const int px = image->pivotX, py = image->pivotY;
        Panel_Line(px - 6, py + 19, px + 6, py + 31, 255, 255, 0);
        Panel_Line(px + 6, py + 19, px - 6, py + 31, 255, 255, 0);
    }
    // The result lands 116 pixels in from the dialog's left edge.
    panel::EndPaint(dialog.window, 116, 0, w, h);
}
