// The device scale (see device_scale.h).
#include "pmgpi/device_scale.h"

#include <cmath>

namespace {
double gScale = 1.0;
}

double DeviceScale() { return gScale; }

// A scale outside 1 to 4 becomes 1, and so does NaN, because comparisons with it are false.
void SetDeviceScale(double scale) { gScale = scale >= 1.0 && scale <= 4.0 ? scale : 1.0; }

int DevicePixels(int length) {
  if (length == 0 || gScale == 1.0) return length;
  int scaled = static_cast<int>(std::lround(length * gScale));
  if (scaled == 0) return length > 0 ? 1 : -1;
  return scaled;
}
