// The key strips: the 2D and 3D hierarchy strips, which share one body and differ by a few
// layout choices, and the movie and effect strips, which share their rows and ruler.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/shell/current.h"
#include "editor/shell/panels.h"
#include "editor/shell/panels_internal.h"
#include "editor/shell/rows.h"
#include "editor/shell/shell_state.h"

using panel::ClearDirect;
using panel::Format;

namespace {

// Frame numbers come from files: the position is worked out wide and kept far outside any
// strip rather than overflowing.
int FramePosition(std::int64_t frame, std::int64_t origin) {
    const std::int64_t div = KeyStripFrameDiv != 0 ? KeyStripFrameDiv : 1;  // a zero zoom would divide by zero
    return static_cast<int>(std::clamp<std::int64_t>(10 * frame / div + KeyStripScrollX + origin, -(1 << 28), 1 << 28));
}

// A ruler walks its labels left to right while the zoom is positive: once one stands at or past
// `right`, no later one can be seen.
bool RulerPassed(int x, int right) { return KeyStripFrameDiv >= 0 && x >= right; }

constexpr plat::GdiColour kWhite = plat::GdiRgb(255, 255, 255), kYellow = plat::GdiRgb(255, 255, 0);
constexpr int kKeyLeft = 188;

// ---- the 2D and 3D strips

struct StripRow {
    std::string text;
    plat::GdiColour colour = kWhite;
    int indent = 0;
    int textLeft = 1;      // past L + 16 x indent
    bool signBox = false;  // "□" drawn over the sign
    bool boxes = false;    // its key frames get boxes
    std::vector<int> keys;
};

// Where one strip departs from the 2D motion strip.
struct StripLayout {
    const DialogWindowRecord* dialog = nullptr;
    bool nameColumnOnly = false;     // only the names' column is cleared before the names
    bool keyAreaAfterNames = false;  // the key area is cleared after the names, cutting long ones
    bool rowLinesFromKeys = false;   // the row lines start at the key area, not at L
    plat::GdiColour dropColour = plat::GdiRgb(64, 64, 0);
    bool oneRow = false;  // one row: the separator spans it, a second header line under it
};

// What the strip shows of its record; without a record only the frame is drawn.
struct StripState {
    bool record = false;
    int frame = 0;
    int frameCount = -1;  // the end line, -1 for none
    int key = 0;
};

void PaintStrip(const StripLayout& layout, const std::vector<StripRow>& rows, const StripState& state) {
    if (!panel::BeginPaint()) return;
    // Stored sizes may come from the settings file: never past the bitmap.
    const int w = std::clamp(layout.dialog->width, 0, kPanelDibWidth);
    const int h = std::clamp(layout.dialog->height, 0, kPanelDibHeight);
    KeyStripKeyLeft = kKeyLeft;
    KeyStripRowHeight = 21;
    const int rh = KeyStripRowHeight;
    const int left = KeyStripRect.left, right = KeyStripRect.right, bottom = KeyStripRect.bottom;
    const int t = KeyStripScrollY + 28;
    // What is shown is bounded by the dialog's own width; the bitmap clips what lies past it.
    const int storedW = layout.dialog->width;
    auto visible = [storedW](int x) { return x >= kKeyLeft && x < storedW; };

    ClearDirect(0, 28, layout.nameColumnOnly ? std::min(w, kKeyLeft) : w, h, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = t + static_cast<int>(r) * rh;
        const int x = left + 16 * rows[r].indent + rows[r].textLeft;
        panel::SetTextColour(rows[r].colour);
        Panel_Text(x, y + 2, rows[r].text);
        if (rows[r].signBox) Panel_Text(x, y + 2, "□");
    }
    panel::SetTextColour(kWhite);
    if (layout.keyAreaAfterNames) ClearDirect(kKeyLeft, 28, w, h, 0);
    const int lineLeft = layout.rowLinesFromKeys ? kKeyLeft : left;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = t + static_cast<int>(r) * rh;
        Panel_Line(lineLeft, y + rh, right, y + rh, 128, 128, 128);
        if (!rows[r].boxes) continue;
        for (int frame : rows[r].keys) {
            const int x = KeyStrip_FrameX(frame);
            if (visible(x)) Panel_FrameRect(x + 1, y + 2, x + 7, y + rh - 2, 0, 160, 255);
        }
    }
    if (state.record && PlaybackOn == 0) {
        const int x = KeyStrip_FrameX(state.frame), y = t + TimelineCurrentRow * rh;
        if (visible(x)) Panel_FrameRect(x, y + 1, x + 8, y + rh - 1, 255, 255, 0);
    }
    Panel_Line(kKeyLeft, t + 1, kKeyLeft, layout.oneRow ? t + rh : bottom, 255, 255, 255);
    if (TimelineDropRow >= 0) {
        const int y = t + (TimelineDropRow + 1) * rh;
        Panel_Line(left, y, right, y, (layout.dropColour >> 16) & 255, (layout.dropColour >> 8) & 255,
                   layout.dropColour & 255);
    }
    {
        const int y = t + (TimelineCurrentRow + 1) * rh;
        Panel_Line(left, y, right, y, 200, 200, 0);
    }
    if (state.record) {
        if (state.frameCount >= 0) {
            const int x = KeyStrip_FrameX(state.frameCount);
            if (visible(x)) Panel_Line(x, t + 1, x, bottom, 0, 255, 0);
        }
        if (PlaybackOn == 1) {
            const int x = KeyStrip_FrameX(state.frame);
            if (visible(x)) Panel_Line(x, t + 1, x, bottom, 0, 255, 255);
        }
    }
    ClearDirect(0, 0, w, 28, 0);
    Panel_Line(left, 28, right, 28, 255, 255, 255);
    if (layout.oneRow) Panel_Line(left, 28 + rh, right, 28 + rh, 255, 255, 255);
    if (storedW >= 60) {
        // The bound compares the label with the width in pixels; only labels inside are drawn.
        for (std::int64_t n = 60; n <= storedW; n += 60) {
            const int x = FramePosition(n, KeyStripRulerLeft + kKeyLeft);
            if (RulerPassed(x, kPanelDibWidth + 2)) break;  // a label at x - 2 past the bitmap
            if (!visible(x)) continue;
            Panel_Text(x - 2, 6, Format("%d", static_cast<int>(n)));
            Panel_Line(x + 1, 24, x + 1, 28, 255, 255, 255);
        }
    }
    Panel_Text(left + 72, 6, Format("Frame %d", state.frame));
    Panel_Text(left + 5, 6, Format("Key %d", state.key));
    panel::EndPaint(layout.dialog->window, 0, 0, w, h);
}

