// Chooses the display driver: OS2_DISPLAY=headless[:WxH] gives the headless
// driver (tests), anything else the X11 driver on $DISPLAY; and completes a
// driver's table with defaults.
#include <cstdlib>
#include <cstring>

#include "display/driver.h"

const DisplayDriver* DisplaySelectDriver() {
  const char* which = getenv("OS2_DISPLAY");
  if (which && strncmp(which, "headless", 8) == 0 && (which[8] == 0 || which[8] == ':')) return &headlessDisplayDriver;
  return &x11DisplayDriver;
}

DisplayDriver DisplayCompleteDriver(const DisplayDriver& driver) {
  DisplayDriver full = driver;
  if (!full.name) full.name = "unnamed";
  if (!full.open) full.open = [](int*, int*, std::string*) { return false; };
  if (!full.close) full.close = [] {};
  if (!full.eventFd) full.eventFd = [] { return -1; };
  if (!full.pending) full.pending = [] { return false; };
  if (!full.nextEvent) full.nextEvent = [](DisplayEvent*) { return false; };
  if (!full.present) full.present = [](const DisplayFramebuffer*, const DisplayRect*, int) {};
  if (!full.flush) full.flush = [] {};
  if (!full.setTitle) full.setTitle = [](const char*) {};
  if (!full.showPointer) full.showPointer = [](bool) {};
  if (!full.clipboardSet) full.clipboardSet = [](const char*, size_t) {};
  if (!full.refreshMicros) full.refreshMicros = [] { return 0; };
  if (!full.scale) full.scale = [] { return 1.0; };
  // Separate windows need at least a way to make them and to show their
  // pixels; the other window entries default to doing nothing.
  if (!full.separateWindows || !full.createWindow || !full.presentWindow) full.separateWindows = [] { return false; };
  if (!full.createWindow) full.createWindow = [](const DisplayWindowShape*) { return 0; };
  if (!full.destroyWindow) full.destroyWindow = [](int) {};
  if (!full.placeWindow) full.placeWindow = [](int, int, int, int, int) {};
  if (!full.showWindow) full.showWindow = [](int, bool) {};
  if (!full.setWindowState) full.setWindowState = [](int, DisplayWindowState) { return false; };
  if (!full.setWindowTitle) full.setWindowTitle = [](int, const char*) {};
  if (!full.setWindowOwner) full.setWindowOwner = [](int, int, bool) {};
  if (!full.activateWindow) full.activateWindow = [](int) {};
  if (!full.presentWindow) full.presentWindow = [](int, const DisplayFramebuffer*, const DisplayRect*, int) {};
  if (!full.moveRows) full.moveRows = [](int, const DisplayRect*, int) { return false; };
  if (!full.awaitPlacement) full.awaitPlacement = [](int, int*, int*, int*, int*) { return false; };
  return full;
}
