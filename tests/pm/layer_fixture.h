// A started console layer on the headless display, torn down after each test,
// and small queries of windows and menus the tests read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "held_paints.h"
#include "console/registry.h"
#include "display/headless/headless.h"
#include "hooks/console_hooks.h"
#include "os2.h"
#include "pm/console_view.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pmwin/core/display_state.h"

class ConsoleLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleRegistry();
    ASSERT_EQ(StartConsoleLayer(), 1);
    Pump();
    ASSERT_NE(ConsoleTable, nullptr);
    ASSERT_EQ(ConsoleTable->count, 1);
    standardIo = ConsoleTable->records[0];
  }
  void TearDown() override {
    TermConsoleLayer();
    ResetConsoleRegistry();
    ResetConsoleHooks();
  }

  // Dispatches what is waiting; false when the quit message was taken.
  static bool Pump() {
    const bool going = PumpMessages(0) != 0;
    DispatchHeldPaints(hab);
    return going;
  }

  ConsoleRecord* standardIo = nullptr;
};

inline std::string WindowText(HWND window) {
  char text[256] = {};
  WinQueryWindowText(window, sizeof text, text);
  return text;
}

inline std::string ItemText(HWND menu, USHORT id) {
  char text[256] = {};
  WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
  return text;
}

inline HWND SubmenuOf(HWND menu, USHORT id) {
  MENUITEM item = {};
  WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item));
  return item.hwndSubMenu;
}

inline bool ItemChecked(HWND menu, USHORT id) {
  MRESULT attributes = WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE), MPFROMSHORT(MIA_CHECKED));
  return (SHORT1FROMMR(attributes) & MIA_CHECKED) != 0;
}

inline LONG ItemCount(HWND menu) { return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0))); }

inline USHORT ItemIdAt(HWND menu, SHORT position) {
  return SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), 0));
}

inline bool TitleHighlighted(const ConsoleRecord* console) {
  return WinSendMsg(WinWindowFromID(console->frameWindow, FID_TITLEBAR), TBM_QUERYHILITE, 0, 0) != 0;
}

inline SWP PositionOf(HWND window) {
  SWP swp = {};
  WinQueryWindowPos(window, &swp);
  return swp;
}

// How many consoles carry a mark of the active console (checked item or
// highlighted title bar); exactly one should.
inline int MarkedConsoles() {
  int marked = 0;
  for (LONG i = 0; i < ConsoleTable->count; ++i) {
    ConsoleRecord* c = ConsoleTable->records[i];
    if (ItemChecked(hwndWindowsMenu, WindowsMenuId(c)) || TitleHighlighted(c)) ++marked;
  }
  return marked;
}

// The screen as presented, read back from the headless display.
// The pixels of a rectangle of a window, given in the window's PM terms
// (origin bottom left), read from the screen after everything is presented.
inline std::vector<uint32_t> WindowPixels(HWND window, RECTL rect) {
  PumpMessages(0);
  DispatchHeldPaints(hab);
  PmDisplayFlush();
  POINTL corners[2] = {{rect.xLeft, rect.yBottom}, {rect.xRight, rect.yTop}};
  WinMapWindowPoints(window, HWND_DESKTOP, corners, 2);
  const int screenHeight = HeadlessHeight();
  std::vector<uint32_t> pixels;
  for (LONG y = corners[1].y - 1; y >= corners[0].y; --y)
    for (LONG x = corners[0].x; x < corners[1].x; ++x) pixels.push_back(HeadlessPixel(x, screenHeight - 1 - y));
  return pixels;
}

inline void SaveScreenshot(const char* name) {
  PumpMessages(0);
  DispatchHeldPaints(hab);
  PmDisplayFlush();
  const char* dir = std::getenv("VELLIX_ARTEFACTS");
  const std::string folder = dir ? dir : testing::TempDir();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string path = folder + "/" + name + ".png";
  std::string error;
  EXPECT_TRUE(HeadlessSavePng(path, &error)) << path << ": " << error;
}
