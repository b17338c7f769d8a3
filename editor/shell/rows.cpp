/*
 * Turns parent numbers into child and sibling links, and those into the flat row table, the bone
 * tree and the motion list. The model routines copy the bones into HierarchyElement records, run a
 * generic hierarchy routine on the copy and store the results back. A row keeps its element
 * number, which Timeline_LoadKeys3D later uses to find the bone, so the rows have to be built
 * before keys are loaded. The row table is shared, so it describes only the hierarchy built last.
 */
#include "editor/shell/rows.h"

#include <cstdio>

#include "editor/shell/current.h"
#include "editor/shell/shell_state.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/pending.h"

std::array<TimelineRow, kTimelineMaxRows> TimelineRows;
std::int32_t TimelineRowCount = 0;
std::int32_t TimelineCurrentRow = 0, TimelineDropRow = -1;
std::int32_t Model3BoneListed[128] = {};
plat::Window BoneListTree{}, BoneListBox{}, MotionListBox{};
plat::TreeItem BoneTreeItems[128] = {};

// The index i must lie inside elements, as only the parent number is checked. With 3 elements, a
// parent of -1 or 5 gives 0, and so does element 2 naming itself.
int Hierarchy_Parent(std::span<const HierarchyElement> elements, int i) {
    const int p = elements[static_cast<std::size_t>(i)].parent;
    return p < 0 || p >= static_cast<int>(elements.size()) || p == i ? 0 : p;
}

// Element 0 is never linked as a child, which lets 0 mean "none" in both link fields. Old links
// must be cleared first, or the search for the last sibling would follow them. With elements 1 and
// 2 under the root and 3 under 1, the root gets first child 1, element 1 gets next sibling 2 and
// first child 3.
void Hierarchy_RebuildLinks(std::span<HierarchyElement> elements) {
    for (HierarchyElement& e : elements) e.firstChild = e.nextSibling = 0;
    const int count = static_cast<int>(elements.size());
    for (int i = 1; i < count; ++i) {
        HierarchyElement& p = elements[static_cast<std::size_t>(Hierarchy_Parent(elements, i))];
        if (p.firstChild == 0) {
            p.firstChild = i;
            continue;
        }
        // Appending at the end of the chain keeps siblings in increasing number.
        int last = p.firstChild;
        while (elements[static_cast<std::size_t>(last)].nextSibling != 0) last = elements[static_cast<std::size_t>(last)].nextSibling;
        elements[static_cast<std::size_t>(last)].nextSibling = i;
    }
}

namespace {

// One sibling chain from a, at depth.
void AppendOrder(std::span<HierarchyElement> elements, int a, int depth) {
    // The limit is tested before each element and at each depth, so a full table ends the outer
    // chains as well.
    while (TimelineRowCount < kTimelineMaxRows) {
        HierarchyElement& e = elements[static_cast<std::size_t>(a)];
        const int p = Hierarchy_Parent(elements, a);
        const HierarchyElement& parent = elements[static_cast<std::size_t>(p)];
        // Children of a closed element are still visited, but they fail this test, get no row and
        // are not descended into. The parent's listed flag is already current, because a parent is
        // handled before its children.
        if (a == 0 || (parent.open != 0 && parent.listed != 0)) {
            e.listed = 1;
            TimelineRow& row = TimelineRows[static_cast<std::size_t>(TimelineRowCount++)];
            row.name = e.name;
            row.element = a;
            row.parent = p;
            row.firstChild = e.firstChild;
            row.nextSibling = e.nextSibling;
            row.depth = depth;
            if (e.firstChild > 0) AppendOrder(elements, e.firstChild, depth + 1);
        }
        if (e.nextSibling == 0) return;
        a = e.nextSibling;
    }
}

}  // namespace

// The links come first because the row walk follows them. The root is forced open, since otherwise
// its children would get no rows, and stale listed flags are cleared before the walk tests them.
// Elements in a parent cycle are not reachable from the root and get no row.
void Hierarchy_BuildRows(std::span<HierarchyElement> elements) {
    Hierarchy_RebuildLinks(elements);
    TimelineRowCount = 0;
    for (TimelineRow& r : TimelineRows) r.depth = 0;
    if (elements.empty()) return;
    elements[0].open = 1;
    for (HierarchyElement& e : elements) e.listed = 0;
    AppendOrder(elements, 0, 0);
    Render_MarkTargetDirty(0);
}

