// Dialog units: a horizontal unit is a quarter of the system font's average
// character width, a vertical unit an eighth of its height, so that dialogs
// laid out in these units fit their text whatever the font.
#pragma once

struct DialogUnitBase {
  int charWidth;   // average character width in pixels
  int charHeight;  // character cell height (maximum baseline extent) in pixels
};

// The base from the system font (a fixed fallback while no font is there).
DialogUnitBase DialogUnitBaseOfSystemFont();

// Conversions, rounded to the nearest pixel; negative values round the same
// way as positive ones, so a position and its mirror stay symmetric.
int DialogUnitsToPixelsX(int units, const DialogUnitBase& base);
int DialogUnitsToPixelsY(int units, const DialogUnitBase& base);
