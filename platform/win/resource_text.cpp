// Parser of the resource text format (resources/README.md) and loading of the embedded files.
#include "platform/win/resource_text.h"

#include <cstdint>
#include <optional>
#include <set>

#include "platform/base/text.h"
#include "platform/win/controls.h"
#include "platform/win/styles.h"

namespace plat {

namespace {

// ---------------------------------------------------------------------------------------------
// Flags that a resource text may name: window styles for dialogs and controls, and each control
// class's own styles. A type flag (a button's kind, a static's kind) replaces the type bits.
struct Flag {
    // Matched through SameWord, so a text may write it in either letter case.
    const char* word;
    std::uint32_t bits;
    bool isType = false;  // replaces the bits under the class's type mask
};

// Serves both a dialog's STYLE line and the flags of a control. There is no word for ws::Child,
// because ParseControl sets that bit itself. One word may set several bits: "overlapped" brings
// caption, system menu, sizing frame and both size boxes.
const Flag kWindowFlags[] = {
    {"visible", ws::Visible}, {"disabled", ws::Disabled}, {"caption", ws::Caption},
    {"sysmenu", ws::SysMenu}, {"border", ws::Border}, {"thickframe", ws::ThickFrame},
    {"minimizebox", ws::MinimizeBox}, {"maximizebox", ws::MaximizeBox}, {"popup", ws::Popup},
    {"tabstop", ws::TabStop}, {"group", ws::Group}, {"vscroll", ws::VScroll},
    {"hscroll", ws::HScroll}, {"clipchildren", ws::ClipChildren}, {"toolwindow", ws::ToolWindow},
    {"overlapped", ws::Overlapped},
};

struct ClassFlags {
    const char* className;
    // The bits that an isType flag clears before it sets its own; 0 for a class that has no type
    // flags.
    std::uint32_t typeMask;
    std::vector<Flag> flags;
};

// Built on the first call and kept from then on; ParseControl holds pointers into the table while
// it reads a control's flags.
const std::vector<ClassFlags>& ControlClasses() {
    static const std::vector<ClassFlags> classes = {
        {controlclass::Button, bs::TypeMask,
         {{"push", bs::Push, true}, {"defpush", bs::DefPush, true}, {"checkbox", bs::CheckBox, true},
          {"autocheckbox", bs::AutoCheckBox, true}, {"radio", bs::Radio, true},
          {"autoradio", bs::AutoRadio, true}, {"groupbox", bs::GroupBox, true},
          {"pushlike", bs::PushLike}, {"multiline", bs::MultiLine}}},
        {controlclass::Static, ss::TypeMask,
         {{"left", ss::Left, true}, {"center", ss::Center, true}, {"right", ss::Right, true},
          {"etchedhorz", ss::EtchedHorz, true}, {"etchedvert", ss::EtchedVert, true},
          {"etchedframe", ss::EtchedFrame, true}}},
        {controlclass::Edit, 0, {{"number", es::Number}, {"multiline", es::MultiLine}}},
        {controlclass::ListBox, 0,
         {{"notify", lbs::Notify}, {"sort", lbs::Sort}, {"multiplesel", lbs::MultipleSel},
          {"extendedsel", lbs::ExtendedSel}}},
        {controlclass::ComboBox, 0, {{"dropdownlist", cbs::DropDownList}, {"sort", cbs::Sort}}},
        {controlclass::TreeView, 0,
         {{"hasbuttons", tvs::HasButtons}, {"haslines", tvs::HasLines}, {"linesatroot", tvs::LinesAtRoot}}},
        {controlclass::ScrollBar, 0, {{"horz", sbs::Horz}, {"vert", sbs::Vert}}},
        {controlclass::TrackBar, 0, {{"horz", tbs::Horz}, {"vert", tbs::Vert}}},
    };
    return classes;
}

// Folds only ASCII A to Z, so the result does not depend on the locale, and other bytes must match
// exactly. Class names and flags are compared this way; statement words such as MENU, ITEM or END
// are compared with == and must be in upper case.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Takes a pointer range so that the same search works for the fixed window flag array and for a
// class's vector.
const Flag* FindFlag(const Flag* begin, const Flag* end, std::string_view word) {
    for (const Flag* f = begin; f != end; ++f) {
        if (SameWord(f->word, word)) return f;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lines and tokens.
enum class TokenKind { Word, Text };

// The kind keeps a quoted "END" apart from the statement END. For a Text the value has its quotes
// removed and its escapes resolved.
struct Token {
    TokenKind kind;
    std::string value;
};

// Recursive descent, one line at a time. Run reads a header line and hands over to ParseMenu or
// ParseDialog, which pull their own lines through NextLine up to their END. The position and
// tokens_ are shared by all of them, and each NextLine replaces tokens_, so a reference into it
// must not be used after the next line is read. One object parses one text, since nothing resets
// its state.
class Parser {
public:
    Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    bool Run(ResourceSet& out, std::string& error);

private:
    bool NextLine();  // false at the end; fills tokens_ (an empty line gives no tokens)
    bool Fail(const std::string& message);
    bool ParseMenu(const std::string& header);
    bool ParseMenuItems(std::vector<MenuItemTemplate>& items, int depth);
    bool ParseDialog(const std::string& header);
    bool ParseControl(DialogTemplate& dialog);
    bool Int(std::size_t index, const char* what, int& out);
    bool Text(std::size_t index, const char* what, std::string& out);
    bool NoMore(std::size_t count);
    static void NameOrNumber(const std::string& word, std::string& name, int& number);

    // Views, not copies: the text and its source name must outlive the parser.
    std::string_view text_;
    std::string_view source_;
    std::size_t pos_ = 0;
    int line_ = 0;
    std::vector<Token> tokens_;
    // Empty means no error so far; Run takes its verdict from this.
    std::string error_;
    ResourceSet set_;
    // Keys are a name or "#" and a number. A word cannot contain '#', so "#127" never meets a real
    // name. The sets are separate, so a menu and a dialog may share a number.
    std::set<std::string> menuKeys_, dialogKeys_;
};

// Returns false so that a caller can write return Fail(...). Only the first message is kept, which
// matters because outer levels may fail again: after a bad line inside a menu, ParseMenuItems also
// reports a missing END, and that second message is dropped. The line number is line_ at the
// moment of the call.
bool Parser::Fail(const std::string& message) {
    if (error_.empty()) error_ = std::string(source_) + ":" + std::to_string(line_) + ": " + message;
    return false;
}

bool Parser::NextLine() {
    tokens_.clear();
    // False comes back both at the end of the text and for a malformed line; only error_ tells the
    // two apart.
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    // Steps over the newline. For a last line without one this gives size + 1, which is why the
    // test above uses >=.
    pos_ = end + 1;
    ++line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked before the byte-wise split below. In valid UTF-8 no byte of a multi-byte character
    // equals a quote, blank, '#' or backslash, so the split cannot cut a character in half.
    if (!IsValidUtf8(line)) return Fail("the line is not valid UTF-8");

    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '#') break;  // a comment to the end of the line
        if (c == '"') {
            std::string value;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    value += d;  // tabs, ideographic spaces and all other bytes as they are
                    continue;
                }
                // A backslash as the last character of the line leaves closed false, so it is
                // reported as a missing quote. A text cannot run on to the next line.
                if (i >= line.size()) break;
                const char e = line[i++];
                if (e == '"' || e == '\\') value += e;
                else if (e == 't') value += '\t';
                else if (e == 'n') value += '\n';
                else return Fail(std::string("unknown escape \\") + e + " in a text (use \\\" \\\\ \\t \\n)");
            }
            if (!closed) return Fail("the text has no closing quote");
            tokens_.push_back({TokenKind::Text, std::move(value)});
            // No blank is required after the closing quote: "a""b" gives two texts.
            continue;
        }
        // A quote or '#' also ends a word, so ITEM 5"Open"#x gives the tokens ITEM, 5 and Open.
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' && line[i] != '#') ++i;
        tokens_.push_back({TokenKind::Word, std::string(line.substr(start, i - start))});
    }
    return true;
}

