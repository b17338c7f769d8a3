// The dialog manager: dialogs built from templates (resource.h), the default dialog behaviour,
// the dialog item helpers and keyboard navigation between controls.
// Does: the one rule from dialog units to pixels. Does not: draw (hosts present dialogs).
#pragma once

namespace plat {

// Dialog units to pixels. One fixed rule, independent of installed fonts: the dialog font's base
// unit height is its pixel height at 96 dpi, round(points * 4 / 3), and its base unit width is half
// of that, rounded up (9 points: 6 x 12, 8 points: 6 x 11). A horizontal dialog unit is a quarter
// of the base width, a vertical one an eighth of the base height; pixels are rounded to nearest.
struct DialogBaseUnits {
    int x = 6;
    int y = 12;
};
DialogBaseUnits DialogBaseUnitsForFont(int points);
int DialogUnitsToPixelsX(int units, DialogBaseUnits base);
int DialogUnitsToPixelsY(int units, DialogBaseUnits base);

}  // namespace plat
