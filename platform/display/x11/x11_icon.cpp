// The window's icon: the application's PNG images, decoded into the
// _NET_WM_ICON property (for each size: width, height, then the pixels as
// 0xAARRGGBB, one per 32-bit item; Xlib wants each item in a long).
#include <X11/Xatom.h>
#include <png.h>

#include <vector>

#include "display/x11/x11_internal.h"

namespace {

// Appends one image to the property's items; false when it does not decode.
bool AppendIcon(const DisplayIconImage& image, std::vector<long>* items) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, image.png, image.size)) return false;
  // BGRA bytes are 0xAARRGGBB words on a little-endian machine; spelled out
  // below so that the byte order does not matter.
  png.format = PNG_FORMAT_BGRA;
  if (png.width == 0 || png.width > 1024 || png.height == 0 || png.height > 1024) {
    png_image_free(&png);
    return false;
  }
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return false;
  items->push_back(static_cast<long>(png.width));
  items->push_back(static_cast<long>(png.height));
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    items->push_back(static_cast<long>(static_cast<unsigned long>(pixels[i + 3]) << 24 |
                                       static_cast<unsigned long>(pixels[i + 2]) << 16 |
                                       static_cast<unsigned long>(pixels[i + 1]) << 8 | pixels[i]));
  return true;
}

}  // namespace

void X11SetIcon(X11State& s) {
  std::vector<long> items;
  for (const DisplayIconImage& image : DisplayApplicationIcon()) AppendIcon(image, &items);
  if (items.empty()) return;
  const Atom netWmIcon = XInternAtom(s.display, "_NET_WM_ICON", False);
  XChangeProperty(s.display, s.window, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}
