// Parsing the desktop's scale factor (OS2_SCALE, a resolution in dpi).
#include "display/scale.h"

#include <errno.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "crt.h"

namespace {

double Quarter(double value) { return std::round(value * 4.0) / 4.0; }

}  // namespace

bool DisplayScaleFromText(const char* text, double* scale) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtod sets errno only on failure, so a stale error would reject good text.
  errno = 0;
  double value = strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value)) return false;
  // Rounding precedes the range test: "0.9" becomes 1.0 and passes, "0.8" becomes 0.75 and fails.
  value = Quarter(value);
  if (value < 1.0 || value > 4.0) return false;
  *scale = value;
  return true;
}

bool DisplayScaleFromDpi(double dpi, double* scale) {
  if (!std::isfinite(dpi) || dpi <= 0) return false;
  // Out-of-range results are clamped, not refused as for text: 72 dpi gives 0.75, stored as 1.0.
  double value = Quarter(dpi / 96.0);
  *scale = value < 1.0 ? 1.0 : value > 4.0 ? 4.0 : value;
  return true;
}

bool DisplayScaleFromEnvironment(double* scale) {
  const char* text = getenv("OS2_SCALE");
  if (!text || !*text) return false;
  if (DisplayScaleFromText(text, scale)) return true;
  // Static, so reopening the display does not repeat the message.
  static bool told = false;
  if (!told) {
    told = true;
    fprintf(stderr, "%s: OS2_SCALE=%s is not a scale from 1 to 4; ignored\n", CrtProgramName(), text);
  }
  return false;
}
