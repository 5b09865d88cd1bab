// The application's icon, kept for the display drivers: the program hands
// over its PNG images once, the driver decodes them when it opens.
#include <vector>

#include "display/driver.h"
#include "os2.h"

namespace {

std::vector<DisplayIconImage>& Images() {
  static std::vector<DisplayIconImage> images;
  return images;
}

}  // namespace

const std::vector<DisplayIconImage>& DisplayApplicationIcon() { return Images(); }

BOOL WinSetApplicationIcon(const BYTE* const* ppbPng, const ULONG* pcbPng, ULONG cImages) {
  if (!ppbPng || !pcbPng || cImages == 0) return FALSE;
  std::vector<DisplayIconImage> images;
  for (ULONG i = 0; i < cImages; ++i) {
    if (!ppbPng[i] || pcbPng[i] == 0) return FALSE;
    images.push_back(DisplayIconImage{ppbPng[i], pcbPng[i]});
  }
  Images() = std::move(images);
  return TRUE;
}
