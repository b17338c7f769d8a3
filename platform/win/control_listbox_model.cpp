// List box and combo box state: items, the three selection modes, caret and top index.
#include "platform/win/control_models.h"

#include <algorithm>

namespace plat {

namespace {
// Bytes of multi-byte UTF-8 characters lie outside 'A' to 'Z' and pass unchanged.
unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Sorted lists order texts with ASCII case ignored, then by code point (UTF-8 byte order).
int CompareListText(std::string_view a, std::string_view b) {
    // The first differing byte decides; if there is none, the shorter text goes first, so "ab"
    // sorts before "abc". The bytes are compared as unsigned, which keeps non-ASCII characters
    // after ASCII ones. As letters fold to lower case, "_" (0x5F) sorts before "Z" (compared as
    // 0x7A).
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareListText(a, b) == 0;
}
}  // namespace

// The sorted place is found by a linear scan that relies on the existing items being in order.
// Adding "pear" to "Apple", "Pear", "Plum" passes the equal "Pear" and lands at index 2.
int ListBoxModel::Add(std::string_view text) {
    int index = Count();
    if (sorted) {
        // After the last item that sorts before or equal, so equal texts keep their adding order.
        index = 0;
        while (index < Count() && CompareListText(items[index].text, text) <= 0) ++index;
    }
    return Insert(index, text);
}

int ListBoxModel::Insert(int index, std::string_view text) {
    if (index == -1) index = Count();
    if (index < 0 || index > Count()) return kListError;
    items.insert(items.begin() + index, ListItem{std::string(text), 0, false});
    // Indices at or after the new item move down by one.
    if (Count() > 1) {
        // A selection of -1 stays as it is, since `index` is at least 0 here. The count test
        // around these lines skips the first item of an empty list, whose caret and anchor must
        // remain 0.
        if (selection >= index) ++selection;
        if (caret >= index) ++caret;
        if (anchor >= index) ++anchor;
        // Strictly greater, unlike the others: an item inserted exactly at the top index becomes
        // the first visible one instead of being scrolled out of view.
        if (top > index) ++top;
    }
    return index;
}

// Must run after the erase, as Count() has to be the new count. Deleting the selected item leaves
// no selection, but a caret on the deleted item stays on the one that slides into its place. If
// that was the last of 3 items, caret 2 >= 2 moves to 1. In an emptied list the maximum keeps
// these indices at 0.
void ListBoxModel::FixAfterRemoval(int index) {
    if (selection == index) selection = -1;
    else if (selection > index) --selection;
    if (caret > index || caret >= Count()) caret = std::max(0, caret - 1);
    if (anchor > index || anchor >= Count()) anchor = std::max(0, anchor - 1);
    if (top > index || top >= Count()) top = std::max(0, top - 1);
}

int ListBoxModel::Delete(int index) {
    if (index < 0 || index >= Count()) return kListError;
    items.erase(items.begin() + index);
    FixAfterRemoval(index);
    return Count();
}

// Mode, sorting, item height and visible rows are settings rather than content, so they survive.
void ListBoxModel::Reset() {
    items.clear();
    selection = -1;
    caret = 0;
    anchor = 0;
    top = 0;
}

bool ListBoxModel::Text(int index, std::string& out) const {
    if (index < 0 || index >= Count()) return false;
    out = items[index].text;
    return true;
}

int ListBoxModel::FindExact(std::string_view text, int start) const {
    const int n = Count();
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        // With 4 items and start 2 the order is 3, 0, 1, 2, so the start item itself is tried
        // last. A start of -1 begins at 0. An empty list never enters the loop, which keeps the
        // modulo from dividing by zero.
        const int i = (start + k) % n;
        if (EqualIgnoringAsciiCase(items[i].text, text)) return i;
    }
    return kListError;
}

int ListBoxModel::SetCurSel(int index) {
    if (mode != ListSelectMode::Single) return kListError;
    if (index < 0 || index >= Count()) {
        // The caret stays where it was when the selection is cleared.
        selection = -1;
        return kListError;
    }
    selection = index;
    caret = index;
    KeepCaretVisible();
    return index;
}

