// The editor shell's menus and dialogs as the program embeds them: every one is registered; spot
// checks of texts (bytes spelled out where they matter), states, places and sizes; every control
// inside its dialog; the shared commands in exactly the menus that show them; and the templates
// built into real menus and dialogs in the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/resource_text.h"
#include "platform/win/styles.h"

namespace plat {
namespace {

// "　" (U+3000) and "～" (U+FF5E), spelled as bytes so that an editor cannot swap them silently.
#define IDSP "\xE3\x80\x80"
// Both macros are string literals, so the compiler joins them with the literals beside them.
// Keeping the bytes in a literal of their own also ends the last hex escape there: written in one
// literal, a following digit or a letter from a to f would be read as part of the escape.
#define WAVE "\xEF\xBD\x9E"

// ParseShellFiles picks these out of the embedded files by exact name and expects to find as many
// as are listed, so a renamed or added resource file has to be entered here too.
const char* const kShellFiles[] = {"shell_menus.res.txt", "shell_dialogs.res.txt", "shell_panels.res.txt"};

// Every menu of the shell's kinds, sub-modes and view windows; menu 127 is known by number.
const char* const kMenus[] = {
    "MENU_PREVIEW", "MENU_2D_OBJ", "MENU_2D_MOTION", "MENU_2D_BONE", "MENU_3D_OBJ", "MENU_3D_POLY",
    "MENU_3D_MOTION", "MENU_3D_BONE", "MENU_PARTICLE", "MENU_EFFECT", "MENU_MAP2", "MENU_COLI",
    "MENU_MOVIE", "MENU_PROG", "MENU_WIN", "MENU_2D_POLY", "MENU_2D_TEX", "MENU_2D_WEIGHT",
    "MENU_3D_TEX", "MENU_3D_WEIGHT",
};

// Identifies a dialog the way FindDialogTemplate and CreateDialog take it: by name with number 0,
// or by number with an empty name.
struct DialogName {
    const char* name;
    int number;
};
// Serves both as the list of dialogs that must be registered and as the list that gets built in
// the headless host. Its length is also compared with the number of dialogs in the shell's files,
// so a new dialog needs an entry here.
const DialogName kDialogs[] = {
    {"EDIT_DLG", 0},       {"OPTION_DLG", 0},     {"", 137},          {"PREVIEW_RENDER_DLG", 0},
    {"WIN_DLG", 0},        {"SKETCH_DLG", 0},     {"MOTION_KEY_DLG", 0}, {"OBJ_KEY_DLG", 0},
    {"2D_OBJ_KEY_DLG", 0}, {"BONE_LIST_DLG", 0},
};

// Gives a template one printable key: its name, or its number as text when it has no name. The
// dialog {"", 137} becomes "137" and the numbered menu becomes "127", the same spelling MenuOf
// accepts.
std::string Key(const std::string& name, int number) {
    return name.empty() ? std::to_string(number) : name;
}

// The shell's own files, parsed apart from the registry, so that every template they hold can be
// checked (a template of another file with the same name would hide one in the registry).
ResourceSet ParseShellFiles() {
    ResourceSet all;
    int found = 0;
    for (const EmbeddedResourceFile& f : EmbeddedResourceFiles()) {
        // Embedded files that are not the shell's, such as the sample, are passed over, so their
        // templates do not enter the counts and the layout checks.
        if (std::find(std::begin(kShellFiles), std::end(kShellFiles), std::string(f.name)) == std::end(kShellFiles)) {
            continue;
        }
        ++found;
        ResourceSet set;
        std::string error;
        // The embedded bytes are handed over with their length, so the parser does not depend on a
        // terminating zero. The file's name goes in as well and appears in front of an error
        // message.
        EXPECT_TRUE(ParseResourceText({reinterpret_cast<const char*>(f.bytes), f.size}, f.name, set, error)) << error;
        // The per-file set is a local about to be dropped, so its templates are moved out instead
        // of copied with their nested items.
        for (MenuTemplate& m : set.menus) all.menus.push_back(std::move(m));
        for (DialogTemplate& d : set.dialogs) all.dialogs.push_back(std::move(d));
    }
    // Without this count, a file dropped from the build would leave a smaller set, and the checks
    // that loop over the set would pass on what remained.
    EXPECT_EQ(found, static_cast<int>(std::size(kShellFiles))) << "the shell's resource files are not all embedded";
    return all;
}

// Fills the registry from the embedded files before each test. The registry is not emptied in
// between, so when the tests share a process the same files are loaded again, and that load has to
// succeed as well.
class ShellResources : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadEmbeddedResources(error)) << error;
    }
    static const MenuTemplate& MenuOf(const std::string& key) {
        // Tests refer to menus by one string, but the numbered menu has no name to search for, so
        // the key "127" is turned into a lookup by number.
        const MenuTemplate* m = key == "127" ? FindMenuTemplate("", 127) : FindMenuTemplate(key);
        if (!m) {
            ADD_FAILURE() << "no menu " << key;
            static const MenuTemplate empty;
            return empty;
        }
        return *m;
    }
};

// ---------------------------------------------------------------------------------------------
// Menus

struct FoundItem {
    // Points into the menu template that was searched, so a result may be used only while that
    // template exists.
    const MenuItemTemplate* item = nullptr;
    std::string popup;     // text of the popup holding the item, "" on the bar
    bool reachable = true;  // neither the item nor a popup above it is grayed
};

// Walks the menu depth first and appends each command item with the number, in the order of the
// resource text. A grayed popup makes everything below it unreachable: 40013 in MENU_PROG has no
// grayed flag of its own, but its popup "ファイル" has, so it is reported with reachable false.
void CollectItems(const std::vector<MenuItemTemplate>& items, int id, const std::string& popup, bool reachable,
                  std::vector<FoundItem>& out) {
    for (const MenuItemTemplate& it : items) {
        // Popups are tested first and are only descended into, so a popup is not reported as a
        // match whatever its id holds. The text passed down is that of the nearest popup, not a
        // path of all those above.
        if (it.popup) {
            CollectItems(it.children, id, it.text, reachable && !it.grayed, out);
        } else if (!it.separator && it.id == id) {
            out.push_back({&it, popup, reachable && !it.grayed});
        }
    }
}

std::vector<FoundItem> ItemsWithId(const MenuTemplate& menu, int id) {
    std::vector<FoundItem> out;
    // The menu bar counts as a level with an empty popup text that is not grayed.
    CollectItems(menu.items, id, "", true, out);
    return out;
}

// One line per level: "[text]" a popup, a number an item, "-" a separator, "!" after a grayed one.
std::string Signature(const std::vector<MenuItemTemplate>& items) {
    // Describes a single level and does not descend, so a popup's content needs a call of its own.
    // For the file popup of MENU_MAP2 this yields "53 54 - 55! - 40007": two commands, a
    // separator, a grayed command, a separator and the last command.
    std::string s;
    for (const MenuItemTemplate& it : items) {
        if (!s.empty()) s += ' ';
        if (it.separator) s += '-';
        else if (it.popup) s += "[" + it.text + "]";
        else s += std::to_string(it.id);
        if (it.grayed) s += '!';
    }
    return s;
}

