// Menu records: a table of item trees addressed by handles with generations, under the window
// system's lock.
#include "platform/win/menu.h"

#include <functional>

#include "platform/gdi/glyphs.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace detail {

namespace {

// Menu handles pack a slot number and a generation, and each operation resolves its handle through
// FindMenu before touching the items, so a handle to a freed menu reads as no menu. Windows hold
// such handles for their bar and system menu rather than pointers. The table has no lock of its
// own: the public functions take the window system's lock, while the helpers rely on their caller
// holding it. Bar changes and command messages follow a two-step path: decide under the lock, then
// refresh or send after releasing it.
struct MenuRecord {
    std::vector<MenuItemTemplate> items;
};

// The generation counts how often the slot has been freed and starts at 1. A null record marks a
// free slot.
struct MenuSlot {
    std::uint32_t generation = 1;
    std::unique_ptr<MenuRecord> record;
};

std::vector<MenuSlot>& Menus() {
    static auto* menus = new std::vector<MenuSlot>();
    return *menus;
}

// The low 32 bits hold the slot number plus one, so 0 can mean no menu, and the high 32 bits hold
// the generation. The pointer is for use under the lock, since freeing the menu deletes the
// record.
MenuRecord* FindMenu(Menu m) {
    std::uint64_t index = m.value & 0xFFFFFFFFull;
    auto& menus = Menus();
    if (index == 0 || index > menus.size()) return nullptr;
    MenuSlot& slot = menus[index - 1];
    if (slot.generation != static_cast<std::uint32_t>(m.value >> 32)) return nullptr;
    return slot.record.get();
}

Menu AllocateMenu(std::vector<MenuItemTemplate> items) {
    auto& menus = Menus();
    size_t index = menus.size();
    // The first free slot is reused. One whose generation has reached the maximum is passed over,
    // because its counter cannot advance and an old handle could match again.
    for (size_t i = 0; i < menus.size(); ++i)
        if (!menus[i].record && menus[i].generation != 0xFFFFFFFFu) {
            index = i;
            break;
        }
    if (index == menus.size()) menus.emplace_back();
    MenuSlot& slot = menus[index];
    slot.record = std::make_unique<MenuRecord>();
    slot.record->items = std::move(items);
    // The first slot at generation 1 gives 0x100000001; once freed and reused it gives
    // 0x200000001, which the old handle no longer matches.
    return Menu{(static_cast<std::uint64_t>(slot.generation) << 32) | (index + 1)};
}

void FreeMenuLocked(Menu m) {
    // This also makes freeing 0 or a stale handle a no-op, so callers need not check first.
    if (!FindMenu(m)) return;
    MenuSlot& slot = Menus()[(m.value & 0xFFFFFFFFull) - 1];
    slot.record.reset();
    if (slot.generation != 0xFFFFFFFFu) ++slot.generation;
}

// The item with the command id; `reachable` is false when it or a popup above it is grayed.
MenuItemTemplate* FindItem(std::vector<MenuItemTemplate>& items, int id, bool& reachable) {
    for (MenuItemTemplate& item : items) {
        // Popups and separators are not matched even if their id equals the one sought. With
        // duplicate ids the first in depth-first order wins.
        if (!item.popup && !item.separator && item.id == id) {
            reachable = !item.grayed;
            return &item;
        }
        if (item.popup) {
            bool inner = false;
            if (MenuItemTemplate* found = FindItem(item.children, id, inner)) {
                // Gray carries down from each popup on the way: an enabled item in a grayed popup
                // has inner true but reachable false. When nothing is found, reachable is left
                // unwritten.
                reachable = inner && !item.grayed;
                return found;
            }
        }
    }
    return nullptr;
}

bool RemoveItem(std::vector<MenuItemTemplate>& items, int id) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!it->popup && !it->separator && it->id == id) {
            // Erasing invalidates the iterator, so the search must end here. One call removes one
            // item, and a popup emptied this way stays in the menu.
            items.erase(it);
            return true;
        }
        if (it->popup && RemoveItem(it->children, id)) return true;
    }
    return false;
}

MenuItemTemplate Item(const char* text, int id) {
    MenuItemTemplate item;
    item.text = text;
    item.id = id;
    return item;
}

