// The desktop's scale factor on high-density screens: how many device pixels
// the display gives one pixel of the desktop's look (fonts, title bars,
// borders). Drivers report it; both parse it here the same way.
#pragma once

// A factor from text such as "2" or "1.5": in [1, 4], rounded to the nearest
// quarter. False for anything else (empty, not a number, out of range).
bool DisplayScaleFromText(const char* text, double* scale);
// The factor for a resolution in dots per inch (Xft.dpi): dpi / 96 rounded to
// the nearest quarter, within [1, 4]. False for a value that is no resolution.
bool DisplayScaleFromDpi(double dpi, double* scale);
// OS2_SCALE when it is set and valid; an invalid value is reported on
// standard error once and ignored. False when it gives no factor.
bool DisplayScaleFromEnvironment(double* scale);