// Searches the menu bar only, not nested popups, and returns the first match. The result is null
// when no popup has exactly this text, and it points into the given menu.
const MenuItemTemplate* Popup(const MenuTemplate& menu, const std::string& text) {
    for (const MenuItemTemplate& it : menu.items) {
        if (it.popup && it.text == text) return &it;
    }
    return nullptr;
}

TEST_F(ShellResources, EveryMenuAndDialogIsRegistered) {
    for (const char* name : kMenus) EXPECT_NE(FindMenuTemplate(name), nullptr) << name;
    EXPECT_NE(FindMenuTemplate("", 127), nullptr);
    for (const DialogName& d : kDialogs) EXPECT_NE(FindDialogTemplate(d.name, d.number), nullptr) << Key(d.name, d.number);

    // And the shell's files hold nothing that the lists above forget.
    const ResourceSet set = ParseShellFiles();
    std::set<std::string> menus(std::begin(kMenus), std::end(kMenus));
    // The numbered menu is not in kMenus, so its key is added by hand to make the set complete.
    menus.insert("127");
    // Erasing returns 1 only for a key still in the set. A menu that is not listed gives 0, and so
    // does a second menu with the same name, since the first has already removed the key. If the
    // set is empty at the end, files and list match one to one.
    for (const MenuTemplate& m : set.menus) EXPECT_EQ(menus.erase(Key(m.name, m.number)), 1u) << m.name;
    EXPECT_TRUE(menus.empty());
    // Dialogs are compared by count only; together with the lookups above this exposes an extra
    // one. An eleventh dialog in the files would fail against the ten entries of kDialogs.
    EXPECT_EQ(set.dialogs.size(), std::size(kDialogs));
}

TEST_F(ShellResources, MenuItemSpotChecks) {
    // The popup field is the text of the popup directly holding the item, empty for an item on the
    // bar. The reachable field covers both the item's own gray flag and that of the popups above
    // it.
    struct Case {
        const char* menu;
        int id;
        const char* popup;
        const char* text;
        bool reachable;
    };
    // One number can carry different texts in different menus, so each case names its menu: 40010
    // reads differently in MENU_PREVIEW and in MENU_2D_OBJ. Expected texts include their leading
    // ideographic space, as they are compared whole.
    const Case cases[] = {
        {"MENU_PREVIEW", 40007, "ファイル", IDSP "終了", true},
        {"MENU_PREVIEW", 40023, "ファイル", "読み込み ( ZVP -> 2004 " WAVE " 2008 )", true},
        {"MENU_PREVIEW", 40024, "ファイル", IDSP "保存" IDSP "  ( ZVP 2008 -> Quillon )", true},
        {"MENU_PREVIEW", 40048, "ファイル", IDSP "保存" IDSP "  ( LWO -> LightWave 5.6 )", true},
        {"MENU_PREVIEW", 40062, "ファイル", "読み込み ( MQO -> メタセコイア 2.2.3 )", true},
        {"MENU_PREVIEW", 40092, "ファイル", "読み込み", true},
        {"MENU_PREVIEW", 40061, "", "レンダリング", true},
        {"MENU_PREVIEW", 40067, "", "オプション", true},
        {"MENU_PREVIEW", 40010, "その他", "最新版のダウンロードはこちらへ", true},
        {"MENU_2D_OBJ", 40106, "ファイル", "保存 ( ZVA )", true},
        {"MENU_2D_OBJ", 40007, "ファイル", "終了", true},
        {"MENU_2D_OBJ", 40010, "その他", "最新版の入手はこちらへ", true},
        {"MENU_2D_MOTION", 40085, "ファイル", "新規作成", true},
        {"MENU_2D_MOTION", 40040, "", "効果音 一覧", false},
        {"MENU_2D_MOTION", 40072, "", "モーションデータをコピーする", false},
        {"MENU_2D_BONE", 40097, "ファイル", IDSP "保存" IDSP "  ( ZVB )", true},
        {"MENU_2D_BONE", 40083, "ファイル", "新規作成", true},
        {"MENU_3D_OBJ", 40026, "ファイル", IDSP "保存" IDSP "  ( ZVO )", true},
        {"MENU_3D_OBJ", 40076, "View", "追加", false},
        {"MENU_3D_OBJ", 40089, "", "フリーズ", false},
        {"MENU_3D_OBJ", 40093, "", "モーションリスト", false},
        {"MENU_3D_POLY", 40092, "ファイル", "読み込み ( その他 )", true},
        {"MENU_3D_POLY", 40076, "View", "追加", true},
        {"MENU_3D_MOTION", 40072, "", "モーションデータをコピーする", true},
        {"MENU_3D_MOTION", 40040, "", "効果音 一覧", true},
        {"MENU_3D_BONE", 40024, "ファイル", IDSP "保存" IDSP "  ( ZVP )", true},
        {"MENU_3D_BONE", 40055, "ファイル", "新規作成", true},
        {"MENU_PARTICLE", 40087, "ファイル", "読み込み ( ZVE )", true},
        {"MENU_PARTICLE", 40067, "", "オプション", false},
        {"MENU_EFFECT", 40088, "ファイル", IDSP "保存" IDSP "  ( ZVE )", true},
        {"MENU_EFFECT", 40076, "View", "追加", false},
        {"MENU_MAP2", 53, "ファイル", "読み込み ( MAP2 )", true},
        {"MENU_MAP2", 54, "ファイル", IDSP "保存" IDSP "  ( MAP2 )", true},
        {"MENU_MAP2", 55, "ファイル", "新規作成", false},
        {"MENU_MAP2", 40067, "", "オプション", true},
        {"MENU_COLI", 40065, "ファイル", "\xEF\xBC\x93\xEF\xBC\xA4コリジョン 読み込み ( ZVP )", true},
        {"MENU_COLI", 40066, "ファイル", "背景表示用 読み込み ( ZVP )", true},
        {"MENU_COLI", 40055, "ファイル", "新規作成", false},
        {"MENU_MOVIE", 40033, "ファイル", "読み込み ( ZVV ) リアルタイムムービー", true},
        {"MENU_MOVIE", 40043, "ファイル", "新規作成", true},
        {"MENU_MOVIE", 40105, "オブジェクト", "２Ｄイメージ 追加", true},
        {"MENU_MOVIE", 40071, "オブジェクト", "コピー", false},
        {"MENU_MOVIE", 40056, "", "レンダリング", true},
        {"MENU_MOVIE", 40039, "ウィンドウ", "ＢＧＭ", false},
        {"MENU_MOVIE", 40069, "カメラ", "追加", false},
        {"MENU_PROG", 52, "", "ソース選択(*.txt)", true},
        {"MENU_PROG", 40091, "", "配布用 Program.ZVS 作成", false},
        {"MENU_PROG", 40013, "ファイル", IDSP "保存" IDSP "  ( ZVS )", false},
        {"MENU_PROG", 40017, "ウィンドウ", "ビットマップ一覧", false},
        {"MENU_PROG", 40010, "その他", "最新版のダウンロードはこちらへ", true},
        {"MENU_WIN", 40077, "", "Front", true},
        {"MENU_WIN", 40081, "", "下絵", true},
        {"MENU_WIN", 40100, "", "フィット(F)", true},
        {"127", 40007, "ファイル", "終了", true},
        {"127", 40010, "その他", "最新版の入手はこちらへ", true},
        {"MENU_2D_TEX", 40010, "その他", "最新版の入手はこちらへ", true},
        {"MENU_3D_WEIGHT", 40010, "その他", "最新版の入手はこちらへ", true},
    };
    for (const Case& c : cases) {
        const auto found = ItemsWithId(MenuOf(c.menu), c.id);
        // The number has to occur exactly once in the menu, both because found[0] is read next and
        // because the case would otherwise not say which item it means. That is why 40098, which
        // occurs twice in the movie menu, is checked apart below.
        ASSERT_EQ(found.size(), 1u) << c.menu << " " << c.id;
        EXPECT_EQ(found[0].item->text, c.text) << c.menu << " " << c.id;
        EXPECT_EQ(found[0].popup, c.popup) << c.menu << " " << c.id;
        EXPECT_EQ(found[0].reachable, c.reachable) << c.menu << " " << c.id;
    }

    // The movie's "エフェクト 追加" is grayed and shares its number with "３Ｄモデル ZVP 追加".
    const auto twice = ItemsWithId(MenuOf("MENU_MOVIE"), 40098);
    ASSERT_EQ(twice.size(), 2u);
    // The two hits come in the order of the resource text, so the enabled item must stand before
    // the grayed one.
    EXPECT_EQ(twice[0].item->text, "３Ｄモデル ZVP 追加");
    EXPECT_TRUE(twice[0].reachable);
    EXPECT_EQ(twice[1].item->text, "エフェクト 追加");
    EXPECT_FALSE(twice[1].reachable);
}