int ListBoxModel::GetCurSel() const {
    // Outside single mode `selection` is not used; the selected flags of the items hold the state.
    if (mode != ListSelectMode::Single) return Count() == 0 ? kListError : caret;
    return selection;
}

int ListBoxModel::SetSel(bool select, int index) {
    if (mode == ListSelectMode::Single) return kListError;
    if (index == -1) {
        for (ListItem& item : items) item.selected = select;
        return 0;
    }
    if (index < 0 || index >= Count()) return kListError;
    items[index].selected = select;
    return 0;
}

int ListBoxModel::GetSel(int index) const {
    if (index < 0 || index >= Count()) return kListError;
    if (mode == ListSelectMode::Single) return index == selection ? 1 : 0;
    return items[index].selected ? 1 : 0;
}

int ListBoxModel::SelCount() const {
    if (mode == ListSelectMode::Single) return kListError;
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const ListItem& i) { return i.selected; }));
}

std::vector<int> ListBoxModel::SelItems() const {
    std::vector<int> out;
    // Going through GetSel makes this work in each mode; in single mode the result has at most one
    // index.
    for (int i = 0; i < Count(); ++i) {
        if (GetSel(i) == 1) out.push_back(i);
    }
    return out;
}

int ListBoxModel::SetCaret(int index) {
    if (index < 0 || index >= Count()) return kListError;
    caret = index;
    KeepCaretVisible();
    return 0;
}

int ListBoxModel::GetCaret() const {
    return caret;
}

int ListBoxModel::SetTop(int index) {
    if (index < 0 || index >= Count()) return kListError;
    top = index;
    return 0;
}

std::intptr_t ListBoxModel::GetData(int index) const {
    if (index < 0 || index >= Count()) return kListError;
    return items[index].data;
}

int ListBoxModel::SetData(int index, std::intptr_t data) {
    if (index < 0 || index >= Count()) return kListError;
    items[index].data = data;
    return 0;
}

void ListBoxModel::KeepCaretVisible() {
    const int rows = std::max(1, visibleRows);
    // Scrolls by the least amount needed. With top 2 and 5 rows, items 2 to 6 show; caret 7 gives
    // top 7 - 5 + 1 = 3, which puts it on the last row.
    if (caret < top) top = caret;
    else if (caret >= top + rows) top = caret - rows + 1;
}

bool ListBoxModel::ClickItem(int index, bool shift, bool ctrl) {
    if (index < 0 || index >= Count()) return false;
    const int oldCaret = caret;
    bool changed = false;
    switch (mode) {
    case ListSelectMode::Single:
        changed = selection != index;
        selection = index;
        break;
    case ListSelectMode::Multiple:
        items[index].selected = !items[index].selected;
        changed = true;
        break;
    case ListSelectMode::Extended:
        if (shift) {
            // The anchor is left alone, so successive shift-clicks pivot on the same item: with
            // anchor 4, a click on 2 selects 2 to 4, and one on 6 then selects 4 to 6. With ctrl
            // held as well, items selected outside the range are kept.
            const int lo = std::min(anchor, index), hi = std::max(anchor, index);
            for (int i = 0; i < Count(); ++i) {
                const bool want = (i >= lo && i <= hi) || (ctrl && items[i].selected);
                changed |= items[i].selected != want;
                items[i].selected = want;
            }
        } else if (ctrl) {
            items[index].selected = !items[index].selected;
            anchor = index;
            changed = true;
        } else {
            for (int i = 0; i < Count(); ++i) {
                const bool want = i == index;
                changed |= items[i].selected != want;
                items[i].selected = want;
            }
            anchor = index;
        }
        break;
    }
    caret = index;
    KeepCaretVisible();
    // Clicking the sole selected item again, with the caret already on it, returns false.
    return changed || oldCaret != caret;
}

std::string ComboModel::SelectedText() const {
    std::string text;
    // The result of Text is not needed: for index -1 it leaves `text` empty, which is the right
    // answer for no selection.
    list.Text(list.GetCurSel(), text);
    return text;
}

}  // namespace plat