// The rows of TimelineRows for a record of `elements` bones or parts: the sign, the element
// number and the name in `format`, key boxes for elements above the root.
template <typename IsOpen>
std::vector<StripRow> HierarchyRows(int elements, IsOpen isOpen, const char* format) {
    std::vector<StripRow> rows;
    const int count = std::clamp<int>(TimelineRowCount, 0, kTimelineMaxRows);
    for (int r = 0; r < count; ++r) {
        const TimelineRow& row = TimelineRows[static_cast<std::size_t>(r)];
        const bool children = elements >= 2 && row.firstChild > 0;
        StripRow s;
        s.text = Format(format, !children ? "　" : (isOpen(row.element) ? "－" : "＋"), row.element, row.name.c_str());
        s.indent = row.depth;
        s.signBox = true;
        s.boxes = row.element >= 1;
        const int keys = std::clamp(row.keyCount, 0, kTimelineMaxKeys);
        s.keys.assign(row.keyFrames.begin(), row.keyFrames.begin() + keys);
        rows.push_back(std::move(s));
    }
    return rows;
}

std::vector<StripRow> RecordRows(const KeyStripRecord* record, const char* format) {
    if (record == nullptr) return {};
    const std::vector<std::int32_t>& open = record->openFlags;
    return HierarchyRows(
        static_cast<int>(open.size()),
        [&open](int e) { return e >= 0 && e < static_cast<int>(open.size()) && open[static_cast<std::size_t>(e)] == 1; },
        format);
}

StripState RecordState(const KeyStripRecord* record) {
    if (record == nullptr) return {};
    return {true, record->currentFrame, record->motionFrameCount, record->currentKey};
}

// The current 3D model's frame, its motion's end and its current bone's key.
StripState Model3State() {
    const Model3* m = CurrentModel3;
    if (m == nullptr) return {};
    return {true, m->currentFrame, CurrentModel3Motion != nullptr ? CurrentModel3Motion->frameCount : -1,
            CurrentModel3Bone != nullptr ? CurrentModel3Bone->currentKey : 0};
}

StripLayout Layout3D(bool groupRows) {
    StripLayout layout;
    layout.dialog = &ShellDialog.motionKey3D;
    layout.nameColumnOnly = groupRows;
    layout.keyAreaAfterNames = true;
    layout.rowLinesFromKeys = true;
    layout.dropColour = plat::GdiRgb(108, 108, 0);
    return layout;
}

// ---- the movie and effect strips

constexpr int kTrackRow = 25;

bool TrackVisible(int x) { return x >= KeyStripRulerLeft && x < kPanelDibWidth; }

