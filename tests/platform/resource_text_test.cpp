/*
 * Checks the parser that turns resource text into menu and dialog templates, and the registry
 * those templates are looked up in. The first tests parse a text into a local ResourceSet and
 * inspect the fields, or expect one exact message for each malformed text. The later ones load
 * texts into the registry, which outlives a single test, and find the templates there by name. In
 * both layers a text counts as a whole: one error and nothing of it is kept.
 */
#include "platform/win/resource_text.h"

#include <gtest/gtest.h>

#include "platform/win/controls.h"
#include "platform/win/styles.h"

namespace {

using plat::ResourceSet;

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one. After a failure the caller goes on with the set as the parser left it.
ResourceSet ParseOk(std::string_view text) {
    ResourceSet set;
    std::string error;
    EXPECT_TRUE(plat::ParseResourceText(text, "t.res.txt", set, error)) << error;
    return set;
}

TEST(ResourceText, MenuWithPopupsSeparatorsAndFlags) {
    const ResourceSet set = ParseOk(
        "# menus\n"
        "MENU MENU_PREVIEW\n"
        "  POPUP \"ファイル\"\n"
        "    ITEM 40023 \"読み込み ( ZVP -> 2004 ～ 2008 )\"\n"
        "    ITEM 40024 \"　保存　  ( ZVP )\"   # ideographic and plain spaces kept\n"
        "    SEPARATOR\n"
        "    POPUP \"その他\" grayed\n"
        "      ITEM 40055 \"新規作成\" GRAYED checked\n"
        "    END\n"
        "  END\n"
        "  ITEM 40007 \"終了\\t(Esc)\"\n"
        "END\n"
        "MENU 127\n"
        "  ITEM 40007 \"終了\"\n"
        "END\n");
    ASSERT_EQ(set.menus.size(), 2u);
    const plat::MenuTemplate& m = set.menus[0];
    // The fixed sizes are asserted before the elements are indexed, because a shorter vector would
    // be read past its end.
    EXPECT_EQ(m.name, "MENU_PREVIEW");
    ASSERT_EQ(m.items.size(), 2u);
    const auto& file = m.items[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ(file.text, "ファイル");
    ASSERT_EQ(file.children.size(), 4u);
    EXPECT_EQ(file.children[0].id, 40023);
    // The text ends at its closing quote and keeps its inner spaces, both ideographic and plain;
    // the # comment after the quote is dropped.
    EXPECT_EQ(file.children[1].text, "　保存　  ( ZVP )");
    EXPECT_TRUE(file.children[2].separator);
    EXPECT_TRUE(file.children[3].popup);
    EXPECT_TRUE(file.children[3].grayed);
    ASSERT_EQ(file.children[3].children.size(), 1u);
    // Flag words are matched without regard to case: this item was written with GRAYED, its popup
    // with grayed. An item can carry several flags.
    EXPECT_TRUE(file.children[3].children[0].grayed);
    EXPECT_TRUE(file.children[3].children[0].checked);
    // The resource text holds a backslash and a t here, which the parser turns into one tab
    // character.
    EXPECT_EQ(m.items[1].text, "終了\t(Esc)");
    EXPECT_EQ(set.menus[1].name, "");
    // A digit-only word after MENU is stored as the number and leaves the name empty, so a lookup
    // has to pass the number.
    EXPECT_EQ(set.menus[1].number, 127);
}

TEST(ResourceText, DialogWithControlsAndStyles) {
    // The first dialog ends its lines with CR LF and the second with LF alone. Both are accepted
    // in one text, and no CR ends up in a value such as the menu name.
    const ResourceSet set = ParseOk(
        "DIALOG EDIT_DLG\r\n"
        "  CAPTION \" 編集モード\"\r\n"
        "  FONT 9 \"ＭＳ 明朝\"\r\n"
        "  RECT 0 0 90 270\r\n"
        "  STYLE popup caption sysmenu toolwindow\r\n"
        "  MENU MENU_WIN\r\n"
        "  CONTROL button 1100 \"プレビュー\" 0 0 56 15 autocheckbox pushlike tabstop\r\n"
        "  CONTROL button 1101 \"３Ｄ\tマップ\" 0 127 56 15 autocheckbox pushlike multiline disabled\r\n"
        "  CONTROL static -1 \"※ 再起動\" 0 150 80 8 etchedhorz\r\n"
        "  CONTROL static -1 \"\" 0 160 80 8 hidden\r\n"
        "  CONTROL edit 1012 \"\" 0 170 40 12 number\r\n"
        "  CONTROL listbox 1373 \"\" 0 0 114 179 notify extendedsel sort vscroll\r\n"
        "END\r\n"
        "DIALOG 137\n"
        "  RECT 180 48 145 130\n"
        "END\n");
    ASSERT_EQ(set.dialogs.size(), 2u);
    const plat::DialogTemplate& d = set.dialogs[0];
    EXPECT_EQ(d.name, "EDIT_DLG");
    EXPECT_EQ(d.caption, " 編集モード");
    EXPECT_EQ(d.fontFace, "ＭＳ 明朝");
    EXPECT_EQ(d.fontSize, 9);
    EXPECT_EQ(d.cx, 90);
    EXPECT_EQ(d.cy, 270);
    // A STYLE line lists the whole frame, so the words here are combined and nothing else is
    // added. The second dialog shows what applies without that line.
    EXPECT_EQ(d.style, plat::ws::Popup | plat::ws::Caption | plat::ws::SysMenu | plat::ws::ToolWindow);
    EXPECT_EQ(d.menu, "MENU_WIN");
    ASSERT_EQ(d.controls.size(), 6u);

    const auto& b0 = d.controls[0];
    EXPECT_EQ(b0.className, "button");
    EXPECT_EQ(b0.id, 1100);
    EXPECT_EQ(b0.cx, 56);
    // The flags of one CONTROL line go to two fields. Those that belong to the control's class,
    // such as autocheckbox and pushlike, land in controlStyle, while tabstop, disabled, hidden and
    // vscroll act on the general window style.
    EXPECT_EQ(b0.controlStyle, plat::bs::AutoCheckBox | plat::bs::PushLike);
    // Child and Visible are set without being written in the text; hidden takes Visible away
    // again, as controls[3] shows.
    EXPECT_EQ(b0.style, plat::ws::Child | plat::ws::Visible | plat::ws::TabStop);
    const auto& b1 = d.controls[1];
    EXPECT_EQ(b1.text, "３Ｄ\tマップ");  // a literal tab inside the text stays
    EXPECT_EQ(b1.controlStyle, plat::bs::AutoCheckBox | plat::bs::PushLike | plat::bs::MultiLine);
    EXPECT_TRUE(b1.style & plat::ws::Disabled);
    // The number -1 marks a control nobody looks up. It may repeat within a dialog, as it does on
    // two statics here, where another number used twice is an error.
    EXPECT_EQ(d.controls[2].id, -1);
    EXPECT_EQ(d.controls[2].controlStyle, plat::ss::EtchedHorz);
    EXPECT_FALSE(d.controls[3].style & plat::ws::Visible);
    EXPECT_EQ(d.controls[4].controlStyle, plat::es::Number);
    EXPECT_EQ(d.controls[5].controlStyle, plat::lbs::Notify | plat::lbs::ExtendedSel | plat::lbs::Sort);
    EXPECT_TRUE(d.controls[5].style & plat::ws::VScroll);

    // A dialog without STYLE gets the usual frame; a number names it.
    EXPECT_EQ(set.dialogs[1].number, 137);
    EXPECT_EQ(set.dialogs[1].name, "");
    EXPECT_EQ(set.dialogs[1].style, plat::ws::Popup | plat::ws::Caption | plat::ws::SysMenu);
}

TEST(ResourceText, BadInputIsRefusedWithLineNumbers) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"MENU M\n  ITEM 1 \"a\"\n", "t.res.txt:1: the menu has no END"},
        {"MENU M\n  POPUP \"p\"\n  ITEM 1 \"a\"\n", "t.res.txt:2: the popup has no END"},
        {"\n\nMENU M\n  ITEM x \"a\"\nEND\n", "t.res.txt:4: expected a command number after ITEM, found 'x'"},
        {"MENU M\n  ITEM 1 a\nEND\n", "t.res.txt:2: expected the item's text in double quotes"},
        {"MENU M\n  ITEM 1 \"open\nEND\n", "t.res.txt:2: the text has no closing quote"},
        {"MENU M\n  ITEM 1 \"a\\q\"\nEND\n", "t.res.txt:2: unknown escape \\q in a text (use \\\" \\\\ \\t \\n)"},
        {"MENU M\n  ITEM 1 \"a\" bold\nEND\n", "t.res.txt:2: unknown menu item flag 'bold' (grayed, checked)"},
        {"MENU M\nEND\nMENU M\nEND\n", "t.res.txt:3: menu M is defined twice"},
        {"WINDOW W\n", "t.res.txt:1: expected MENU or DIALOG, found 'WINDOW'"},
        {"DIALOG D\n  CAPTION \"x\"\nEND\n", "t.res.txt:1: dialog D has no RECT"},
        {"DIALOG D\n  RECT 0 0 10\nEND\n", "t.res.txt:2: expected height"},
        {"DIALOG D\n  RECT 0 0 10 10\n  CONTROL knob 1 \"\" 0 0 1 1\nEND\n",
         "t.res.txt:3: unknown control class 'knob' (button, static, edit, listbox, combobox, treeview, scrollbar, "
         "trackbar)"},
        {"DIALOG D\n  RECT 0 0 10 10\n  CONTROL edit 1 \"\" 0 0 1 1 pushlike\nEND\n",
         "t.res.txt:3: unknown flag 'pushlike' for a edit control"},
        {"DIALOG D\n  RECT 0 0 10 10\n  CONTROL edit 1 \"\" 0 0 1 1\n  CONTROL edit 1 \"\" 0 0 1 1\nEND\n",
         "t.res.txt:4: control number 1 is used twice"},
        {"DIALOG D\n  RECT 0 0 10 10\n  STYLE wobbly\nEND\n", "t.res.txt:3: unknown dialog style 'wobbly'"},
        {"DIALOG D\n  RECT 0 0 10 10\n  FONT 0 \"x\"\nEND\n", "t.res.txt:3: font size 0 is not 1..72"},
        {"DIALOG D\n  RECT 0 0 10 10\n  CAPTION \"a\" \"b\"\nEND\n", "t.res.txt:3: unexpected \"b\" after 'CAPTION'"},
        {"DIALOG D\n  RECT 0 0 99999999999 10\nEND\n", "t.res.txt:2: width '99999999999' is too large"},
        {"DIALOG D\n  RECT 0 0 10 10\n", "t.res.txt:1: dialog D has no END"},
        {"MENU M\n  ITEM 1 \"\xff\"\nEND\n", "t.res.txt:2: the line is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        ResourceSet set;
        // Starts with one menu in the set, so that the emptiness check below proves the parser
        // cleared it and did not merely add nothing.
        set.menus.resize(1);  // what was there goes away on failure
        std::string error;
        EXPECT_FALSE(plat::ParseResourceText(c.text, "t.res.txt", set, error)) << c.text;
        // Compares the whole message, so rewording one in the parser means changing its case here.
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(set.menus.empty() && set.dialogs.empty());
    }
}

