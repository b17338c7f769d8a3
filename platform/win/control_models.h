// The state of each control as plain data with its rules: what a list box selects, where a sorted
// insert lands, how a tree links its items, how an edit reads as a number, how ranges clamp.
// Does: the rules, independent of windows, so they are tested directly and the control classes
// (controls.h) only translate messages into these calls. Does not: draw, send notifications, or
// know about windows; the control classes decide which changes are reported to the parent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The error value of list box and combo box queries (an index out of range, a refused call).
constexpr int kListError = -1;

// ---------------------------------------------------------------------------------------------
// Button: push, default push, check box, radio button, group box. Only check boxes and radio
// buttons have a state; the auto kinds change it themselves when clicked.
enum class ButtonKind : std::uint8_t { Push, DefPush, CheckBox, AutoCheckBox, Radio, AutoRadio, GroupBox };

struct ButtonModel {
    ButtonKind kind = ButtonKind::Push;
    int check = 0;  // 0 unchecked, 1 checked

    bool HasCheck() const;
    bool IsRadio() const { return kind == ButtonKind::Radio || kind == ButtonKind::AutoRadio; }
    // A click on an auto check box toggles it, on an auto radio button checks it (the dialog then
    // unchecks the other radio buttons of its group). True when the state changed.
    bool Click();
    // Sets the state of a check box or radio button; other kinds keep 0. False when refused.
    bool SetCheck(int state);
};

// ---------------------------------------------------------------------------------------------
// Edit: the text and the number-only rule. Number-only edits refuse typed characters that are not
// decimal digits; text set by the program is taken as it is.
struct EditModel {
    bool numberOnly = false;
    bool multiLine = false;
    std::string text;  // UTF-8; single-line edits drop line breaks when text is typed or pasted

    // The user types one character (a code point). False when the edit refuses it.
    bool TypeChar(char32_t c);
    // The user replaces the text (paste, select-all then type). Refused whole for a number-only
    // edit when it holds anything but digits. True when taken.
    bool TypeText(std::string_view utf8);
};

// The item-as-integer rule of dialog edits: spaces before and after are ignored; the rest must be
// decimal digits, with one leading '-' allowed when signed; the value must fit in 32 bits (signed
// or unsigned). On failure `ok` is false and the value 0.
struct EditInteger {
    std::int64_t value = 0;  // holds any int32 or uint32
    bool ok = false;
};
EditInteger ParseEditInteger(std::string_view text, bool isSigned);
// The text an item shows for a number: "%d" signed, "%u" unsigned (the bits of value).
std::string FormatEditInteger(std::int64_t value, bool isSigned);

// ---------------------------------------------------------------------------------------------
// List box: items with data, the selection in one of three modes, caret, top index, item height.
enum class ListSelectMode : std::uint8_t {
    Single,    // one item or none; the caret follows the selection
    Multiple,  // every click toggles one item
    Extended,  // a click selects one item alone; shift extends from the anchor, ctrl toggles
};

struct ListItem {
    std::string text;
    std::intptr_t data = 0;
    bool selected = false;
};

struct ListBoxModel {
    ListSelectMode mode = ListSelectMode::Single;
    bool sorted = false;
    int itemHeight = 16;  // pixels
    int visibleRows = 1;  // set by the control from its height; used to keep the caret in view
    std::vector<ListItem> items;
    int selection = -1;  // single mode: the selected item, -1 none
    int caret = 0;       // the focus item (0 while the list is empty)
    int anchor = 0;      // extended mode: where a shift-click range starts
    int top = 0;      // first visible item

    int Count() const { return static_cast<int>(items.size()); }
    // Adds at the end, or at the sorted place in a sorted list. Returns the index.
    int Add(std::string_view text);
    // Inserts before `index`; -1 appends. Index beyond the count: kListError. Returns the index.
    // Sorted lists do not sort inserted items, as inserting means "put it here".
    int Insert(int index, std::string_view text);
    // Deletes one item; returns the remaining count or kListError.
    int Delete(int index);
    void Reset();
    // Text of an item; false for an index out of range.
    bool Text(int index, std::string& out) const;
    // Index of the first item whose text equals `text` (ASCII case ignored), searching from after
    // `start` and wrapping; kListError when none.
    int FindExact(std::string_view text, int start = -1) const;

    // Single mode: selects `index` (-1 clears). Returns the index, or kListError for an index out of
    // range (the selection is then cleared) and for -1. Refused (kListError) in multiple modes.
    int SetCurSel(int index);
    // Single mode: the selected index or kListError. Multiple modes: the caret.
    int GetCurSel() const;
    // Multiple modes: selects or deselects `index`, or every item when index is -1. Refused in
    // single mode and for an index out of range (kListError); 0 on success.
    int SetSel(bool select, int index);
    // 1 selected, 0 not, kListError past the end (or before the start).
    int GetSel(int index) const;
    int SelCount() const;  // kListError in single mode
    std::vector<int> SelItems() const;
    int SetCaret(int index);  // kListError out of range; 0 on success
    int GetCaret() const;
    int SetTop(int index);    // kListError out of range; 0 on success
    // Item data; kListError for an index out of range (a stored -1 reads the same).
    std::intptr_t GetData(int index) const;
    int SetData(int index, std::intptr_t data);