void TrackKeyBoxes(const std::vector<std::int32_t>& frames, int y) {
    for (int frame : frames) {
        const int x = KeyStrip_TrackFrameX(frame);
        if (TrackVisible(x)) Panel_FrameRect(x + 3, y + 2, x + 9, y + 23, 0, 128, 255);
    }
}

void TrackCurrentCell(int frame, int y) {
    const int x = KeyStrip_TrackFrameX(frame);
    if (TrackVisible(x)) Panel_FrameRect(x + 2, y + 1, x + 10, y + 24, 255, 255, 0);
}

// A vertical line at frame `frame` (moved by `dx`) from under the header down.
void TrackFrameLine(int frame, int dx, int h, int r, int g, int b) {
    const int x = KeyStrip_TrackFrameX(frame);
    if (TrackVisible(x)) Panel_Line(x + dx, KeyStripHeaderBottom + 1, x + dx, h, r, g, b);
}

// Labels every 60 frames up to the end, above the header bottom.
void TrackRuler(int frames) {
    const int hb = KeyStripHeaderBottom;
    // The end may come from a file: counted wide, and left once the labels pass the bitmap.
    for (std::int64_t n = 60; n <= frames; n += 60) {
        const int x = KeyStrip_TrackFrameX(static_cast<int>(n));
        if (RulerPassed(x, kPanelDibWidth)) break;
        if (!TrackVisible(x)) continue;
        Panel_Text(x, hb - 21, Format("%d", static_cast<int>(n)));
        Panel_Line(x + 3, hb - 3, x + 3, hb, 255, 255, 255);
    }
}

}  // namespace

int KeyStrip_FrameX(int frame) { return FramePosition(frame, 189); }

int KeyStrip_TrackFrameX(int frame) { return FramePosition(frame, KeyStripRulerLeft); }

void Panel_PaintMotion2DKeys(const KeyStripRecord* model2) {
    StripLayout layout;
    layout.dialog = &ShellDialog.motionKey2D;
    PaintStrip(layout, RecordRows(model2, "%s %d:%s"), RecordState(model2));
}

void Panel_PaintObj2Keys(const KeyStripRecord* object2) {
    StripLayout layout;
    layout.dialog = &ShellDialog.obj2Key;
    PaintStrip(layout, RecordRows(object2, "%s %d : %s"), RecordState(object2));
}

void Panel_PaintObject3Keys(const KeyStripRecord* object3) {
    // One list of keys serves every part of a 3D object, so the strip shows row 0 alone.
    TimelineCurrentRow = 0;
    TimelineDropRow = 0;
    StripLayout layout;
    layout.dialog = &ShellDialog.objKey;
    layout.oneRow = true;
    std::vector<StripRow> rows;
    if (object3 != nullptr && TimelineRowCount >= 1) {
        const TimelineRow& row = TimelineRows[0];
        StripRow s;
        s.text = row.name;
        s.indent = row.depth;
        s.textLeft = 5;
        s.boxes = true;
        const int keys = std::clamp(row.keyCount, 0, kTimelineMaxKeys);
        s.keys.assign(row.keyFrames.begin(), row.keyFrames.begin() + keys);
        rows.push_back(std::move(s));
    }
    PaintStrip(layout, rows, RecordState(object3));
}

void Panel_PaintMotion3DKeys() {
    std::vector<StripRow> rows;
    if (const Model3* m = CurrentModel3) {
        rows = HierarchyRows(
            m->boneCount,
            [m](int e) { return e >= 0 && e < kModel3MaxBones && m->bones[static_cast<std::size_t>(e)].rowOpen == 1; },
            "%s %d:%s");
    }
    PaintStrip(Layout3D(false), rows, Model3State());
}

void Panel_PaintMotion3DGroupKeys() {
    const Model3* m = CurrentModel3;
    if (m == nullptr) return;
    std::vector<StripRow> rows;
    const int groups = std::clamp(m->groupCount, 0, std::min<int>(static_cast<int>(m->groups.size()), kTimelineMaxRows));
    const Model3Motion* motion = CurrentModel3Motion;
    for (int g = 0; g < groups; ++g) {
        StripRow s;
        s.text = Format("%2d:%s", g, m->groups[static_cast<std::size_t>(g)].name.c_str());
        if (g == CurrentBoneIndex) s.colour = kYellow;
        s.boxes = true;
        if (motion != nullptr && g < static_cast<int>(motion->groupTracks.size())) {
            const Model3GroupTrack& track = motion->groupTracks[static_cast<std::size_t>(g)];
            const int keys = std::clamp(track.keyCount, 0, kModel3GroupKeys);
            for (int k = 0; k < keys; ++k) s.keys.push_back(track.keys[k].frame);
        }
        rows.push_back(std::move(s));
    }
    PaintStrip(Layout3D(true), rows, Model3State());
}

