// Dialog-unit conversion (the font's base is taken by the dialog manager).
#include "pmwin/controls/dialog_units.h"

namespace {

int ScaleRounded(int units, int numerator, int denominator) {
  long long scaled = static_cast<long long>(units) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / denominator : -((-scaled + half) / denominator));
}

}  // namespace

int DialogUnitsToPixelsX(int units, const DialogUnitBase& base) { return ScaleRounded(units, base.charWidth, 4); }

int DialogUnitsToPixelsY(int units, const DialogUnitBase& base) { return ScaleRounded(units, base.charHeight, 8); }