// Works from the parent numbers alone, so the links need not be up to date.
std::vector<int> Hierarchy_TreeOrder(std::span<const HierarchyElement> elements) {
    const int count = static_cast<int>(elements.size());
    std::vector<std::vector<int>> children(static_cast<std::size_t>(count));
    for (int i = 1; i < count; ++i) children[static_cast<std::size_t>(Hierarchy_Parent(elements, i))].push_back(i);
    std::vector<int> order;
    std::vector<char> placed(static_cast<std::size_t>(count), 0);
    // Depth first with an explicit stack, so a deep chain cannot exhaust the real one.
    std::vector<int> stack;
    auto walk = [&](int from) {
        stack.push_back(from);
        while (!stack.empty()) {
            const int b = stack.back();
            stack.pop_back();
            // An element met a second time is dropped, which ends the walk inside a parent cycle.
            if (placed[static_cast<std::size_t>(b)]) continue;
            placed[static_cast<std::size_t>(b)] = 1;
            order.push_back(b);
            const auto& c = children[static_cast<std::size_t>(b)];
            // Pushed in reverse so that the lowest number is popped first: children 2 and 5 go on
            // as 5, 2, and 2 with its whole subtree comes out before 5.
            for (auto it = c.rbegin(); it != c.rend(); ++it) stack.push_back(*it);
        }
    };
    if (count == 0) return order;
    // The root's children stand beside it at the top level, each followed by its subtree.
    placed[0] = 1;
    order.push_back(0);
    for (int c : children[0]) walk(c);
    // Picks up parent cycles: if 3 and 4 name each other, the walk from 3 gives 3, 4 and then
    // skips 3.
    for (int i = 1; i < count; ++i)
        if (!placed[static_cast<std::size_t>(i)]) walk(i);
    return order;
}

namespace {

// Clamped to 0..kModel3MaxBones, because the result sizes a vector and bounds the index into the
// bones.
int BoneCountOf(const Model3& m) { return m.boneCount < 0 ? 0 : (m.boneCount > kModel3MaxBones ? kModel3MaxBones : m.boneCount); }

std::vector<HierarchyElement> Model3Elements(const Model3& m) {
    std::vector<HierarchyElement> e(static_cast<std::size_t>(BoneCountOf(m)));
    for (std::size_t i = 0; i < e.size(); ++i) {
        const Model3Bone& b = m.bones[i];
        e[i].parent = b.parent;
        e[i].firstChild = b.firstChild;
        e[i].nextSibling = b.nextSibling;
        e[i].open = b.rowOpen;
        e[i].listed = Model3BoneListed[i];
        e[i].name = b.name;
    }
    return e;
}

// Parents and names are not written back, as the hierarchy routines leave them unchanged. The
// elements must come from the same model, since they are matched by index.
void StoreModel3Elements(Model3& m, const std::vector<HierarchyElement>& e) {
    for (std::size_t i = 0; i < e.size(); ++i) {
        m.bones[i].firstChild = e[i].firstChild;
        m.bones[i].nextSibling = e[i].nextSibling;
        m.bones[i].rowOpen = e[i].open;
        Model3BoneListed[i] = e[i].listed;
    }
}

// Bone 0 shows a fixed label in place of its stored name. Bone 7 named "arm" gives " 7  arm".
std::string BoneItemText(const Model3& m, int i) {
    if (i == 0) return " 0  親ボーン";
    char number[16];
    std::snprintf(number, sizeof number, "%2d  ", i);
    return number + m.bones[static_cast<std::size_t>(i)].name;
}

}  // namespace

void EditorCommon_RebuildModel3BoneLinks() {
    EditorCommon_RefreshCurrentPointers();
    if (CurrentModel3 == nullptr) return;
    auto e = Model3Elements(*CurrentModel3);
    Hierarchy_RebuildLinks(e);
    StoreModel3Elements(*CurrentModel3, e);
}

void EditorCommon_RebuildModel3BoneRows() {
    EditorCommon_RefreshCurrentPointers();
    if (CurrentModel3 == nullptr) return;
    auto e = Model3Elements(*CurrentModel3);
    Hierarchy_BuildRows(e);
    StoreModel3Elements(*CurrentModel3, e);
}

void Timeline_LoadKeys3D() {
    if (ZV.subMode != submode::Motion3D || CurrentModel3 == nullptr) return;
    const Model3& m = *CurrentModel3;
    const int motion = m.currentMotion;
    for (int r = 0; r < TimelineRowCount && r < kTimelineMaxRows; ++r) {
        TimelineRow& row = TimelineRows[static_cast<std::size_t>(r)];
        // Cleared before the checks below, so a row whose element or track is missing does not
        // keep the keys of an earlier pass.
        row.keyCount = 0;
        if (row.element < 0 || row.element >= BoneCountOf(m)) continue;
        const Model3Bone& b = m.bones[static_cast<std::size_t>(row.element)];
        // A bone without a track for the motion shows no keys.
        if (motion < 0 || motion >= static_cast<int>(b.tracks.size())) continue;
        const Model3BoneTrack& t = b.tracks[static_cast<std::size_t>(motion)];
        // Keys beyond the row's fixed array are left out: a track of 300 keys shows its first 256.
        const int n = t.size() < kTimelineMaxKeys ? static_cast<int>(t.size()) : kTimelineMaxKeys;
        for (int j = 0; j < n; ++j) row.keyFrames[static_cast<std::size_t>(j)] = t[static_cast<std::size_t>(j)].frame;
        row.keyCount = n;
    }
}