void Panel_PaintMovieKeys(const MovieStripData* movie) {
    const DialogWindowRecord& dialog = ShellDialog.movieKey;
    if (!panel::BeginPaint()) return;
    const int w = std::clamp(dialog.width, 0, kPanelDibWidth), h = std::clamp(dialog.height, 0, kPanelDibHeight);
    const int hb = KeyStripHeaderBottom, kl = KeyStripRulerLeft;
    ClearDirect(0, 0, w, h, 0);
    Panel_Line(0, hb, w, hb, 255, 255, 255);
    Panel_Line(kl, hb, kl, h, 255, 255, 255);
    // The movie holds at most 256 tracks.
    const int tracks = movie != nullptr ? std::min<int>(static_cast<int>(movie->tracks.size()), 256) : 0;
    for (int i = 0; i < tracks; ++i) {
        const MovieStripTrack& track = movie->tracks[static_cast<std::size_t>(i)];
        const int y = KeyStripScrollY + 88 + kTrackRow * i;
        panel::SetTextColour(i == CurrentDocument ? kYellow : kWhite);
        Panel_Text(8, y + 3,
                   Format("%2d : %s ( %s )", i, track.name.c_str(), std::string(MovieTrack_KindName(track.kind)).c_str()));
        panel::SetTextColour(kWhite);
        Panel_Line(0, y, w, y, 255, 255, 255);
        TrackKeyBoxes(track.keyFrames, y);
    }
    if (movie != nullptr) {
        if (movie->playState == 0 && CurrentDocument >= 0 && CurrentDocument < tracks)
            TrackCurrentCell(movie->currentFrame, KeyStripScrollY + 88 + kTrackRow * CurrentDocument);
        TrackFrameLine(movie->totalFrames, 3, h, 0, 255, 0);
        TrackFrameLine(movie->currentFrame, 1, h, 0, 255, 255);
    }
    ClearDirect(0, 0, w, 88, 0);
    Panel_Line(0, 88, w, 88, 255, 255, 255);
    TrackRuler(movie != nullptr ? movie->totalFrames : 0);
    // The labels of the controls the dialog places over its header.
    Panel_Text(12, 5, Format("%5d", movie != nullptr ? movie->currentFrame : 0));
    Panel_Text(402, 5, "～");
    Panel_Text(568, 5, "繰り返し");
    Panel_Text(663, 5, "次のZVVへ(編集用)");
    Panel_Text(568, 29, "表示");
    panel::EndPaint(dialog.window, 0, 0, w, h);
}

void Panel_PaintEffectKeys(const EffectStripData* effect) {
    const DialogWindowRecord& dialog = ShellDialog.effectKey;
    if (!panel::BeginPaint()) return;
    const int w = std::clamp(dialog.width, 0, kPanelDibWidth), h = std::clamp(dialog.height, 0, kPanelDibHeight);
    const int hb = KeyStripHeaderBottom, kl = KeyStripRulerLeft;
    // Rows below the bitmap cannot be seen.
    int parts = effect != nullptr ? static_cast<int>(effect->partKeyFrames.size()) : 0;
    parts = std::min(parts, std::max(0, (kPanelDibHeight - hb) / kTrackRow + 1));
    ClearDirect(0, 0, std::min(kl, w), h, 0);
    for (int i = 0; i < parts; ++i) {
        panel::SetTextColour(i == CurrentDocument ? kYellow : kWhite);
        Panel_Text(8, hb + 4 + kTrackRow * i, Format("%d : オブジェクト", i));
    }
    panel::SetTextColour(kWhite);
    ClearDirect(kl, 0, w, h, 0);
    Panel_Line(0, hb, w, hb, 255, 255, 255);
    for (int i = 0; i < parts; ++i) {
        const int y = hb + kTrackRow * i;
        Panel_Line(0, y + kTrackRow, w, y + kTrackRow, 255, 255, 255);
        TrackKeyBoxes(effect->partKeyFrames[static_cast<std::size_t>(i)], y);
    }
    if (effect != nullptr) {
        if (effect->hasObject && CurrentDocument >= 0 && CurrentDocument < parts)
            TrackCurrentCell(effect->currentFrame, hb + kTrackRow * CurrentDocument);
        TrackFrameLine(effect->frameCount, 3, h, 0, 255, 0);
    }
    TrackRuler(effect != nullptr ? effect->frameCount : 0);
    Panel_Text(12, 6, Format("%5d", effect != nullptr && effect->hasObject ? effect->currentFrame : 0));
    Panel_Text(402, 6, "～");
    Panel_Text(568, 6, "繰り返し");
    panel::EndPaint(dialog.window, 0, 0, w, h);
}
