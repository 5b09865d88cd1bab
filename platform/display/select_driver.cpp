// Chooses the display driver: OS2_DISPLAY=headless[:WxH] gives the headless
// driver (tests), anything else the X11 driver on $DISPLAY.
#include <cstdlib>
#include <cstring>

#include "display/driver.h"

const DisplayDriver* DisplaySelectDriver() {
  const char* which = getenv("OS2_DISPLAY");
  if (which && strncmp(which, "headless", 8) == 0 && (which[8] == 0 || which[8] == ':')) return &headlessDisplayDriver;
  return &x11DisplayDriver;
}
