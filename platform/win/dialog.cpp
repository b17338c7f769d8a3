// Dialog manager.
#include "platform/win/dialog.h"

#include "platform/win/styles.h"

namespace plat {

namespace {
// a * b / c rounded to nearest, halves away from zero.
int MulDivRound(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    const long long q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return static_cast<int>(q);
}
}  // namespace

DialogBaseUnits DialogBaseUnitsForFont(int points) {
    if (points <= 0) points = 9;
    DialogBaseUnits base;
    base.y = MulDivRound(points, 4, 3);
    base.x = (base.y + 1) / 2;
    return base;
}

int DialogUnitsToPixelsX(int units, DialogBaseUnits base) {
    return MulDivRound(units, base.x, 4);
}

int DialogUnitsToPixelsY(int units, DialogBaseUnits base) {
    return MulDivRound(units, base.y, 8);
}

}  // namespace plat

namespace plat {

namespace {
bool CanFocus(const NavControl& c) {
    return c.enabled && c.visible && !c.isStatic;
}

// The group of control i: from the nearest control at or before i with the Group style (or the
// first control) up to the next control with the Group style.
void GroupBounds(const std::vector<NavControl>& controls, int i, int& first, int& last) {
    const int n = static_cast<int>(controls.size());
    first = i;
    while (first > 0 && !(controls[first].style & ws::Group)) --first;
    last = i + 1;
    while (last < n && !(controls[last].style & ws::Group)) ++last;
    --last;
}
}  // namespace

NavResult NavigateDialog(const std::vector<NavControl>& controls, int current, NavKey key) {
    NavResult r;
    const int n = static_cast<int>(controls.size());
    if (current < -1 || current >= n) current = -1;
    switch (key) {
    case NavKey::Escape:
        r.command = dlgid::Cancel;
        return r;
    case NavKey::Enter: {
        if (current >= 0 && controls[current].isPushButton) {
            r.command = controls[current].id;
            return r;
        }
        r.command = dlgid::Ok;
        for (const NavControl& c : controls) {
            if (c.isDefPush) {
                r.command = c.id;
                break;
            }
        }
        // A default button that cannot be pressed gives nothing.
        for (const NavControl& c : controls) {
            if (c.id == r.command && c.isPushButton && !c.enabled) r.command = 0;
        }
        return r;
    }
    case NavKey::Tab:
    case NavKey::ShiftTab: {
        if (n == 0) return r;
        const int step = key == NavKey::Tab ? 1 : n - 1;
        int i = current < 0 ? (key == NavKey::Tab ? n - 1 : 0) : current;
        for (int k = 0; k < n; ++k) {
            i = (i + step) % n;
            if (CanFocus(controls[i]) && (controls[i].style & ws::TabStop)) {
                if (i != current) r.focus = i;
                return r;
            }
        }
        return r;
    }
    case NavKey::Up:
    case NavKey::Down:
    case NavKey::Left:
    case NavKey::Right: {
        if (current < 0) return r;
        int first, last;
        GroupBounds(controls, current, first, last);
        const int size = last - first + 1;
        const bool forward = key == NavKey::Down || key == NavKey::Right;
        int i = current;
        for (int k = 1; k < size; ++k) {
            i = first + ((i - first + (forward ? 1 : size - 1)) % size);
            if (CanFocus(controls[i])) {
                r.focus = i;
                r.clickFocus = controls[i].isAutoRadio;
                return r;
            }
        }
        return r;
    }
    }
    return r;
}

}  // namespace plat