TEST_F(ShellResources, MenuLayouts) {
    struct Case {
        const char* menu;
        const char* popup;  // nullptr: the menu bar
        const char* layout;
    };
    // Layouts are written in the notation of Signature and pin down order, separators and gray
    // marks in one string. A popup's mark stands only on its own level: "ファイル" is grayed on the
    // bar of MENU_PROG, while the commands inside it carry no mark.
    const Case cases[] = {
        {"MENU_PREVIEW", nullptr, "[ファイル] 40061 40067 [その他]"},
        {"MENU_PREVIEW", "ファイル",
         "40092 - 40023 40024 - 40032 40048 40044 40045 40053 40054 40046 40047 40062 - 40007"},
        {"MENU_2D_OBJ", nullptr, "[ファイル] [その他]"},
        {"MENU_2D_OBJ", "ファイル", "40104 40106 40101 40007"},
        {"MENU_2D_MOTION", nullptr, "[ファイル] 40040! 40072! 40067 [その他]"},
        {"MENU_2D_BONE", "ファイル", "40095 40097 40083 40007"},
        {"MENU_3D_OBJ", nullptr, "[ファイル] [View]! 40093! 40094! 40089! 40040! 40067 [その他]"},
        {"MENU_3D_OBJ", "ファイル", "40025 40026 - 40055 - 40007"},
        {"MENU_3D_POLY", "ファイル", "40023 40092 40024 40055 40007"},
        {"MENU_3D_BONE", nullptr, "[ファイル] [View] 40067 [その他]"},
        {"MENU_3D_BONE", "ファイル", "40023 40024 - 40055 - 40007"},
        {"MENU_EFFECT", nullptr, "[ファイル] [パーツ]! 40056! 40067! [その他] [View]! [ウィンドウ]! [カメラ]!"},
        {"MENU_MAP2", nullptr, "[ファイル] [オブジェクト]! 40056! 40067 [その他] [View]! [ウィンドウ]! [カメラ]!"},
        {"MENU_MAP2", "ファイル", "53 54 - 55! - 40007"},
        {"MENU_MOVIE", nullptr, "[ファイル] [オブジェクト] 40056 40067 [その他] [View]! [ウィンドウ]! [カメラ]!"},
        {"MENU_MOVIE", "ファイル", "40033 40034 - 40043 - 40007"},
        {"MENU_MOVIE", "オブジェクト", "40105 40103 40096 40098 40073 40074 40098! - 40071! 40042!"},
        {"MENU_MOVIE", "ウィンドウ", "40075! 40038! 40039! 40035!"},
        {"MENU_MOVIE", "カメラ", "40069! 40070!"},
        {"MENU_PROG", nullptr, "[ファイル]! 52 40091! 40014! 40015! [ウィンドウ]! [その他]"},
        {"MENU_PROG", "ファイル", "40022 40012 40013 40007"},
        {"MENU_WIN", nullptr, "40077 40078 40079 40081 40100 40007"},
        {"127", nullptr, "[ファイル] [その他]"},
    };
    for (const Case& c : cases) {
        const MenuTemplate& m = MenuOf(c.menu);
        // A null popup field selects the bar itself. The other cases go on to find the popup and
        // compare what it holds.
        if (!c.popup) {
            EXPECT_EQ(Signature(m.items), c.layout) << c.menu;
            continue;
        }
        const MenuItemTemplate* p = Popup(m, c.popup);
        ASSERT_NE(p, nullptr) << c.menu << " " << c.popup;
        EXPECT_EQ(Signature(p->children), c.layout) << c.menu << " " << c.popup;
    }
    // The particle menu has the effect menu's items.
    EXPECT_EQ(Signature(MenuOf("MENU_PARTICLE").items), Signature(MenuOf("MENU_EFFECT").items));
    EXPECT_EQ(Signature(Popup(MenuOf("MENU_PARTICLE"), "ファイル")->children),
              Signature(Popup(MenuOf("MENU_EFFECT"), "ファイル")->children));
}

