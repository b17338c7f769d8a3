// The hierarchy of what the model editors edit, as rows of the key strips, as parent links, as
// the bone tree and lists of BONE_LIST_DLG, and the motion list boxes.
//
// Does: rebuild first-child / next-sibling links from parent numbers (children in increasing
// number; a parent outside the elements, or an element its own parent, counts as the root); lay
// the rows out depth first, a parent before its children, closed elements' children left out,
// at most 256 rows; copy each row's key frames (at most 256); fill the bone tree in pre-order so
// every parent has its item before its children; fill the motion list; read a list box's
// selection only inside its count.
// Does not: own the records (the model table and the editors do) or the dialogs (the editors
// make them and set the control handles below). The 2D bone model, 2D object and 3D object come
// with their editors; the routines here work on any hierarchy through HierarchyElement.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/win.h"

inline constexpr int kTimelineMaxRows = 256;
inline constexpr int kTimelineMaxKeys = 256;

struct TimelineRow {
    std::string name;
    std::int32_t element = 0;
    std::int32_t parent = 0;
    std::int32_t firstChild = 0;   // 0 none
    std::int32_t nextSibling = 0;  // 0 none
    std::int32_t depth = 0;
    std::int32_t keyCount = 0;
    std::array<std::int32_t, kTimelineMaxKeys> keyFrames{};
};
extern std::array<TimelineRow, kTimelineMaxRows> TimelineRows;
extern std::int32_t TimelineRowCount;
extern std::int32_t TimelineCurrentRow, TimelineDropRow;

// One element of a hierarchy as the row and link routines see it; element 0 is the root.
struct HierarchyElement {
    std::int32_t parent = 0;
    std::int32_t firstChild = 0, nextSibling = 0;
    std::int32_t open = 0;    // its children get rows
    std::int32_t listed = 0;  // it has a row in the current table
    std::string name;
};
// The parent rows and the link and tree walks use: out of range, or itself, means the root.
int Hierarchy_Parent(std::span<const HierarchyElement> elements, int i);
void Hierarchy_RebuildLinks(std::span<HierarchyElement> elements);
// Links, then the root opened, the listed flags and the rows recomputed.
void Hierarchy_BuildRows(std::span<HierarchyElement> elements);
// The elements in the order the bone tree inserts them: the root and its children at the top
// level, then depth first; elements no walk reaches (parent cycles) last.
std::vector<int> Hierarchy_TreeOrder(std::span<const HierarchyElement> elements);

// The current 3D model's bones (nothing without a model). The listed flags of its bones are kept
// in Model3BoneListed.
extern std::int32_t Model3BoneListed[128];
void EditorCommon_RebuildModel3BoneLinks();
void EditorCommon_RebuildModel3BoneRows();
// Every frame: the key frames of the rows from the current record (sub-mode 18: the bone tracks
// of the current 3D model's current motion).
void Timeline_LoadKeys3D();

// The controls of the editors' dialogs the fillers write to (null until the editors make them).
extern plat::Window BoneListTree;     // BONE_LIST_DLG's tree view
extern plat::Window BoneListBox;      // BONE_LIST_DLG's list box
extern plat::Window MotionListBox;    // shared by the 2D and 3D motion list dialogs
// The tree item of each bone, as last filled.
extern plat::TreeItem BoneTreeItems[128];
void EditorCommon_FillModel3BoneTree();
void EditorCommon_FillModel3MotionList();
// A row of a list box counts as selected only inside the list and with a positive answer.
bool List_IsRowSelected(plat::Window list, int row);

void Rows_Reset();
