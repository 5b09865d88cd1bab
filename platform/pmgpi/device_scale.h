// The device scale: device pixels per desktop pixel of the window chrome and
// the fonts' nominal sizes, set by the window layer when the display opens.
// Positions and sizes the program sees are device pixels; what scales is how
// big text and chrome are drawn, so glyphs are rasterised at their final size.
#pragma once

double DeviceScale();
// Fonts made after this are sized for the new scale.
void SetDeviceScale(double scale);
// A length of the chrome (a border, a gap, a button) in whole device pixels:
// rounded, and a non-zero length never below one pixel.
int DevicePixels(int length);