// The shell's command table: each command is in exactly the menus listed, and reachable there
// except where it is listed as grayed.
TEST_F(ShellResources, SharedCommandsAreInTheMenusThatShowThem) {
    // The twenty named menus and "127" make up the 21 keys the loops below go through. The lambda
    // builds the set in steps so that it can be const afterwards.
    const std::set<std::string> all = [] {
        std::set<std::string> s(std::begin(kMenus), std::end(kMenus));
        s.insert("127");
        return s;
    }();
    const std::set<std::string> threeD = {"MENU_3D_OBJ", "MENU_3D_POLY", "MENU_3D_MOTION", "MENU_3D_BONE",
                                          "MENU_3D_TEX", "MENU_3D_WEIGHT"};
    // Differs from threeD in one member: MENU_PREVIEW takes the place of MENU_3D_OBJ.
    const std::set<std::string> zvp = {"MENU_PREVIEW", "MENU_3D_POLY", "MENU_3D_MOTION", "MENU_3D_BONE",
                                       "MENU_3D_TEX", "MENU_3D_WEIGHT"};
    const std::set<std::string> zvb = {"MENU_2D_BONE", "MENU_2D_MOTION", "MENU_2D_POLY", "MENU_2D_TEX",
                                       "MENU_2D_WEIGHT"};
    // Both helpers take their first set by value and return the changed copy, so the shared sets
    // above stay as they are and can be used in several cases.
    auto without = [](std::set<std::string> s, const std::string& name) {
        s.erase(name);
        return s;
    };
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // The menus field is the complete list, not a minimum. The grayedIn field can only name menus
    // from that list, because the loop below looks at reachability just where the command was
    // found.
    struct Case {
        int id;
        std::set<std::string> menus;
        std::set<std::string> grayedIn;
    };
    const std::set<std::string> preview = {"MENU_PREVIEW"};
    // A command with an empty menus set must not occur in any menu. Adding an item to a menu means
    // adding the menu to the command's case here, if it has one, and to grayedIn when the item or
    // its popup is grayed.
    const Case cases[] = {
        {53, {"MENU_MAP2"}, {}},
        {54, {"MENU_MAP2"}, {}},
        {40007, all, {"MENU_PROG"}},
        {40010, without(all, "MENU_WIN"), {}},
        {40023, zvp, {}},
        {40024, zvp, {}},
        {40025, {"MENU_3D_OBJ"}, {}},
        {40026, {"MENU_3D_OBJ"}, {}},
        {40032, preview, {}},
        {40033, {"MENU_MOVIE"}, {}},
        {40034, {"MENU_MOVIE"}, {}},
        {40044, preview, {}},
        {40045, preview, {}},
        {40046, preview, {}},
        {40047, preview, {}},
        {40048, preview, {}},
        {40053, preview, {}},
        {40054, preview, {}},
        {40055, with(threeD, {"MENU_COLI"}), {"MENU_COLI"}},
        {40062, preview, {}},
        {40063, {"MENU_COLI"}, {}},
        {40064, {"MENU_COLI"}, {}},
        {40065, {"MENU_COLI"}, {}},
        {40066, {"MENU_COLI"}, {}},
        {40067, with(with(threeD, zvb), {"MENU_PREVIEW", "MENU_MAP2", "MENU_COLI", "MENU_MOVIE", "MENU_EFFECT",
                                         "MENU_PARTICLE"}),
         {"MENU_EFFECT", "MENU_PARTICLE"}},
        {40076, with(threeD, {"MENU_EFFECT", "MENU_PARTICLE", "MENU_MAP2", "MENU_MOVIE"}),
         {"MENU_3D_OBJ", "MENU_EFFECT", "MENU_PARTICLE", "MENU_MAP2", "MENU_MOVIE"}},
        {40080, {}, {}},  // reachable only by a command message
        {40092, {"MENU_PREVIEW", "MENU_3D_POLY"}, {}},
        {40095, zvb, {}},
        {40097, zvb, {}},
        {40099, {}, {}},
        {40101, {"MENU_2D_OBJ"}, {}},
        {40104, {"MENU_2D_OBJ"}, {}},
        {40106, {"MENU_2D_OBJ"}, {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> in, grayed;
        for (const std::string& key : all) {
            const auto found = ItemsWithId(MenuOf(key), c.id);
            // Leaves before found[0] is read. The menu then stays out of the set, which is what
            // the comparison after the loop relies on.
            if (found.empty()) continue;
            in.insert(key);
            EXPECT_EQ(found.size(), 1u) << c.id << " in " << key;
            if (!found[0].reachable) grayed.insert(key);
        }
        // Comparing whole sets catches both a menu that lost the command and one that gained it,
        // and the failure message prints both sets.
        EXPECT_EQ(in, c.menus) << c.id;
        EXPECT_EQ(grayed, c.grayedIn) << c.id;
    }

    // Items that nothing handles are grayed wherever they appear, but for the few enabled ones.
    const int disabled[] = {55,    40011, 40012, 40013, 40014, 40015, 40016, 40017, 40019, 40022, 40030,
                            40035, 40038, 40039, 40041, 40069, 40070, 40071, 40075, 40091, 40093};
    // Unlike the table above, this does not ask for the items to exist. A menu without the number
    // gives an empty list and passes, so the check only says that no enabled copy has appeared.
    for (int id : disabled) {
        for (const std::string& key : all) {
            for (const FoundItem& f : ItemsWithId(MenuOf(key), id)) EXPECT_FALSE(f.reachable) << id << " in " << key;
        }
    }
    // Pairs of number and menu are used because the same command is expected in more than one
    // menu: 40086, 40087 and 40088 are each checked in both the effect and the particle menu.
    const std::pair<int, const char*> enabled[] = {{40083, "MENU_2D_BONE"},   {40085, "MENU_2D_MOTION"},
                                                   {40086, "MENU_EFFECT"},    {40087, "MENU_EFFECT"},
                                                   {40088, "MENU_EFFECT"},    {40086, "MENU_PARTICLE"},
                                                   {40087, "MENU_PARTICLE"},  {40088, "MENU_PARTICLE"}};
    for (const auto& [id, menu] : enabled) {
        const auto found = ItemsWithId(MenuOf(menu), id);
        ASSERT_EQ(found.size(), 1u) << id << " in " << menu;
        EXPECT_TRUE(found[0].reachable) << id << " in " << menu;
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs

const DialogControlTemplate* ControlById(const DialogTemplate& d, int id, const std::string& text) {
    // Labels and group boxes share the number -1, so among those the text decides. For another
    // number the text is ignored here, and a control with the wrong caption is still found; the
    // caller then reports the caption itself. The result is null when nothing matches.
    for (const DialogControlTemplate& c : d.controls) {
        if (id != -1 ? c.id == id : (c.id == -1 && c.text == text)) return &c;
    }
    return nullptr;
}

TEST_F(ShellResources, DialogFramesAndFonts) {
    // Sizes are in dialog units, not pixels. An empty fontFace or menu is an expectation like the
    // others: the template must then name no face or no menu.
    struct Case {
        const char* name;
        int number;
        const char* caption;
        int fontSize;
        const char* fontFace;
        int cx, cy;  // -1: not checked
        const char* menu;
        bool sizing;
    };
    const Case cases[] = {
        {"EDIT_DLG", 0, " 編集モード", 9, "\xEF\xBC\xAD\xEF\xBC\xB3 明朝", 56, 326, "", false},
        {"OPTION_DLG", 0, "オプション", 9, "ＭＳ 明朝", 193, 177, "", false},
        {"", 137, "編集オプション", 8, "MS Shell Dlg", 145, 130, "", false},
        {"PREVIEW_RENDER_DLG", 0, "レンダリング", 9, "ＭＳ Ｐゴシック", 106, 42, "", true},
        {"WIN_DLG", 0, "View", 9, "", -1, -1, "MENU_WIN", true},
        {"SKETCH_DLG", 0, "下絵", 9, "", -1, -1, "", false},
        {"MOTION_KEY_DLG", 0, "キーフレーム", 9, "", -1, -1, "", true},
        {"OBJ_KEY_DLG", 0, "キーフレーム", 9, "", -1, -1, "", true},
        {"2D_OBJ_KEY_DLG", 0, "キーフレーム", 9, "", -1, -1, "", true},
        {"BONE_LIST_DLG", 0, "ボーン一覧", 9, "ＭＳ Ｐゴシック", 191, 393, "", false},
    };
    for (const Case& c : cases) {
        const DialogTemplate* d = FindDialogTemplate(c.name, c.number);
        ASSERT_NE(d, nullptr) << Key(c.name, c.number);
        EXPECT_EQ(d->caption, c.caption) << d->caption;
        EXPECT_EQ(d->fontSize, c.fontSize) << c.caption;
        EXPECT_EQ(d->fontFace, c.fontFace) << c.caption;
        // Negative marks a size left open, which cannot clash with a real one because each dialog
        // must be larger than zero in both directions.
        if (c.cx >= 0) {
            EXPECT_EQ(d->cx, c.cx) << c.caption;
        }
        if (c.cy >= 0) {
            EXPECT_EQ(d->cy, c.cy) << c.caption;
        }
        EXPECT_EQ(d->menu, c.menu) << c.caption;
        // The mask gives a number with one bit set, not 1, so it is turned into a bool before it
        // is compared with the expected flag.
        EXPECT_EQ((d->style & ws::ThickFrame) != 0, c.sizing) << c.caption;
        EXPECT_TRUE(d->style & ws::Caption) << c.caption;
    }
    // The view window and the key strips have no controls: their client area is painted.
    for (const char* name : {"WIN_DLG", "MOTION_KEY_DLG", "OBJ_KEY_DLG", "2D_OBJ_KEY_DLG"}) {
        // The loop above has already asserted that these four names are registered, so the pointer
        // can be used without another check.
        EXPECT_TRUE(FindDialogTemplate(name)->controls.empty()) << name;
    }
}

TEST_F(ShellResources, DialogControlSpotChecks) {
    constexpr int kAny = -1000;  // a place the layout chose, not checked here
    // The palette's buttons are check boxes drawn as push buttons: they stay down while checked.
    // Two of them add multi-line text, and the comparison below is exact, so those cases have to
    // name that flag as well.
    const std::uint32_t palette = bs::AutoCheckBox | bs::PushLike;
    struct Case {
        const char* dialog;
        int number;
        int id;
        const char* className;
        const char* text;
        // Places are relative to the dialog's client area and in dialog units. Any of the four may
        // be kAny on its own, as in cases that fix the position and leave the size open.
        int x, y, cx, cy;
        std::uint32_t controlStyle;
        bool disabled;
    };
    // The palette rows also bear out the size given in DialogFramesAndFonts: the buttons are 56
    // wide like the dialog, and the last one starts at 311 and is 15 high, which ends at 326, the
    // dialog's height.
    const Case cases[] = {
        // The kind palette: every button, in dialog units.
        {"EDIT_DLG", 0, 1100, "button", "プレビュー", 0, 0, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1103, "button", "イメージ", 0, 15, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1115, "button", "レイアウト", 0, 31, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1109, "button", "\xEF\xBC\x92\xEF\xBC\xA4モデル", 0, 47, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1110, "button", "３Ｄモデル", 0, 63, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1114, "button", "パーティクル", 0, 79, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1105, "button", "エフェクト", 0, 95, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1108, "button", "２Ｄマップ", 0, 111, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1101, "button", "３Ｄマップ", 0, 127, 56, 15, palette | bs::MultiLine, false},
        {"EDIT_DLG", 0, 1095, "button", "ムービー", 0, 143, 56, 15, palette, false},
        {"EDIT_DLG", 0, 1102, "button", "テキスト", 0, 212, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1113, "button", "ネット", 0, 229, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1107, "button", "ダイナミクス", 0, 245, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1112, "button", "ＢＧＭ", 0, 261, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1111, "button", "効果音", 0, 277, 56, 15, palette, true},
        {"EDIT_DLG", 0, 1106, "button", "プログラム", 0, 311, 56, 15, palette | bs::MultiLine, true},
        // The options.
        {"OPTION_DLG", 0, 1346, "button", "編集中のViewのみ更新する", kAny, kAny, kAny, kAny, bs::AutoCheckBox, false},
        {"OPTION_DLG", 0, 1353, "button", "マウスホイールの回転を逆にする", kAny, kAny, kAny, kAny, bs::AutoCheckBox, false},
        {"OPTION_DLG", 0, 1352, "button", "ＣＰＵ占有 ( 各編集モード別に設定できます )", kAny, kAny, kAny, kAny,
         bs::AutoCheckBox, false},
        {"OPTION_DLG", 0, 1347, "button", "２Ｄシャドウ ( プレビューのみ )", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"OPTION_DLG", 0, 1348, "button", "３Ｄシャドウ", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"OPTION_DLG", 0, 1350, "button", "トゥーンシェーダー", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"OPTION_DLG", 0, -1, "static",
         "※ ここから下の項目は、Quillonを" IDSP "再起動しないと反映されません。", kAny, kAny, kAny, kAny, ss::Left, true},
        {"OPTION_DLG", 0, -1, "static", "ポリゴン最大数 ( 10000 " WAVE " 65000 )", kAny, kAny, kAny, kAny, ss::Left,
         false},
        {"OPTION_DLG", 0, 1012, "edit", "", kAny, kAny, kAny, kAny, es::Number, true},
        {"OPTION_DLG", 0, 1344, "button", "閉じる", kAny, kAny, kAny, kAny, bs::Push, false},
        // The edit options.
        {"", 137, -1, "button", "描画モード", kAny, kAny, kAny, kAny, bs::GroupBox, false},
        {"", 137, 77, "button", "標準描画", kAny, kAny, kAny, kAny, bs::AutoRadio, false},
        {"", 137, 78, "button", "シェーダー描画", kAny, kAny, kAny, kAny, bs::AutoRadio, false},
        {"", 137, -1, "button", "ポリゴン表示", kAny, kAny, kAny, kAny, bs::GroupBox, false},
        {"", 137, 80, "button", "点", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"", 137, 91, "button", "アルファテスト", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"", 137, 83, "button", "ボーン", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"", 137, 93, "button", "効果音", kAny, kAny, kAny, kAny, bs::AutoCheckBox, true},
        {"", 137, -1, "static", "※ファイルに保存されないオプション", kAny, kAny, kAny, kAny, ss::Left, false},
        {"", 137, -1, "static", "※開発中です。", kAny, kAny, kAny, kAny, ss::Left, false},
        // The preview's render dialog: every control in place.
        {"PREVIEW_RENDER_DLG", 0, -1, "static", "ファイル名", 5, 6, kAny, kAny, ss::Left, false},
        {"PREVIEW_RENDER_DLG", 0, 1320, "edit", "", 39, 4, 64, 12, 0, false},
        {"PREVIEW_RENDER_DLG", 0, 1318, "button", "レンダリング", 29, 21, 45, 16, bs::Push, false},
        {"PREVIEW_RENDER_DLG", 0, 1319, "button", "閉じる", 74, 21, 27, 16, bs::Push, false},
        // The underlay dialog.
        {"SKETCH_DLG", 0, 1390, "button", "Front", kAny, kAny, kAny, kAny, bs::Push, false},
        {"SKETCH_DLG", 0, 1393, "button", "Top", kAny, kAny, kAny, kAny, bs::Push, false},
        {"SKETCH_DLG", 0, 1394, "button", "Side", kAny, kAny, kAny, kAny, bs::Push, false},
        {"SKETCH_DLG", 0, 1012, "edit", "", kAny, kAny, kAny, kAny, 0, false},
        {"SKETCH_DLG", 0, 1013, "edit", "", kAny, kAny, kAny, kAny, 0, false},
        {"SKETCH_DLG", 0, 1014, "edit", "", kAny, kAny, kAny, kAny, 0, false},
        {"SKETCH_DLG", 0, 1391, "button", "表示", kAny, kAny, kAny, kAny, bs::AutoCheckBox, false},
        {"SKETCH_DLG", 0, 1392, "button", "閉じる", kAny, kAny, kAny, kAny, bs::Push, false},
        // The bone list, at the points given for it.
        {"BONE_LIST_DLG", 0, 40030, "button", "追加(A)", 0, 0, kAny, kAny, bs::Push, false},
        {"BONE_LIST_DLG", 0, 40031, "button", "消去", 31, 0, kAny, kAny, bs::Push, false},
        {"BONE_LIST_DLG", 0, 1097, "static", "ボーン No.??", 67, 5, kAny, kAny, ss::Left, true},
        {"BONE_LIST_DLG", 0, 76, "button", "子供も影響を受ける", 79, 275, kAny, kAny, bs::AutoCheckBox, false},
        {"BONE_LIST_DLG", 0, -1, "static", "座標", 6, 301, kAny, kAny, ss::Left, false},
        {"BONE_LIST_DLG", 0, -1, "static", "X", 26, 289, kAny, kAny, ss::Left, false},
        {"BONE_LIST_DLG", 0, -1, "static", "Z", 26, 314, kAny, kAny, ss::Left, false},
        {"BONE_LIST_DLG", 0, 1108, "edit", "", 34, 287, kAny, kAny, 0, false},
        {"BONE_LIST_DLG", 0, 1110, "edit", "", 34, 311, kAny, kAny, 0, false},
        {"BONE_LIST_DLG", 0, 1135, "button", "色選択", 74, 297, kAny, kAny, bs::Push, true},
        {"BONE_LIST_DLG", 0, -1, "static", " 赤", 110, 289, kAny, kAny, ss::Left, true},
        {"BONE_LIST_DLG", 0, -1, "static", " 青", 110, 313, kAny, kAny, ss::Left, true},
        {"BONE_LIST_DLG", 0, 1136, "edit", "", 122, 287, kAny, kAny, 0, true},
        {"BONE_LIST_DLG", 0, 1138, "edit", "", 122, 311, kAny, kAny, 0, true},
        {"BONE_LIST_DLG", 0, -1, "static", "名前", 6, 328, kAny, kAny, ss::Left, false},
        {"BONE_LIST_DLG", 0, 1140, "edit", "", 24, 326, 84, 12, 0, false},
        {"BONE_LIST_DLG", 0, 1117, "button", "決定", 113, 325, kAny, kAny, bs::DefPush, false},
        {"BONE_LIST_DLG", 0, -1, "static", "親", 10, 344, kAny, kAny, ss::Left, false},
        {"BONE_LIST_DLG", 0, 1439, "combobox", "", 24, 341, 96, kAny, cbs::DropDownList, false},
    };
    for (const Case& c : cases) {
        // The text is part of the message because the number alone does not tell apart the many
        // controls numbered -1.
        const std::string where = Key(c.dialog, c.number) + " " + std::to_string(c.id) + " " + c.text;
        const DialogTemplate* d = FindDialogTemplate(c.dialog, c.number);
        ASSERT_NE(d, nullptr) << where;
        const DialogControlTemplate* k = ControlById(*d, c.id, c.text);
        ASSERT_NE(k, nullptr) << where;
        EXPECT_EQ(k->className, c.className) << where;
        // Adds something only for controls found by number. For those numbered -1 the text was
        // already the search key.
        EXPECT_EQ(k->text, c.text) << where;
        if (c.x != kAny) {
            EXPECT_EQ(k->x, c.x) << where;
        }
        if (c.y != kAny) {
            EXPECT_EQ(k->y, c.y) << where;
        }
        if (c.cx != kAny) {
            EXPECT_EQ(k->cx, c.cx) << where;
        }
        if (c.cy != kAny) {
            EXPECT_EQ(k->cy, c.cy) << where;
        }
        // Compared as a whole, so an extra class flag fails too. An edit expected with 0 must have
        // none, which sets the plain edits apart from the numeric one in the options dialog.
        EXPECT_EQ(k->controlStyle, c.controlStyle) << where;
        EXPECT_EQ((k->style & ws::Disabled) != 0, c.disabled) << where;
        // Being disabled and being visible are independent bits; controls that do nothing yet
        // still have to be shown.
        EXPECT_TRUE(k->style & ws::Visible) << where;
    }

    // The options hold exactly their thirteen controls; 137 its two radios and thirteen switches.
    EXPECT_EQ(FindDialogTemplate("OPTION_DLG")->controls.size(), 14u);  // 13 and the edit's label
    std::set<int> switches;
    for (const DialogControlTemplate& c : FindDialogTemplate("", 137)->controls) {
        // Captions and group boxes have -1 and are skipped. The set that remains must hold 15
        // numbers, two radios and thirteen switches, and 79 and 84 are not among them.
        if (c.id != -1) switches.insert(c.id);
    }
    EXPECT_EQ(switches, (std::set<int>{77, 78, 80, 81, 82, 83, 85, 86, 87, 88, 89, 90, 91, 92, 93}));
}

// Works on dialog units as written in the files, before rounding to pixels, and covers each dialog
// the files hold and not just those listed above.
TEST_F(ShellResources, ControlsLieInsideTheirDialogsWithTheirOwnNumbers) {
    const ResourceSet set = ParseShellFiles();
    // Without a dialog the loop would have nothing to check and the test would pass.
    ASSERT_FALSE(set.dialogs.empty());
    for (const DialogTemplate& d : set.dialogs) {
        const std::string name = Key(d.name, d.number);
        EXPECT_GT(d.cx, 0) << name;
        EXPECT_GT(d.cy, 0) << name;
        // Counts anew for each dialog, since a number only has to be unique within its own. 1012,
        // for example, belongs to an edit in the options dialog and to another in the underlay
        // dialog.
        std::map<int, int> uses;
        for (const DialogControlTemplate& c : d.controls) {
            const std::string where = name + " " + std::to_string(c.id) + " " + c.text;
            EXPECT_GT(c.cx, 0) << where;
            EXPECT_GT(c.cy, 0) << where;
            EXPECT_GE(c.x, 0) << where;
            EXPECT_GE(c.y, 0) << where;
            // Ending exactly on the edge is allowed: a palette button gives 0 + 56 against a width
            // of 56. In the render dialog the edit gives 39 + 64 = 103 against 106.
            EXPECT_LE(c.x + c.cx, d.cx) << where;
            EXPECT_LE(c.y + c.cy, d.cy) << where;
            if (c.id != -1) {
                // The count is raised before it is compared, so the first use gives 1 and a second
                // gives 2, and the failure names the control that repeats the number.
                EXPECT_EQ(++uses[c.id], 1) << where;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The templates built by the window system.

LResult QuietDialogProc(Window, std::uint32_t, WParam, LParam) {
    // Answers 0 to each message and does nothing itself, so the tests see a dialog as its template
    // and the window system make it.
    return 0;
}

// A window procedure is a plain function with no place for a test's own data, so the commands are
// collected in a global. It keeps its content between tests; one that compares it has to clear it
// first.
std::vector<int> gCommands;
LResult RecordingDialogProc(Window, std::uint32_t message, WParam wParam, LParam) {
    // The low word of wParam holds the command number. The high word can carry a notification code
    // and must be cut off before the numbers are compared.
    if (message == msg::Command) gCommands.push_back(static_cast<int>(LowWord(wParam)));
    return 0;
}

class ShellResourcesBuilt : public ShellResources {
protected:
    // As a member, the host exists before SetUp runs and goes away only after the test body, so
    // windows are created while it is there.
    HeadlessHost host;
    Window owner;
    void SetUp() override {
        // The templates have to be in the registry before a dialog or menu is built from them by
        // name.
        ShellResources::SetUp();
        // The class must be registered before CreateWindow is asked for a window of that name. The
        // test with the program's main window uses this class again.
        RegisterWindowClass({"ShellResOwner", DefaultWindowProc, 0, 0});
        WindowDesc d;
        d.className = "ShellResOwner";
        d.style = ws::Overlapped | ws::Visible;
        d.width = 1024;
        d.height = 768;
        owner = CreateWindow(d);
        ASSERT_TRUE(owner);
    }
};

// Each control stands at its template place, converted by the dialog's unit rule. (Position and
// size are converted apart, so a control flush with the dialog's edge may reach one pixel past it;
// the dialog units above are what keeps controls inside.)
TEST_F(ShellResourcesBuilt, EveryDialogBuildsWithItsControlsAtTheirPlaces) {
    for (const DialogName& n : kDialogs) {
        const std::string name = Key(n.name, n.number);
        const DialogTemplate* t = FindDialogTemplate(n.name, n.number);
        ASSERT_NE(t, nullptr) << name;
        const Window dialog = CreateDialog(n.name, n.number, owner, QuietDialogProc);
        ASSERT_TRUE(IsDialog(dialog)) << name;
        EXPECT_EQ(GetWindowText(dialog), t->caption);
        // Counts the controls numbered -1 as well, which the loop below leaves out because a
        // lookup by number cannot tell them apart.
        EXPECT_EQ(GetChildren(dialog).size(), t->controls.size()) << name;
        // The units are asked of the finished dialog and not assumed, so the expected pixels
        // follow the font that dialog really uses.
        const DialogBaseUnits b = GetDialogBaseUnits(dialog);
        // The template's size describes the client area. The frame and caption come on top of it,
        // so the outer rectangle would be too wide here.
        EXPECT_EQ(GetClientRect(dialog).Width(), DialogUnitsToPixelsX(t->cx, b)) << name;
        for (const DialogControlTemplate& c : t->controls) {
            if (c.id == -1) continue;
            const std::string where = name + " " + std::to_string(c.id);
            const Window item = GetDlgItem(dialog, c.id);
            ASSERT_TRUE(item) << where;
            EXPECT_EQ(GetWindowText(item), c.text) << where;
            EXPECT_EQ(IsWindowEnabled(item), !(c.style & ws::Disabled)) << where;
            const Rect r = GetWindowRect(item);
            // GetWindowRect answers in screen coordinates while template places count from the
            // dialog's client corner, so the corner has to be converted first. Width and height
            // need no conversion.
            const Point at = ScreenToClient(dialog, {r.left, r.top});
            EXPECT_EQ(at.x, DialogUnitsToPixelsX(c.x, b)) << where;
            EXPECT_EQ(at.y, DialogUnitsToPixelsY(c.y, b)) << where;
            EXPECT_EQ(r.Width(), DialogUnitsToPixelsX(c.cx, b)) << where;
            EXPECT_EQ(r.Height(), DialogUnitsToPixelsY(c.cy, b)) << where;
        }
        DestroyWindow(dialog);
    }
}

// The main window as the program shows it (maximised on a 1024 x 768 screen, with a kind's menu
// bar), the kind palette and the edit options where the program puts them: the options and the
// render dialog open at their templates' places, below the menu bar, clear of both and on screen.
TEST_F(ShellResourcesBuilt, TheOptionsAndTheRenderDialogOpenBelowTheMenuBarBesideThePalette) {
    WindowDesc d;
    d.className = "ShellResOwner";
    d.style = ws::Overlapped | ws::Visible;
    d.width = 1024;
    d.height = 768;
    const Window main = CreateWindow(d);
    ASSERT_TRUE(main);
    // The menu bar is attached before the client origin is read below, because the bar takes its
    // height from the client area and moves that origin down.
    SetMenu(main, LoadMenu("MENU_PREVIEW"));
    const Window palette = CreateDialog("EDIT_DLG", 0, main, QuietDialogProc);
    const Window editOptions = CreateDialog("", 137, main, QuietDialogProc);
    ASSERT_TRUE(palette && editOptions);
    // Puts the palette over x 0 to 90 and y 47 to 317. The edit options below are only moved:
    // their built width and height are read first and passed back in.
    MoveWindow(palette, 0, 47, 90, 270, true);
    const Rect eo = GetWindowRect(editOptions);
    MoveWindow(editOptions, 180, 48, eo.Width(), eo.Height(), true);
    const Point client = ClientOriginOnScreen(main);
    // Read after both windows were moved; taken earlier, the rectangles would describe places that
    // no longer hold.
    const Rect keepClear[] = {GetWindowRect(palette), GetWindowRect(editOptions)};
    for (const char* name : {"OPTION_DLG", "PREVIEW_RENDER_DLG"}) {
        const DialogTemplate* t = FindDialogTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        const Window dialog = CreateDialog(name, 0, main, QuietDialogProc);
        ASSERT_TRUE(dialog) << name;
        const DialogBaseUnits b = GetDialogBaseUnits(dialog);
        const Rect r = GetWindowRect(dialog);
        // A template's own x and y count from the owner's client corner, below the menu bar, and
        // are converted with the units of the dialog itself, not of the owner.
        EXPECT_EQ(r.left, client.x + DialogUnitsToPixelsX(t->x, b)) << name;
        EXPECT_EQ(r.top, client.y + DialogUnitsToPixelsY(t->y, b)) << name;
        EXPECT_GE(r.top, client.y) << name << " lies over the menu bar";
        EXPECT_LE(r.right, 1024) << name;
        EXPECT_LE(r.bottom, 768) << name;
        for (const Rect& k : keepClear) {
            // Two rectangles overlap only if they do so in both directions. The comparisons are
            // strict, so windows that just touch are allowed: a dialog whose left edge is at 90
            // does not cover the palette that ends at 90.
            const bool overlap = r.left < k.right && k.left < r.right && r.top < k.bottom && k.top < r.bottom;
            EXPECT_FALSE(overlap) << name << " covers the window at " << k.left << "," << k.top;
        }
        DestroyWindow(dialog);
    }
    DestroyWindow(main);
}

// The bone list's tree view and list box are added by the editors at fixed pixel rectangles; no
// template control may lie under them.
TEST_F(ShellResourcesBuilt, BoneListControlsKeepClearOfTheTreeAndTheList) {
    const Window dialog = CreateDialog("BONE_LIST_DLG", 0, owner, QuietDialogProc);
    ASSERT_TRUE(dialog);
    // Given as left, top, right and bottom in client pixels. The tree ends at 168 and the list
    // starts at 169, and both run from 49 down to 409. They are written out by hand here, so they
    // must follow a change of the rectangles the editors use.
    const Rect children[] = {{0, 49, 168, 409}, {169, 49, 349, 409}};
    // Goes through the children themselves and not through numbers, so captions numbered -1 are
    // checked as well.
    for (const Window item : GetChildren(dialog)) {
        const Rect r = GetWindowRect(item);
        const Point at = ScreenToClient(dialog, {r.left, r.top});
        // Builds the control's rectangle in the dialog's client pixels, the same system as the two
        // above. Comparing screen coordinates would shift the result by the dialog's position.
        const Rect c{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
        for (const Rect& k : children) {
            const bool overlap = c.left < k.right && k.left < c.right && c.top < k.bottom && k.top < c.bottom;
            EXPECT_FALSE(overlap) << GetWindowText(item) << " at " << c.left << "," << c.top;
        }
    }
    DestroyWindow(dialog);
}

TEST_F(ShellResourcesBuilt, ViewWindowMenuSendsItsCommandsToTheView) {
    // The vector is shared by tests that use the recording procedure, and building a window may
    // leave entries in it.
    gCommands.clear();
    const Window view = CreateDialog("WIN_DLG", 0, owner, RecordingDialogProc);
    ASSERT_TRUE(view);
    // The bar comes from the MENU line of the dialog's template; the test does not attach one
    // itself.
    ASSERT_TRUE(GetMenu(view));
    for (int id : {40077, 40078, 40079, 40081, 40100}) EXPECT_TRUE(SelectMenuCommand(view, id)) << id;
    // Comparing the whole list shows that each choice reached the view once and in order, and that
    // no other command came in between.
    EXPECT_EQ(gCommands, (std::vector<int>{40077, 40078, 40079, 40081, 40100}));
    DestroyWindow(view);
}

TEST_F(ShellResourcesBuilt, AViewWindowsBarWrapsAtItsTemplateWidthSoEveryItemShows) {
    const Window view = CreateDialog("WIN_DLG", 0, owner, RecordingDialogProc);
    ASSERT_TRUE(view);
    const std::vector<MenuItemTemplate> items = GetMenuItems(GetMenu(view));
    // Each entry is the number of bar items on one row, from the top down, so the entries can be
    // used to step through the items in order.
    const std::vector<int> rows = GetMenuBarRows(view);
    ASSERT_GT(rows.size(), 1u);  // "終了" would lie past the window's edge on one row
    const Rect outer = GetWindowRect(view);
    // The client rectangle starts at 0, so its right edge is the width available to a row.
    const int inner = GetClientRect(view).right;
    size_t at = 0;
    for (int count : rows) {
        int width = 0;
        // The index runs on from row to row and is not reset, so after the loop it equals the sum
        // of all row counts. The check below uses this to show that no item was left off the rows.
        for (int i = 0; i < count; ++i) width += MenuBarItemWidth(items[at++].text);
        EXPECT_LE(width, inner);
    }
    EXPECT_EQ(at, items.size());
    EXPECT_EQ(items.back().id, 40007);
    // The client area lies below the last row: frame, caption, the rows.
    const int frame = ClientOriginOnScreen(view).x - outer.left;
    // The distance is taken between screen points, so the window's own position cancels out. The
    // frame's thickness is measured at the left side and used for the top as well, and each row
    // adds one kMenuBarRowHeight.
    EXPECT_EQ(ClientOriginOnScreen(view).y - outer.top, frame + 24 + static_cast<int>(rows.size()) * kMenuBarRowHeight);
    DestroyWindow(view);
}

// Loads each menu once as a real one, then uses the program menu to show that the gray state in a
// template also decides what the user can choose.
TEST_F(ShellResourcesBuilt, EveryMenuLoadsAndGrayedPopupsKeepTheirItemsFromTheUser) {
    for (const char* name : kMenus) {
        const Menu m = LoadMenu(name);
        EXPECT_TRUE(m) << name;
        // These menus are not attached to a window, so the test that loaded them releases them
        // itself.
        DestroyMenu(m);
    }
    const Menu m127 = LoadMenu("", 127);
    EXPECT_TRUE(m127);
    DestroyMenu(m127);

    const Menu prog = LoadMenu("MENU_PROG");
    ASSERT_TRUE(SetMenu(owner, prog));
    // 52 and 40010 are enabled, the first on the bar and the second in a popup that is not grayed.
    // They show that the refusals below come from the gray state and not from a menu that answers
    // nothing.
    EXPECT_TRUE(SelectMenuCommand(owner, 52));
    EXPECT_TRUE(SelectMenuCommand(owner, 40010));
    EXPECT_FALSE(SelectMenuCommand(owner, 40013));  // under the grayed "ファイル"
    // This item has no gray mark of its own either, so the refusal comes from its popup alone. The
    // same number can be chosen in menus whose file popup is enabled.
    EXPECT_FALSE(SelectMenuCommand(owner, 40007));
    EXPECT_FALSE(SelectMenuCommand(owner, 40014));  // grayed itself
}

}  // namespace
}  // namespace plat