TEST(ResourceText, LoadRegistersAllOrNothing) {
    std::string error;
    ASSERT_TRUE(plat::LoadResourceText("DIALOG RT_GOOD_DLG\n  RECT 0 0 10 10\nEND\n", "good", error)) << error;
    ASSERT_NE(plat::FindDialogTemplate("RT_GOOD_DLG"), nullptr);

    // The first dialog is complete and the second has neither RECT nor END. Its failure also keeps
    // the first out of the registry, which the next line checks.
    EXPECT_FALSE(plat::LoadResourceText("DIALOG RT_FIRST_DLG\n  RECT 0 0 1 1\nEND\nDIALOG RT_BAD\n", "bad", error));
    EXPECT_EQ(plat::FindDialogTemplate("RT_FIRST_DLG"), nullptr);
}

TEST(ResourceText, EmbeddedSampleIsBuiltInAndLoads) {
    bool found = false;
    // Looks for the file among the embedded ones first, so a build that left it out fails here and
    // not as a puzzling lookup failure later.
    for (const plat::EmbeddedResourceFile& f : plat::EmbeddedResourceFiles()) {
        if (std::string(f.name) == "sample.res.txt") {
            found = true;
            EXPECT_GT(f.size, 0u);
        }
    }
    ASSERT_TRUE(found);
    std::string error;
    // Loads the embedded files into the registry in one call; the two templates below are then
    // found by name alone.
    ASSERT_TRUE(plat::LoadEmbeddedResources(error)) << error;
    const plat::DialogTemplate* d = plat::FindDialogTemplate("SAMPLE_DLG");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "サンプル");
    ASSERT_EQ(d->controls.size(), 3u);
    const plat::MenuTemplate* m = plat::FindMenuTemplate("SAMPLE_MENU");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 1u);
    ASSERT_EQ(m->items[0].children.size(), 3u);
    EXPECT_EQ(m->items[0].children[0].text, "　終了");
    EXPECT_TRUE(m->items[0].children[2].grayed);  // the flag after a tab
}

}  // namespace