    // The user's hand: a click on an item with the modifier keys held. True when the selection or
    // caret changed (what the control reports to a notify parent as a selection change).
    bool ClickItem(int index, bool shift = false, bool ctrl = false);

private:
    void KeepCaretVisible();
    void FixAfterRemoval(int index);
};

// ---------------------------------------------------------------------------------------------
// Tree view: items linked parent / first child / next sibling, addressed by handles that are never
// reused within the tree, so a stale handle is found.
using TreeItem = std::uint32_t;
namespace tvi {
constexpr TreeItem None = 0;
constexpr TreeItem Root = 0xFFFF0000u;   // as a parent: the top level; deleting it empties the tree
constexpr TreeItem First = 0xFFFF0001u;  // insert as the first child
constexpr TreeItem Last = 0xFFFF0002u;   // insert as the last child
constexpr TreeItem Sort = 0xFFFF0003u;   // insert in text order among the siblings
}  // namespace tvi

enum class TreeExpand : std::uint8_t { Expand, Collapse, Toggle };

struct TreeNode {
    TreeItem parent = tvi::None;  // None for a top-level item
    TreeItem firstChild = tvi::None;
    TreeItem nextSibling = tvi::None;
    TreeItem prevSibling = tvi::None;
    std::string text;
    std::intptr_t data = 0;
    bool expanded = false;
};

class TreeModel {
public:
    // Inserts under `parent` (tvi::Root or an item) after `after` (tvi::First, tvi::Last, tvi::Sort
    // or a child of that parent). Returns the new item, or tvi::None for a stale or wrong handle.
    TreeItem Insert(TreeItem parent, TreeItem after, std::string_view text, std::intptr_t data = 0);
    // Deletes an item with its subtree; tvi::Root deletes everything. A selection inside the deleted
    // part moves to the next sibling, else the previous one, else the parent, else none; `moved`
    // tells whether it changed. False for a stale handle.
    bool Delete(TreeItem item, bool* moved = nullptr);
    bool Expand(TreeItem item, TreeExpand how);
    // Expands every ancestor and scrolls so that the item is among the visible rows.
    bool EnsureVisible(TreeItem item);
    // Makes the item the selection (tvi::None clears it). False for a stale handle. `changed` tells
    // whether the selection moved (the control then notifies its parent).
    bool Select(TreeItem item, bool* changed = nullptr);

    bool Valid(TreeItem item) const;
    const TreeNode* Node(TreeItem item) const;
    bool SetText(TreeItem item, std::string_view text);
    bool SetData(TreeItem item, std::intptr_t data);
    TreeItem Selection() const { return selection_; }
    TreeItem FirstTop() const { return firstTop_; }
    TreeItem Child(TreeItem item) const;   // tvi::Root gives the first top-level item
    TreeItem Next(TreeItem item) const;
    TreeItem Prev(TreeItem item) const;
    TreeItem Parent(TreeItem item) const;  // None for top-level items and bad handles
    int Count() const { return count_; }
    // Items shown, in display order (expanded subtrees only), and the first shown row.
    std::vector<TreeItem> VisibleRows() const;
    int TopRow() const { return topRow_; }
    int visibleRows = 1;  // set by the control from its height

private:
    struct Slot {
        TreeNode node;
        bool used = false;
    };
    Slot* Get(TreeItem item);
    const Slot* Get(TreeItem item) const;
    void Unlink(TreeItem item);
    void Free(TreeItem item);
    bool Contains(TreeItem ancestor, TreeItem item) const;

    std::vector<Slot> slots_;  // item handle = index + 1; slots are never reused
    TreeItem firstTop_ = tvi::None;
    TreeItem selection_ = tvi::None;
    int count_ = 0;
    int topRow_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Scroll bars and track bars: a range with a position kept inside it. A reversed range (max below
// min) is taken with its ends swapped.
struct RangeModel {
    int min = 0;
    int max = 100;
    int pos = 0;
    int lineSize = 1;
    int pageSize = 20;  // track bars: a fifth of the default range

    void SetRange(int lo, int hi);  // the position is pulled into the new range
    void SetPos(int p);             // clamped
    int Clamp(int p) const;
};

// ---------------------------------------------------------------------------------------------
// Combo box, drop-down list kind: a single-selection list whose selected text is the box's text.
struct ComboModel {
    ListBoxModel list;  // always single selection
    bool dropped = false;

    int Selection() const { return list.GetCurSel(); }
    std::string SelectedText() const;
};

}  // namespace plat
