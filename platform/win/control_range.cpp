// Scroll bar and track bar classes: a range with a position.
#include "platform/win/control_internal.h"

namespace plat::detail {

// Handles the messages of two controls that hold a range and a position, and reports their use to
// the parent. Each procedure offers a message to CommonControlMessage first, then works on the
// RangeModel in the window's state, and leaves the rest to DefaultWindowProc. On a key the scroll
// bar only reports what is asked for, while the track bar moves itself through TrackBarMoveAction
// before it reports. That function reads the position back after SetPos, so the parent hears the
// value the model settled on.
void TrackBarMoveAction(Window w, int position, std::uint32_t code) {
    ControlState* s = GetState(w, ControlKind::TrackBar);
    if (!s) return;
    s->range.SetPos(position);
    NotifyScroll(w, s->style & tbs::Vert, code, s->range.pos);
}

LResult ScrollBarProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::ScrollBar, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::ScrollBar);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    RangeModel& r = s->range;
    const bool vertical = s->style & sbs::Vert;
    switch (message) {
    case msg::Create:
        r.SetRange(0, 100);
        r.pos = 0;
        return 0;
    case ctl::GetDlgCode: return dlgc::WantArrows;
    case sbm::SetRange:
        // The cast through the signed pointer-sized type keeps a negative minimum intact: -5
        // arrives as a huge unsigned wParam and comes out as -5.
        r.SetRange(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
        return 1;
    case sbm::GetMin: return r.min;
    case sbm::GetMax: return r.max;
    case sbm::SetPos: {
        const int old = r.pos;
        r.SetPos(static_cast<int>(static_cast<std::intptr_t>(wParam)));
        return old;
    }
    case sbm::GetPos: return r.pos;
    case msg::KeyDown: {
        // The bar reports what the key asks for; its owner moves it.
        const int k = static_cast<int>(wParam);
        std::uint32_t code;
        if (k == (vertical ? key::Up : key::Left)) code = sb::LineUp;
        else if (k == (vertical ? key::Down : key::Right)) code = sb::LineDown;
        else if (k == key::PageUp) code = sb::PageUp;
        else if (k == key::PageDown) code = sb::PageDown;
        else if (k == key::Home) code = sb::Top;
        else if (k == key::End) code = sb::Bottom;
        else break;
        // The 0 is no real position. The bar's own r.pos stays as it is until a message such as
        // sbm::SetPos changes it.
        NotifyScroll(w, vertical, code, 0);
        NotifyScroll(w, vertical, sb::EndScroll, 0);
        return 0;
    }
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

LResult TrackBarProc(Window w, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult out = 0;
    if (CommonControlMessage(w, ControlKind::TrackBar, message, wParam, lParam, out)) return out;
    ControlState* s = GetState(w, ControlKind::TrackBar);
    if (!s) return DefaultWindowProc(w, message, wParam, lParam);
    RangeModel& r = s->range;
    const bool vertical = s->style & tbs::Vert;
    switch (message) {
    case msg::Create:
        r.SetRange(0, 100);
        r.pageSize = 20;
        return 0;
    case ctl::GetDlgCode: return dlgc::WantArrows;
    case tbm::SetRange:
        r.SetRange(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam));
        return 0;
    case tbm::GetMin: return r.min;
    case tbm::GetMax: return r.max;
    // The position comes in lParam here, while sbm::SetPos takes it in wParam.
    case tbm::SetPos: r.SetPos(static_cast<int>(lParam)); return 0;
    case tbm::GetPos: return r.pos;
    case tbm::SetLineSize: {
        const int old = r.lineSize;
        r.lineSize = static_cast<int>(lParam);
        return old;
    }
    case tbm::SetPageSize: {
        const int old = r.pageSize;
        r.pageSize = static_cast<int>(lParam);
        return old;
    }
    case msg::KeyDown: {
        const int k = static_cast<int>(wParam);
        int to = r.pos;
        std::uint32_t code;
        // Both arrow pairs work in either orientation. The target may leave the range, as from 10
        // with a page of 20, where PageUp asks for -10; SetPos has the last word on it.
        if (k == key::Left || k == key::Up) code = sb::LineUp, to -= r.lineSize;
        else if (k == key::Right || k == key::Down) code = sb::LineDown, to += r.lineSize;
        else if (k == key::PageUp) code = sb::PageUp, to -= r.pageSize;
        else if (k == key::PageDown) code = sb::PageDown, to += r.pageSize;
        else if (k == key::Home) code = sb::Top, to = r.min;
        else if (k == key::End) code = sb::Bottom, to = r.max;
        else break;
        TrackBarMoveAction(w, to, code);
        NotifyScroll(w, vertical, sb::EndScroll, r.pos);
        return 0;
    }
    case msg::LButtonDown: {
        // A click puts the thumb where the mouse is, along the bar.
        SetFocus(w);
        const Rect c = GetClientRect(w);
        const int length = vertical ? c.Height() : c.Width();
        const int at = vertical ? PointY(lParam) : PointX(lParam);
        // Dividing by length - 1 maps the first pixel to min and the last to max, and adding half
        // the divisor rounds to nearest. On a bar of 201 pixels with range 0 to 100, a click at 51
        // gives (5100 + 100) / 200 = 26. A bar of one pixel or less would divide by zero or less,
        // so it does not move.
        if (length > 1) TrackBarMoveAction(w, r.min + (at * (r.max - r.min) + (length - 1) / 2) / (length - 1), sb::ThumbPosition);
        NotifyScroll(w, vertical, sb::EndScroll, r.pos);
        return 0;
    }
    default:
        break;
    }
    return DefaultWindowProc(w, message, wParam, lParam);
}

}  // namespace plat::detail