void EditorCommon_FillModel3BoneTree() {
    EditorCommon_RefreshCurrentPointers();
    if (CurrentModel3 == nullptr || !plat::IsWindow(BoneListTree)) return;
    const Model3& m = *CurrentModel3;
    // Deleting and selecting items can make the tree report a selection change, so the index is
    // put back after the deletion and again at the end.
    const int saved = CurrentBoneIndex;
    plat::SendMessage(BoneListTree, plat::tvm::DeleteItem, 0, static_cast<plat::LParam>(plat::tvi::Root));
    CurrentBoneIndex = saved;
    // Handles of the previous fill are gone with their items.
    for (plat::TreeItem& h : BoneTreeItems) h = plat::tvi::None;
    const auto e = Model3Elements(m);
    for (int i : Hierarchy_TreeOrder(e)) {
        const int p = Hierarchy_Parent(e, i);
        plat::TreeInsert insert;
        // Tree order inserts a parent before its children, so its handle is normally known here.
        // Children of bone 0 go to the top level, beside bone 0's own item.
        insert.parent = p == 0 ? plat::tvi::Root : BoneTreeItems[p];
        insert.after = plat::tvi::Last;
        insert.text = BoneItemText(m, i);
        BoneTreeItems[i] = static_cast<plat::TreeItem>(
            plat::SendMessage(BoneListTree, plat::tvm::InsertItem, 0, reinterpret_cast<plat::LParam>(&insert)));
        // Done after the insert, because a tree item can only be expanded once it has a child.
        if (p != 0)
            plat::SendMessage(BoneListTree, plat::tvm::Expand, static_cast<plat::WParam>(plat::TreeExpand::Expand),
                              static_cast<plat::LParam>(BoneTreeItems[p]));
    }
    if (saved >= 0 && saved < static_cast<int>(e.size()) && BoneTreeItems[saved] != plat::tvi::None) {
        plat::SendMessage(BoneListTree, plat::tvm::EnsureVisible, 0, static_cast<plat::LParam>(BoneTreeItems[saved]));
        plat::SendMessage(BoneListTree, plat::tvm::SelectItem, plat::tvgn::Caret,
                          static_cast<plat::LParam>(BoneTreeItems[saved]));
    }
    CurrentBoneIndex = saved;
}

void EditorCommon_FillModel3MotionList() {
    if (!plat::IsWindow(MotionListBox)) return;
    // Emptied before the model check, so the list is left blank when there is no model.
    plat::SendMessage(MotionListBox, plat::lbm::ResetContent, 0, 0);
    EditorCommon_RefreshCurrentPointers();
    if (CurrentModel3 == nullptr) return;
    const Model3& m = *CurrentModel3;
    for (std::size_t i = 0; i < m.motions.size(); ++i) {
        char head[48];
        // Motion 0 named "walk" with 30 frames reads " 0 : 30 Frame  walk".
        std::snprintf(head, sizeof head, "%2d : %2d Frame  ", static_cast<int>(i), m.motions[i].frameCount);
        const std::string text = head + m.motions[i].name;
        plat::SendMessage(MotionListBox, plat::lbm::AddString, 0, reinterpret_cast<plat::LParam>(text.c_str()));
    }
    // The motion number serves as the row number, which relies on the rows staying in the order
    // they were added.
    plat::SendMessage(MotionListBox, plat::lbm::SetCurSel, static_cast<plat::WParam>(m.currentMotion), 0);
}

bool List_IsRowSelected(plat::Window list, int row) {
    if (row < 0) return false;
    const plat::LResult count = plat::SendMessage(list, plat::lbm::GetCount, 0, 0);
    // A list box that answers the count with an error gives -1, so this test rejects each row then
    // too.
    if (row >= count) return false;
    return plat::SendMessage(list, plat::lbm::GetSel, static_cast<plat::WParam>(row), 0) > 0;
}

// Only forgets the window and item handles; no control is destroyed or emptied here. A drop row of
// -1 means none.
void Rows_Reset() {
    for (TimelineRow& r : TimelineRows) r = TimelineRow{};
    TimelineRowCount = 0;
    TimelineCurrentRow = 0;
    TimelineDropRow = -1;
    for (auto& l : Model3BoneListed) l = 0;
    for (auto& h : BoneTreeItems) h = plat::tvi::None;
    BoneListTree = BoneListBox = MotionListBox = plat::Window{};
}