// Wraps greedily and returns the item count of each row. With width 100 and items of 60, 30 and
// 20, the third would reach 110, so the result is {2, 1}. An empty menu still yields one row
// holding 0 items.
std::vector<int> BarRows(const std::vector<MenuItemTemplate>& items, int width) {
    std::vector<int> rows{0};
    int x = 0;
    for (const MenuItemTemplate& item : items) {
        const int w = MenuBarItemWidth(item.text);
        // The count test keeps an item wider than the whole row from leaving an empty row before
        // it.
        if (rows.back() > 0 && x + w > width) {
            rows.push_back(0);
            x = 0;
        }
        ++rows.back();
        x += w;
    }
    return rows;
}

// The windows whose bar shows the menu.
std::vector<Window> ShowingLocked(Menu m) {
    std::vector<Window> out;
    for (Slot& slot : S().slots)
        if (slot.record && slot.record->menu == m.value) out.push_back(slot.record->self);
    return out;
}

bool Select(Window w, int id, bool system) {
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r) return false;
        // The system menu's handle is 0 until GetSystemMenu has made the menu; until then a system
        // command is refused here.
        MenuRecord* menu = FindMenu(Menu{system ? r->systemMenu : r->menu});
        if (!menu) return false;
        bool reachable = false;
        if (!FindItem(menu->items, id, reachable) || !reachable) return false;
    }
    // The command is sent inside the loop's bracket, so a window that refreshes on leaving the
    // menu loop sees the command's effect.
    SendMessage(w, msg::EnterMenuLoop, 0, 0);
    if (system)
        SendMessage(w, msg::SysCommand, static_cast<WParam>(id), 0);
    else
        SendMessage(w, msg::Command, MakeWParam(static_cast<std::uint32_t>(id), 0), 0);
    SendMessage(w, msg::ExitMenuLoop, 0, 0);
    return true;
}

}  // namespace

void DestroyMenusOf(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r) return;
    FreeMenuLocked(Menu{r->menu});
    FreeMenuLocked(Menu{r->systemMenu});
    r->menu = r->systemMenu = 0;
}

// Stores the number of rows the bar needs at the window's present width; the caller holds the
// lock. No menu gives 0, but a menu without items counts as one row.
void UpdateMenuRowsLocked(WindowRecord& r) {
    MenuRecord* m = FindMenu(Menu{r.menu});
    const int frame = FrameInsets(r.style, 0).left;
    r.menuRows = m ? static_cast<int>(BarRows(m->items, r.rect.Width() - 2 * frame).size()) : 0;
}

void ResetMenus() {
    Guard g(S().lock);
    for (MenuSlot& slot : Menus()) {
        if (slot.record) {
            slot.record.reset();
            // Advancing the generation, instead of clearing the table, keeps handles from before
            // the reset from matching menus made later.
            if (slot.generation != 0xFFFFFFFFu) ++slot.generation;
        }
    }
}

}  // namespace detail

using namespace detail;

Menu LoadMenu(const std::string& name, int number) {
    const MenuTemplate* t = FindMenuTemplate(name, number);
    if (!t) return {};
    return CreateMenu(*t);
}

Menu CreateMenu(const MenuTemplate& menu) {
    Guard g(S().lock);
    // The items are copied, so later enabling, checking or removing leaves the template as it was.
    return AllocateMenu(menu.items);
}

bool DestroyMenu(Menu menu) {
    std::vector<Window> showing;
    {
        Guard g(S().lock);
        if (!FindMenu(menu)) return false;
        for (Slot& slot : S().slots) {
            if (!slot.record) continue;
            if (slot.record->menu == menu.value) {
                slot.record->menu = 0;
                showing.push_back(slot.record->self);
            }
            if (slot.record->systemMenu == menu.value) slot.record->systemMenu = 0;
        }
        FreeMenuLocked(menu);
    }
    // Refreshed with the lock released, when the handles are already cleared and the menu is gone.
    for (Window w : showing) RefreshFrame(w);
    return true;
}

bool IsMenu(Menu menu) {
    Guard g(S().lock);
    return FindMenu(menu) != nullptr;
}

