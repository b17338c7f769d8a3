// Dialog manager.
#include "platform/win/dialog.h"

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