// Reads a decimal or 0x number with an optional minus from the token at index, where 0 is the
// statement word. For example "-0x10" gives -16. out is written only on success.
bool Parser::Int(std::size_t index, const char* what, int& out) {
    if (index >= tokens_.size() || tokens_[index].kind != TokenKind::Word) return Fail(std::string("expected ") + what);
    const std::string& w = tokens_[index].value;
    std::size_t i = 0;
    bool negative = false;
    if (i < w.size() && w[i] == '-') {
        negative = true;
        ++i;
    }
    int base = 10;
    // Requires at least one character after the prefix; a bare "0x" stays decimal and is refused
    // at the 'x'.
    if (w.size() > i + 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches a lone "-", which would otherwise pass the loop with no digits and count as 0.
    if (i >= w.size()) return Fail(std::string("expected ") + what + ", found '" + w + "'");
    std::int64_t v = 0;
    for (; i < w.size(); ++i) {
        const char c = w[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return Fail(std::string("expected ") + what + ", found '" + w + "'");
        v = v * base + d;
        // Testing after every digit keeps v below 2^32 before the next multiplication, so the
        // 64-bit value cannot overflow however long the word is.
        if (v > 0xFFFFFFFFLL) return Fail(std::string(what) + " '" + w + "' is too large");
    }
    if (negative) v = -v;
    // The loop lets through values up to 0xFFFFFFFF, so the int range is tested here with the sign
    // applied: -2147483648 passes, while 2147483648 and 0xFFFFFFFF are refused instead of wrapping
    // to negative numbers.
    if (v < INT32_MIN || v > INT32_MAX) return Fail(std::string(what) + " '" + w + "' is too large");
    out = static_cast<int>(v);
    return true;
}

// Accepts only a quoted token; a bare word is refused even where its meaning would be clear. An
// empty pair of quotes is a valid text.
bool Parser::Text(std::size_t index, const char* what, std::string& out) {
    if (index >= tokens_.size() || tokens_[index].kind != TokenKind::Text) {
        return Fail(std::string("expected ") + what + " in double quotes");
    }
    out = tokens_[index].value;
    return true;
}

// count includes the statement word, so a line "MENU name" is checked with NoMore(2).
bool Parser::NoMore(std::size_t count) {
    if (tokens_.size() <= count) return true;
    const Token& t = tokens_[count];
    return Fail("unexpected " + (t.kind == TokenKind::Text ? "\"" + t.value + "\"" : "'" + t.value + "'") +
                " after '" + tokens_[0].value + "'");
}

void Parser::NameOrNumber(const std::string& word, std::string& name, int& number) {
    // Nine digits at most, so the largest number is 999999999 and std::stoi cannot overflow. A
    // longer run of digits, or a word such as "-5", is taken as a name. Leading zeros are lost:
    // "007" and "7" are the same number.
    bool digits = !word.empty() && word.size() <= 9;
    for (char c : word) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        name.clear();
        number = std::stoi(word);
    } else {
        name = word;
        number = 0;
    }
}

bool Parser::Run(ResourceSet& out, std::string& error) {
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first word and make it
    // unknown.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    bool ok = true;
    while (ok && NextLine()) {
        if (tokens_.empty()) continue;
        const Token& head = tokens_[0];
        if (head.kind == TokenKind::Word && head.value == "MENU") {
            ok = ParseMenu(head.value);
        } else if (head.kind == TokenKind::Word && head.value == "DIALOG") {
            ok = ParseDialog(head.value);
        } else {
            ok = Fail("expected MENU or DIALOG, found '" + head.value + "'");
        }
    }
    // Tests error_ rather than ok: a malformed line between two templates ends the loop through
    // NextLine while ok is still true. Templates finished before the error are discarded with the
    // rest, so the caller gets all or nothing.
    if (!error_.empty()) {
        error = error_;
        out = ResourceSet{};
        return false;
    }
    // Replaces whatever out held before; nothing is appended.
    out = std::move(set_);
    return true;
}

bool Parser::ParseMenu(const std::string&) {
    if (tokens_.size() < 2 || tokens_[1].kind != TokenKind::Word) return Fail("MENU needs a name or number");
    if (!NoMore(2)) return false;
    MenuTemplate menu;
    NameOrNumber(tokens_[1].value, menu.name, menu.number);
    const std::string key = menu.name.empty() ? "#" + std::to_string(menu.number) : menu.name;
    // A repeated key is an error only within one text. Across texts the registry replaces the
    // earlier template instead.
    if (!menuKeys_.insert(key).second) return Fail("menu " + tokens_[1].value + " is defined twice");
    if (!ParseMenuItems(menu.items, 0)) return false;
    set_.menus.push_back(std::move(menu));
    return true;
}

// Reads items up to the END of its own level. A POPUP calls this again for its children, and the
// inner call uses up the inner END, so every level needs one. depth only selects the wording of
// the error at the bottom.
bool Parser::ParseMenuItems(std::vector<MenuItemTemplate>& items, int depth) {
    // The line of the MENU or POPUP header. A missing END is noticed only at the end of the text,
    // and the message should point to the block left open.
    const int start = line_;
    while (NextLine()) {
        if (tokens_.empty()) continue;
        const Token& head = tokens_[0];
        if (head.kind != TokenKind::Word) return Fail("expected ITEM, POPUP, SEPARATOR or END, found \"" + head.value + "\"");
        if (head.value == "END") return NoMore(1);
        MenuItemTemplate item;
        std::size_t next = 0;
        if (head.value == "SEPARATOR") {
            item.separator = true;
            next = 1;
        } else if (head.value == "ITEM") {
            // Command numbers are not checked for duplicates here, unlike the control numbers of a
            // dialog.
            if (!Int(1, "a command number after ITEM", item.id) || !Text(2, "the item's text", item.text)) return false;
            next = 3;
        } else if (head.value == "POPUP") {
            if (!Text(1, "the popup's text", item.text)) return false;
            item.popup = true;
            next = 2;
        } else {
            return Fail("expected ITEM, POPUP, SEPARATOR or END, found '" + head.value + "'");
        }
        // What is left on the line must be flags. A separator accepts none and a popup only
        // grayed, so "checked" on a popup ends in the error below.
        for (; next < tokens_.size(); ++next) {
            const Token& t = tokens_[next];
            if (t.kind == TokenKind::Word && SameWord(t.value, "grayed") && !item.separator) item.grayed = true;
            else if (t.kind == TokenKind::Word && SameWord(t.value, "checked") && !item.separator && !item.popup) item.checked = true;
            else return Fail("unknown menu item flag '" + t.value + "' (grayed, checked)");
        }
        // After this call tokens_ holds the popup's END line, so head must not be read any more.
        // The children are complete before the item is moved into its list.
        if (item.popup && !ParseMenuItems(item.children, depth + 1)) return false;
        items.push_back(std::move(item));
    }
    line_ = start;
    return Fail(depth == 0 ? "the menu has no END" : "the popup has no END");
}

// Statements may come in any order up to END. CONTROL lines add up in the order written, while a
// repeated CAPTION, FONT, RECT, STYLE or MENU overrides the earlier one. Only RECT is required.
bool Parser::ParseDialog(const std::string&) {
    if (tokens_.size() < 2 || tokens_[1].kind != TokenKind::Word) return Fail("DIALOG needs a name or number");
    if (!NoMore(2)) return false;
    DialogTemplate dialog;
    NameOrNumber(tokens_[1].value, dialog.name, dialog.number);
    const std::string key = dialog.name.empty() ? "#" + std::to_string(dialog.number) : dialog.name;
    if (!dialogKeys_.insert(key).second) return Fail("dialog " + tokens_[1].value + " is defined twice");
    const int start = line_;
    bool haveRect = false, haveStyle = false;
    std::set<int> ids;
    while (NextLine()) {
        if (tokens_.empty()) continue;
        const Token& head = tokens_[0];
        if (head.kind != TokenKind::Word) return Fail("expected a dialog statement, found \"" + head.value + "\"");
        const std::string& w = head.value;
        if (w == "END") {
            if (!NoMore(1)) return false;
            // Reported at the DIALOG line, since the END line says nothing about which dialog is
            // incomplete.
            if (!haveRect) {
                line_ = start;
                return Fail("dialog " + key + " has no RECT");
            }
            // A dialog without STYLE gets the frame every dialog of the suite has.
            if (!haveStyle) dialog.style = ws::Popup | ws::Caption | ws::SysMenu;
            set_.dialogs.push_back(std::move(dialog));
            return true;
        }
        if (w == "CAPTION") {
            if (!Text(1, "the caption", dialog.caption) || !NoMore(2)) return false;
        } else if (w == "FONT") {
            if (!Int(1, "the font size in points", dialog.fontSize) || !Text(2, "the font face", dialog.fontFace) ||
                !NoMore(3)) {
                return false;
            }
            // Without a FONT line this is not reached, and the template's defaults stay: 9 points
            // and an empty face.
            if (dialog.fontSize <= 0 || dialog.fontSize > 72) return Fail("font size " + tokens_[1].value + " is not 1..72");
        } else if (w == "RECT") {
            if (!Int(1, "x", dialog.x) || !Int(2, "y", dialog.y) || !Int(3, "width", dialog.cx) ||
                !Int(4, "height", dialog.cy) || !NoMore(5)) {
                return false;
            }
            if (dialog.cx < 0 || dialog.cy < 0) return Fail("a dialog's width and height cannot be negative");
            haveRect = true;
        } else if (w == "STYLE") {
            // Starts from zero, so a second STYLE line replaces the first. STYLE with no words
            // leaves style 0 and still counts as given, which suppresses the default frame at END.
            dialog.style = 0;
            for (std::size_t i = 1; i < tokens_.size(); ++i) {
                const Flag* f = tokens_[i].kind == TokenKind::Word
                                    ? FindFlag(std::begin(kWindowFlags), std::end(kWindowFlags), tokens_[i].value)
                                    : nullptr;
                if (!f) return Fail("unknown dialog style '" + tokens_[i].value + "'");
                dialog.style |= f->bits;
            }
            haveStyle = true;
        } else if (w == "MENU") {
            if (tokens_.size() < 2 || tokens_[1].kind != TokenKind::Word) return Fail("MENU in a dialog needs a menu name");
            if (!NoMore(2)) return false;
            // Only the name is stored. Nothing looks the menu up here, so it may be defined later
            // or in another text.
            dialog.menu = tokens_[1].value;
        } else if (w == "CONTROL") {
            if (!ParseControl(dialog)) return false;
            // ParseControl appends a control whenever it succeeds, so back() is the one just read.
            const int id = dialog.controls.back().id;
            // Several statics may share -1; other numbers name one control.
            if (id != -1 && !ids.insert(id).second) return Fail("control number " + std::to_string(id) + " is used twice");
        } else {
            return Fail("expected CAPTION, FONT, RECT, STYLE, MENU, CONTROL or END, found '" + w + "'");
        }
    }
    // Also reached after a malformed line; then the earlier message stands and this one is
    // ignored.
    line_ = start;
    return Fail("dialog " + key + " has no END");
}

// Reads class, number, text, x, y, width, height and then flags. CONTROL button 1 "OK" 10 20 50 14
// defpush tabstop gives controlStyle bs::DefPush and style Child, Visible and TabStop. The control
// joins the dialog only once the whole line is good.
bool Parser::ParseControl(DialogTemplate& dialog) {
    DialogControlTemplate c;
    if (tokens_.size() < 2 || tokens_[1].kind != TokenKind::Word) return Fail("CONTROL needs a class name");
    const ClassFlags* cls = nullptr;
    for (const ClassFlags& k : ControlClasses()) {
        if (SameWord(k.className, tokens_[1].value)) cls = &k;
    }
    if (!cls) {
        return Fail("unknown control class '" + tokens_[1].value +
                    "' (button, static, edit, listbox, combobox, treeview, scrollbar, trackbar)");
    }
    // Takes the table's spelling, so "BUTTON" in a text still yields the registered class name.
    c.className = cls->className;
    if (!Int(2, "the control number", c.id) || !Text(3, "the control's text", c.text) || !Int(4, "x", c.x) ||
        !Int(5, "y", c.y) || !Int(6, "width", c.cx) || !Int(7, "height", c.cy)) {
        return false;
    }
    if (c.cx < 0 || c.cy < 0) return Fail("a control's width and height cannot be negative");
    // Controls start out visible, so a text needs a word only to hide one. Flags apply from left
    // to right: "hidden visible" ends up visible.
    c.style = ws::Child | ws::Visible;
    for (std::size_t i = 8; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (t.kind != TokenKind::Word) return Fail("unexpected text \"" + t.value + "\" among the control's flags");
        if (SameWord(t.value, "hidden")) {
            c.style &= ~ws::Visible;
            continue;
        }
        // The class's own flags are tried before the window flags, so a word present in both
        // tables would go to controlStyle.
        if (const Flag* f = FindFlag(cls->flags.data(), cls->flags.data() + cls->flags.size(), t.value)) {
            // The last type flag wins: "radio autoradio" leaves only AutoRadio under the mask.
            // Bits outside the mask, set by earlier flags, are kept.
            if (f->isType) c.controlStyle = (c.controlStyle & ~cls->typeMask) | f->bits;
            else c.controlStyle |= f->bits;
            continue;
        }
        if (const Flag* f = FindFlag(std::begin(kWindowFlags), std::end(kWindowFlags), t.value)) {
            c.style |= f->bits;
            continue;
        }
        return Fail("unknown flag '" + t.value + "' for a " + cls->className + " control");
    }
    dialog.controls.push_back(std::move(c));
    return true;
}

}  // namespace