bool SetMenu(Window w, Menu menu) {
    {
        Guard g(S().lock);
        WindowRecord* r = Find(w);
        if (!r || r->parent) return false;
        // A stale handle is refused, while 0 passes and removes the bar.
        if (menu && !FindMenu(menu)) return false;
        if (r->menu == menu.value) return true;
        r->menu = menu.value;
    }
    RefreshFrame(w);
    return true;
}

Menu GetMenu(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    return (r && FindMenu(Menu{r->menu})) ? Menu{r->menu} : Menu{};
}

Menu GetSystemMenu(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    if (!r || r->parent) return {};
    // A system menu that has since been destroyed fails this lookup, and a fresh one with the
    // default items is built below.
    if (FindMenu(Menu{r->systemMenu})) return Menu{r->systemMenu};
    MenuItemTemplate separator;
    separator.separator = true;
    Menu m = AllocateMenu({Item("元のサイズに戻す(&R)", sc::Restore), Item("移動(&M)", sc::Move),
                           Item("サイズ変更(&S)", sc::Size), Item("最小化(&N)", sc::Minimize),
                           Item("最大化(&X)", sc::Maximize), separator, Item("閉じる(&C)\tAlt+F4", sc::Close)});
    r->systemMenu = m.value;
    return m;
}

bool EnableMenuItem(Menu menu, int id, bool enabled) {
    Guard g(S().lock);
    MenuRecord* r = FindMenu(menu);
    bool reachable;
    MenuItemTemplate* item = r ? FindItem(r->items, id, reachable) : nullptr;
    if (!item) return false;
    // Changes this item's own flag; it can still be unselectable under a grayed popup.
    item->grayed = !enabled;
    return true;
}

bool CheckMenuItem(Menu menu, int id, bool checked) {
    Guard g(S().lock);
    MenuRecord* r = FindMenu(menu);
    bool reachable;
    MenuItemTemplate* item = r ? FindItem(r->items, id, reachable) : nullptr;
    if (!item) return false;
    item->checked = checked;
    return true;
}

bool RemoveMenuItem(Menu menu, int id) {
    std::vector<Window> showing;
    {
        Guard g(S().lock);
        MenuRecord* r = FindMenu(menu);
        if (!r || !RemoveItem(r->items, id)) return false;
        showing = ShowingLocked(menu);
    }
    for (Window w : showing) RefreshFrame(w);  // the bar may need a row less
    return true;
}

MenuItemState GetMenuItemState(Menu menu, int id) {
    Guard g(S().lock);
    MenuRecord* r = FindMenu(menu);
    bool reachable;
    MenuItemTemplate* item = r ? FindItem(r->items, id, reachable) : nullptr;
    if (!item) return {};
    // Enabled reflects the item's own flag alone, unlike Select, which also looks at the popups
    // above it.
    return {true, !item->grayed, item->checked};
}

std::vector<MenuItemTemplate> GetMenuItems(Menu menu) {
    Guard g(S().lock);
    MenuRecord* r = FindMenu(menu);
    return r ? r->items : std::vector<MenuItemTemplate>{};
}

int MenuBarItemWidth(const std::string& text) {
    static const GlyphFontId font = OpenGlyphFont({"IPAGothic", -kMenuFontPixels, 400, FontCharset::ShiftJis});
    // Text from the tab on, such as a shortcut, is not measured; without a tab, find returns npos
    // and the whole text counts. A text 40 px wide gives 40 + 2 * 8 = 56.
    return MeasureText(font, std::string_view(text).substr(0, text.find('\t'))).width + 2 * kMenuItemPadding;
}

std::vector<int> GetMenuBarRows(Window w) {
    Guard g(S().lock);
    WindowRecord* r = Find(w);
    MenuRecord* m = r ? FindMenu(Menu{r->menu}) : nullptr;
    if (!m) return {};
    // Must use the same width as UpdateMenuRowsLocked, or the rows drawn would disagree with the
    // space reserved for them.
    return BarRows(m->items, r->rect.Width() - 2 * FrameInsets(r->style, 0).left);
}

bool SelectMenuCommand(Window w, int id) {
    return Select(w, id, false);
}

bool SelectSystemCommand(Window w, int id) {
    return Select(w, id, true);
}

}  // namespace plat
