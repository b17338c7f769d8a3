// Edit class: single line, number-only, multi-line. The text is the window's text.
#include "platform/win/control_internal.h"

namespace plat::detail {

namespace {
// Edits text by building a temporary EditModel from the window's text and style, changing it and
// writing the result back. No text is kept in the control's record, so the window's text is the
// one copy that counts. Typed characters pass through EditTypeAction, whose SetWindowText leads to
// the msg::SetText case of EditProc, and that is where en::Change is sent.
EditModel ModelOf(Window w) {
    EditModel m;
    const ControlState* s = GetState(w, ControlKind::Edit);
    if (s) {
        m.numberOnly = s->style & es::Number;
        m.multiLine = s->style & es::MultiLine;
    }
    m.text = GetWindowText(w);
    return m;
}

void DropLastCodePoint(std::string& text) {
    // A line break counts as one character, so both of its bytes go together.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
        return;
    }
    // Steps back over UTF-8 continuation bytes to the lead byte and cuts there: for 61 C3 A9, n
    // goes from 3 to 2 and one byte, 61, remains.
    std::size_t n = text.size();
    while (n > 0 && (static_cast<unsigned char>(text[n - 1]) & 0xC0) == 0x80) --n;
    text.resize(n > 0 ? n - 1 : 0);
}
}  // namespace

bool EditTypeAction(Window w, char32_t c) {
    EditModel m = ModelOf(w);
    // Backspace is handled before TypeChar, so the number-only rule cannot refuse it. On empty
    // text it reports false and writes nothing.
    if (c == 0x08) {
        if (m.text.empty()) return false;
        DropLastCodePoint(m.text);
    } else if (!m.TypeChar(c)) {
        return false;
    }
    SetWindowText(w, m.text);
    return true;
}

LResult EditProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::Edit, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::Edit);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    switch (message) {
    case msg::Create:
        return 0;
    case ctl::GetDlgCode:
        // Only a multi-line edit asks for Return; in a single-line one the key stays free for the
        // dialog.
        return dlgc::WantArrows | ((s->style & es::MultiLine) ? dlgc::WantReturn : 0);
    case msg::SetText: {
        // Reported only when the text really changes, so a refresh that writes the same text
        // again does not look like an edit.
        const std::string before = GetWindowText(w);
        const LResult r = DefaultWindowProc(w, message, wParam, lParam);
        if (GetWindowText(w) != before) NotifyCommand(w, en::Change);
        return r;
    }
    case msg::Char:
        EditTypeAction(w, static_cast<char32_t>(wParam));
        return 0;
    case msg::LButtonDown:
        SetFocus(w);
        return 0;
    case msg::SetFocus:
        NotifyCommand(w, en::SetFocus);
        return 0;
    case msg::KillFocus:
        NotifyCommand(w, en::KillFocus);
        return 0;
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

}  // namespace plat::detail