// A fresh parser for each call, so duplicate checks and line numbers start anew with every text.
bool ParseResourceText(std::string_view text, std::string_view sourceName, ResourceSet& out, std::string& error) {
    Parser parser(text, sourceName);
    return parser.Run(out, error);
}

// Parses into a local set first and touches the registry only after the whole text has passed.
// Loading a text again replaces the templates it registered before.
bool LoadResourceText(std::string_view text, std::string_view sourceName, std::string& error) {
    ResourceSet set;
    if (!ParseResourceText(text, sourceName, set, error)) return false;
    for (MenuTemplate& m : set.menus) RegisterMenuTemplate(std::move(m));
    for (DialogTemplate& d : set.dialogs) RegisterDialogTemplate(std::move(d));
    return true;
}

bool LoadEmbeddedResources(std::string& error) {
    for (const EmbeddedResourceFile& f : EmbeddedResourceFiles()) {
        // A view over the embedded bytes with an explicit size, so no terminating zero is needed.
        // The templates hold their own strings and do not point into these bytes afterwards.
        const std::string_view text(reinterpret_cast<const char*>(f.bytes), f.size);
        // The file name becomes the prefix of an error message. Stopping here leaves the later
        // files unloaded.
        if (!LoadResourceText(text, f.name, error)) return false;
    }
    return true;
}

}  // namespace plat
