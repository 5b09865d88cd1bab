// Frames as a user sees and works them: the menu bar and its pull-downs by
// mouse and keyboard, the system menu, title bar, border, min/max buttons and
// scroll bar; screenshots of a tidy desktop saved as artefacts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame_flags.h"
#include "pm_fixture.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

enum : USHORT {
  ID_FILE = 101,
  ID_EDIT = 102,
  ID_SAVE = 201,
  ID_LINES = 202,
  ID_EXIT = 203,
  ID_CLEAR = 301,
  ID_COPY = 302
};

std::vector<USHORT> gCommands;
std::vector<std::pair<USHORT, USHORT>> gScrolls;  // command, position

MRESULT EXPENTRY DeskProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      RECTL r;
      HPS hps = WinBeginPaint(hwnd, 0, &r);
      WinFillRect(hps, &r, CLR_DARKGRAY);
      WinEndPaint(hps);
      return 0;
    }
    case WM_COMMAND: gCommands.push_back(SHORT1FROMMP(mp1)); return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY TextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      RECTL r;
      HPS hps = WinBeginPaint(hwnd, 0, &r);
      WinFillRect(hps, &r, CLR_WHITE);
      RECTL all;
      WinQueryWindowRect(hwnd, &all);
      GpiSetColor(hps, CLR_BLACK);
      const char* lines[] = {"C:\\> dir", " Volume in drive C is VELLIX", " Directory of C:\\", "CONFIG   SYS"};
      for (int i = 0; i < 4; ++i) {
        POINTL p{2, all.yTop - 16 * (i + 1) + 4};
        GpiCharStringAt(hps, &p, (LONG)strlen(lines[i]), lines[i]);
      }
      WinEndPaint(hps);
      return 0;
    }
    case WM_VSCROLL: gScrolls.push_back({SHORT2FROMMP(mp2), SHORT1FROMMP(mp2)}); return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FrameChrome : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    gCommands.clear();
    gScrolls.clear();
    ASSERT_TRUE(WinRegisterClass(hab, "DESK", DeskProc, CS_SIZEREDRAW, 0));
    ASSERT_TRUE(WinRegisterClass(hab, "TEXT", TextProc, CS_SIZEREDRAW, 0));
  }

  // A main frame with a menu bar built item by item, as the console layer does.
  void MakeMainFrame(bool maximised = true) {
    ULONG fcf = MAIN_FRAME_FCF;
    mainFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fcf, "DESK", "", 0, 0, 0, &mainClient);
    ASSERT_NE(mainFrame, 0u);
    WinSendMsg(mainFrame, WM_SETICON, (MPARAM)(uintptr_t)WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, TRUE), 0);
    if (maximised) WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, 0, 0, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MAXIMIZE);
    menuBar = WinCreateMenu(mainFrame, nullptr);
    WinSetWindowBits(menuBar, QWL_STYLE, MS_ACTIONBAR, MS_ACTIONBAR);
    fileMenu = WinCreateMenu(menuBar, nullptr);
    Insert(fileMenu, 0, MIS_TEXT, ID_SAVE, "Save As...");
    Insert(fileMenu, 1, MIS_TEXT, ID_LINES, "Set Lines Between Clears...");
    Insert(fileMenu, 2, MIS_SEPARATOR, 0, nullptr);
    Insert(fileMenu, 3, MIS_TEXT, ID_EXIT, "Exit");
    Insert(menuBar, 0, MIS_TEXT | MIS_SUBMENU, ID_FILE, "~File", fileMenu);
    editMenu = WinCreateMenu(menuBar, nullptr);
    Insert(editMenu, 0, MIS_TEXT, ID_CLEAR, "Clear");
    Insert(editMenu, 1, MIS_TEXT, ID_COPY, "Copy");
    Insert(menuBar, 1, MIS_SUBMENU, ID_EDIT, "~Edit", editMenu);
    WinSendMsg(mainFrame, WM_UPDATEFRAME, 0, 0);
    WinSetWindowText(mainFrame, "The Vellix Interface V1.0");
    WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE);
    Pump();
  }

  LONG Insert(HWND menu, SHORT pos, USHORT style, USHORT id, const char* text, HWND sub = 0) {
    MENUITEM mi{pos, style, 0, id, sub, 0};
    return LONGFROMMR(WinSendMsg(menu, MM_INSERTITEM, &mi, (MPARAM)text));
  }

  HWND MakeConsole(const char* title, LONG x, LONG y, LONG cx, LONG cy, HWND* client) {
    ULONG fcf = CONSOLE_FRAME_FCF;
    HWND f = WinCreateStdWindow(mainClient, WS_VISIBLE | WS_CLIPSIBLINGS, &fcf, "TEXT", title, 0, 0, 0, client);
    WinSendMsg(f, WM_SETICON, (MPARAM)(uintptr_t)WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, TRUE), 0);
    HWND sb = WinWindowFromID(f, FID_VERTSCROLL);
    WinSetWindowBits(sb, QWL_STYLE, SBS_AUTOTRACK, SBS_AUTOTRACK);
    WinSendMsg(sb, SBM_SETSCROLLBAR, MPFROMSHORT(10), MPFROM2SHORT(1, 100));
    WinSetWindowPos(f, HWND_TOP, x, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_ZORDER);
    return f;
  }

  // Centre of a child control, in screen terms.
  void CentreOf(HWND hwnd, int* sx, int* sy) {
    RECTL r;
    WinQueryWindowRect(hwnd, &r);
    ScreenPoint(hwnd, r.xRight / 2, r.yTop / 2, sx, sy);
  }

  SWP Pos(HWND hwnd) {
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  }

  HWND mainFrame = 0, mainClient = 0, menuBar = 0, fileMenu = 0, editMenu = 0;
};

TEST_F(FrameChrome, MenuItemsAreInsertedQueriedChangedAndDeleted) {
  MakeMainFrame();
  EXPECT_EQ(WinWindowFromID(mainFrame, FID_MENU), menuBar);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(menuBar, MM_QUERYITEMCOUNT, 0, 0)), 2u);
  MENUITEM mi;
  ASSERT_TRUE(WinSendMsg(menuBar, MM_QUERYITEM, MPFROM2SHORT(ID_FILE, FALSE), &mi));
  EXPECT_EQ(mi.hwndSubMenu, fileMenu);
  EXPECT_EQ(mi.afStyle, MIS_TEXT | MIS_SUBMENU);
  EXPECT_FALSE(WinSendMsg(menuBar, MM_QUERYITEM, MPFROM2SHORT(ID_EXIT, FALSE), &mi));  // not without submenus
  ASSERT_TRUE(WinSendMsg(menuBar, MM_QUERYITEM, MPFROM2SHORT(ID_EXIT, TRUE), &mi));
  EXPECT_EQ(mi.iPosition, 3);
  // MM_SETITEM changes the attributes of the item with the record's id.
  MENUITEM check{0, MIS_TEXT, MIA_CHECKED, ID_COPY, 0, 0};
  EXPECT_TRUE(WinSendMsg(editMenu, MM_SETITEM, MPFROM2SHORT(0, FALSE), &check));
  EXPECT_EQ(
      SHORT1FROMMR(WinSendMsg(editMenu, MM_QUERYITEMATTR, MPFROM2SHORT(ID_COPY, FALSE), MPFROMSHORT(MIA_CHECKED))),
      MIA_CHECKED);
  MENUITEM missing{0, MIS_TEXT, 0, 999, 0, 0};
  EXPECT_FALSE(WinSendMsg(editMenu, MM_SETITEM, MPFROM2SHORT(0, FALSE), &missing));
  // Insertion at the end and beyond the end appends.
  EXPECT_EQ(Insert(editMenu, MIT_END, MIS_TEXT, 303, "Third"), 2);
  EXPECT_EQ(Insert(editMenu, 40, MIS_TEXT, 304, "Fourth"), 3);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(editMenu, MM_DELETEITEM, MPFROM2SHORT(303, FALSE), 0)), 3u);
  char text[32];
  WinSendMsg(menuBar, MM_QUERYITEMTEXT, MPFROM2SHORT(ID_FILE, sizeof text), text);
  EXPECT_STREQ(text, "~File");
  // The system menu's pull-down loses its Close item, as a console does it.
  HWND sys = WinWindowFromID(mainFrame, FID_SYSMENU);
  ASSERT_TRUE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), &mi));
  HWND pull = mi.hwndSubMenu;
  ASSERT_NE(pull, 0u);
  LONG before = LONGFROMMR(WinSendMsg(pull, MM_QUERYITEMCOUNT, 0, 0));
  WinSendMsg(pull, MM_DELETEITEM, MPFROM2SHORT(SC_CLOSE, TRUE), 0);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(pull, MM_QUERYITEMCOUNT, 0, 0)), (ULONG)before - 1);
  EXPECT_FALSE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_CLOSE, TRUE), &mi));
}

TEST_F(FrameChrome, PullDownsOpenByMouseAndSendTheCommandToTheClient) {
  MakeMainFrame();
  RECTL bar;
  WinQueryWindowRect(menuBar, &bar);
  int x, y;
  ScreenPoint(menuBar, 14, bar.yTop / 2, &x, &y);  // over "File"
  HeadlessClick(x, y);
  Pump();
  ASSERT_TRUE(WinIsWindowVisible(fileMenu));
  SaveArtefact("frame_menu_bar_pull_down");
  // "Exit" is the fourth item: below two items and the separator.
  SWP pull = Pos(fileMenu);
  int px = pull.x + 30;
  int itemH = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);  // text height + 6
  int py = HeadlessHeight() - (pull.y + pull.cy) + 3 + 2 * itemH + 6 + itemH / 2;
  HeadlessClick(px, py);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0], ID_EXIT);
  // A press outside an open menu closes it without a command.
  HeadlessClick(x, y);
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(fileMenu));
  HeadlessClick(400, 400);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
  EXPECT_EQ(gCommands.size(), 1u);
}

TEST_F(FrameChrome, KeyboardOpensMovesAndChoosesInMenus) {
  MakeMainFrame();
  WinSetFocus(HWND_DESKTOP, mainClient);
  // F10, Right to Edit, Down opens it on Clear, Down to Copy, Enter.
  HeadlessKey(VK_F10, 0);
  HeadlessKey(VK_RIGHT, 0);
  HeadlessKey(VK_DOWN, 0);
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(editMenu));
  HeadlessKey(VK_DOWN, 0);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0], ID_COPY);
  // F10 and Enter open File on its first item; Enter chooses it.
  HeadlessKey(VK_F10, 0);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(fileMenu));
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(fileMenu, MM_QUERYSELITEMID, 0, 0)), ID_SAVE);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  ASSERT_EQ(gCommands.size(), 2u);
  EXPECT_EQ(gCommands[1], ID_SAVE);
  // Alt+F opens File with its first item highlighted; its mnemonic-less
  // items are chosen with the arrows and Enter.
  HeadlessKey(0, 'f', DISPLAY_ALT);
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(fileMenu));
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(fileMenu, MM_QUERYSELITEMID, 0, 0)), ID_SAVE);
  HeadlessKey(VK_DOWN, 0);
  Pump();
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(fileMenu, MM_QUERYSELITEMID, 0, 0)), ID_LINES);
  HeadlessKey(VK_ENTER, 0);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
  ASSERT_EQ(gCommands.size(), 3u);
  EXPECT_EQ(gCommands[2], ID_LINES);
  // Esc closes the pull-down, a second Esc the menu.
  HeadlessKey(0, 'f', DISPLAY_ALT);
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(fileMenu));
  HeadlessKey(VK_ESC, 0x1b);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
  HeadlessKey(VK_ESC, 0x1b);
  // Keys go to the client again once menu mode is over.
  HeadlessKey(0, 'e');  // not Alt: no menu
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(editMenu));
  // A lone Alt enters menu mode; then a mnemonic opens its pull-down.
  HeadlessKeyPress(VK_ALT, 0, DISPLAY_ALT);
  HeadlessKeyRelease(VK_ALT, 0, DISPLAY_ALT);
  HeadlessKey(0, 'e');
  Pump();
  EXPECT_TRUE(WinIsWindowVisible(editMenu));
  HeadlessKey(VK_UP, 0);  // wraps to the last item
  HeadlessKey(VK_ENTER, 0);
  Pump();
  ASSERT_EQ(gCommands.size(), 4u);
  EXPECT_EQ(gCommands[3], ID_COPY);
  // A minimised frame shows no menu bar: neither Alt+F nor F10 opens it.
  WinSetWindowPos(mainFrame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  HeadlessKey(0, 'f', DISPLAY_ALT);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
  HeadlessKey(VK_ESC, 0x1b);
  HeadlessKey(VK_F10, 0);
  HeadlessKey(VK_DOWN, 0);
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(fileMenu));
}

TEST_F(FrameChrome, ChildFramesMoveSizeMinimiseAndMaximiseByMouse) {
  MakeMainFrame();
  HWND text;
  HWND console = MakeConsole("Standard IO", 20, 200, 360, 220, &text);
  HWND other;
  MakeConsole("Console 1", 280, 60, 300, 200, &other);
  Pump();
  SaveArtefact("child_frames_inside_a_client");

  // Drag by the title bar.
  SWP before = Pos(console);
  int x, y;
  CentreOf(WinWindowFromID(console, FID_TITLEBAR), &x, &y);
  HeadlessDrag(x, y, x + 40, y + 30);
  Pump();
  SWP moved = Pos(console);
  EXPECT_EQ(moved.x, before.x + 40);
  EXPECT_EQ(moved.y, before.y - 30);
  EXPECT_EQ(moved.cx, before.cx);
  // Clicking a child frame gives its client the focus.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), text);

  // Size by the right border.
  ScreenPoint(console, moved.cx - 2, moved.cy / 2, &x, &y);
  HeadlessDrag(x, y, x + 50, y);
  Pump();
  SWP sized = Pos(console);
  EXPECT_EQ(sized.cx, moved.cx + 50);
  EXPECT_EQ(sized.x, moved.x);

  // The maximise button fills the parent, the restore button gives the place back.
  HWND minmax = WinWindowFromID(console, FID_MINMAX);
  RECTL mm;
  WinQueryWindowRect(minmax, &mm);
  ScreenPoint(minmax, mm.xRight * 3 / 4, mm.yTop / 2, &x, &y);
  HeadlessClick(x, y);
  Pump();
  RECTL parent;
  WinQueryWindowRect(mainClient, &parent);
  SWP max = Pos(console);
  EXPECT_TRUE(max.fl & SWP_MAXIMIZE);
  EXPECT_EQ(max.cx, parent.xRight + 8);
  // It follows its parent when the desktop changes size.
  HeadlessResize(700, 500);
  Pump();
  WinQueryWindowRect(mainClient, &parent);
  EXPECT_EQ(Pos(console).cx, parent.xRight + 8);
  EXPECT_EQ(parent.xRight, 700);  // the maximised main frame keeps its border off screen
  ScreenPoint(minmax, mm.xRight * 3 / 4, mm.yTop / 2, &x, &y);
  HeadlessClick(x, y);
  Pump();
  EXPECT_EQ(Pos(console).cx, sized.cx);

  // The minimise button: an icon at the bottom of the parent.
  ScreenPoint(minmax, mm.xRight / 4, mm.yTop / 2, &x, &y);
  HeadlessClick(x, y);
  Pump();
  SWP icon = Pos(console);
  EXPECT_TRUE(icon.fl & SWP_MINIMIZE);
  EXPECT_LT(icon.y, 16);
  RECTL rc;
  WinQueryWindowRect(text, &rc);
  EXPECT_EQ(rc.yTop, 0);  // the client has no room while minimised
  SaveArtefact("minimised_icon");
  // Double-clicking the icon restores it.
  ScreenPoint(console, icon.cx / 2, icon.cy / 2, &x, &y);
  HeadlessClick(x, y);
  HeadlessClick(x, y);
  Pump();
  EXPECT_EQ(Pos(console).fl & SWP_MINIMIZE, 0u);
}

TEST_F(FrameChrome, SystemMenuChoicesActOnTheFrame) {
  MakeMainFrame();
  HWND text;
  HWND console = MakeConsole("Standard IO", 20, 200, 360, 220, &text);
  Pump();
  int x, y;
  CentreOf(WinWindowFromID(console, FID_SYSMENU), &x, &y);
  HeadlessClick(x, y);
  Pump();
  MENUITEM mi;
  WinSendMsg(WinWindowFromID(console, FID_SYSMENU), MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi);
  ASSERT_TRUE(WinIsWindowVisible(mi.hwndSubMenu));
  // Restore is disabled for a frame in the normal state; Maximize is not.
  EXPECT_TRUE(SHORT1FROMMR(
      WinSendMsg(mi.hwndSubMenu, MM_QUERYITEMATTR, MPFROM2SHORT(SC_RESTORE, FALSE), MPFROMSHORT(MIA_DISABLED))));
  HeadlessKey(0, 'x');  // Ma~ximize
  Pump();
  EXPECT_TRUE(Pos(console).fl & SWP_MAXIMIZE);
  EXPECT_FALSE(WinIsWindowVisible(mi.hwndSubMenu));
}

TEST_F(FrameChrome, SystemMenusAndTheirShortcutsWorkFromTheKeyboard) {
  MakeMainFrame();
  HWND text;
  HWND console = MakeConsole("Standard IO", 20, 200, 360, 220, &text);
  WinSetFocus(HWND_DESKTOP, text);
  Pump();
  MENUITEM mi;
  WinSendMsg(WinWindowFromID(console, FID_SYSMENU), MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi);
  HWND pull = mi.hwndSubMenu;
  // Alt+Space opens the system menu of the frame holding the focus, on its
  // first item; the arrows reach Minimize and Enter chooses it.
  HeadlessKey(0, ' ', DISPLAY_ALT);
  Pump();
  ASSERT_TRUE(WinIsWindowVisible(pull));
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(pull, MM_QUERYSELITEMID, 0, 0)), SC_RESTORE);
  for (int i = 0; i < 3; ++i) HeadlessKey(VK_DOWN, 0);
  HeadlessKey(VK_NEWLINE, '\r');
  Pump();
  EXPECT_FALSE(WinIsWindowVisible(pull));
  EXPECT_TRUE(Pos(console).fl & SWP_MINIMIZE);
  // The shortcuts the items show: Alt+F5 restores, Alt+F10 maximises.
  WinSetFocus(HWND_DESKTOP, text);
  HeadlessKey(VK_F5, 0, DISPLAY_ALT);
  Pump();
  EXPECT_FALSE(Pos(console).fl & (SWP_MINIMIZE | SWP_MAXIMIZE));
  HeadlessKey(VK_F10, 0, DISPLAY_ALT);
  Pump();
  EXPECT_TRUE(Pos(console).fl & SWP_MAXIMIZE);
  // A console offers no Close: Alt+F4 closes the active main frame instead.
  WinSendMsg(pull, MM_DELETEITEM, MPFROM2SHORT(SC_CLOSE, TRUE), 0);
  HeadlessKey(VK_F4, 0, DISPLAY_ALT);
  Pump();
  EXPECT_TRUE(quitSeen);
}

TEST_F(FrameChrome, KeyboardMovesAFrameAndIconsTakeTheirOwnPlaces) {
  MakeMainFrame();
  HWND t1, t2;
  HWND c1 = MakeConsole("One", 20, 200, 300, 200, &t1);
  HWND c2 = MakeConsole("Two", 60, 150, 300, 200, &t2);
  Pump();
  SWP start = Pos(c1);
  WinSendMsg(c1, WM_SYSCOMMAND, MPFROMSHORT(SC_MOVE), 0);
  HeadlessKey(VK_RIGHT, 0);
  HeadlessKey(VK_RIGHT, 0);
  HeadlessKey(VK_DOWN, 0);
  HeadlessKey(VK_NEWLINE, '\r');
  HeadlessKey(VK_RIGHT, 0);  // tracking is over: this one goes to the focus window
  Pump();
  EXPECT_EQ(Pos(c1).x, start.x + 16);
  EXPECT_EQ(Pos(c1).y, start.y - 8);
  // Esc gives back the place the move started from.
  WinSendMsg(c1, WM_SYSCOMMAND, MPFROMSHORT(SC_MOVE), 0);
  HeadlessKey(VK_LEFT, 0);
  HeadlessKey(VK_ESC, 0x1b);
  Pump();
  EXPECT_EQ(Pos(c1).x, start.x + 16);

  WinSetWindowPos(c1, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  WinSetWindowPos(c2, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  SWP i1 = Pos(c1), i2 = Pos(c2);
  EXPECT_EQ(i1.y, i2.y);
  EXPECT_GE(i2.x, i1.x + i1.cx);  // side by side, not on top of each other
  WinSetWindowPos(c1, 0, 0, 0, 0, 0, SWP_RESTORE);
  WinSetWindowPos(c1, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  EXPECT_EQ(Pos(c1).x, i1.x);  // the freed place is taken again
}

TEST_F(FrameChrome, ScrollBarSendsLinePageTrackAndEndCommands) {
  MakeMainFrame();
  HWND text;
  HWND console = MakeConsole("Standard IO", 20, 100, 360, 320, &text);
  Pump();
  HWND sb = WinWindowFromID(console, FID_VERTSCROLL);
  RECTL r;
  WinQueryWindowRect(sb, &r);
  int x, y;
  ScreenPoint(sb, r.xRight / 2, 3, &x, &y);  // the down arrow
  HeadlessClick(x, y);
  Pump();
  ASSERT_EQ(gScrolls.size(), 2u);
  EXPECT_EQ(gScrolls[0].first, SB_LINEDOWN);
  EXPECT_EQ(gScrolls[1].first, SB_ENDSCROLL);
  gScrolls.clear();
  ScreenPoint(sb, r.xRight / 2, 40, &x, &y);  // the track below the slider
  HeadlessClick(x, y);
  Pump();
  ASSERT_GE(gScrolls.size(), 2u);
  EXPECT_EQ(gScrolls[0].first, SB_PAGEDOWN);
  gScrolls.clear();
  // Drag the slider (at 10 of 1..100, near the top) half way down.
  int w = r.xRight;
  int thumbTop = w + (10 - 1) * (r.yTop - 2 * w - w) / 99;
  ScreenPoint(sb, w / 2, r.yTop - thumbTop - w / 2, &x, &y);
  HeadlessDrag(x, y, x, y + (r.yTop - 3 * w) / 2);
  Pump();
  ASSERT_GE(gScrolls.size(), 3u);
  EXPECT_EQ(gScrolls[0].first, SB_SLIDERTRACK);
  EXPECT_EQ(gScrolls[gScrolls.size() - 2].first, SB_SLIDERPOSITION);
  EXPECT_EQ(gScrolls.back().first, SB_ENDSCROLL);
  USHORT final = gScrolls[gScrolls.size() - 2].second;
  EXPECT_GT(final, 45);
  EXPECT_LT(final, 65);
  gScrolls.clear();
  // The wheel over the client scrolls by lines, three a notch.
  CentreOf(text, &x, &y);
  HeadlessWheel(x, y, -2);
  Pump();
  ASSERT_EQ(gScrolls.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(gScrolls[i].first, SB_LINEDOWN) << i;
  EXPECT_EQ(gScrolls[6].first, SB_ENDSCROLL);
  gScrolls.clear();
  HeadlessWheel(x, y, 1);
  Pump();
  ASSERT_EQ(gScrolls.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(gScrolls[i].first, SB_LINEUP) << i;
  EXPECT_EQ(gScrolls[3].first, SB_ENDSCROLL);
}

TEST_F(FrameChrome, TheDesktopLooksLikeADesktop) {
  MakeMainFrame();
  HWND text;
  MakeConsole("Standard IO", 20, 200, 360, 220, &text);
  Pump();
  // The active main frame's title bar is blue, the desk dark grey, the console's text area white.
  int x, y;
  CentreOf(WinWindowFromID(mainFrame, FID_TITLEBAR), &x, &y);
  EXPECT_EQ(ScreenPixel(x - 200, y), (uint32_t)PM_RGB_ACTIVE_TITLE);
  ScreenPoint(mainClient, 700, 20, &x, &y);
  EXPECT_EQ(ScreenPixel(x, y), 0x808080u);
  ScreenPoint(text, 300, 20, &x, &y);
  EXPECT_EQ(ScreenPixel(x, y), 0xFFFFFFu);
}

// --- a scaled desktop (OS2_SCALE) --------------------------------------------------

// What the scale changes, measured on a fresh layer.
struct ChromeSizes {
  LONG title = 0, menu = 0, scrollWidth = 0;
  LONG cellWidth = 0, cellHeight = 0;  // the first fixed font, as the console picks it
  LONG emHeight = 0;
};

class ScaledChrome : public FrameChrome, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    setenv("OS2_SCALE", GetParam(), 1);
    FrameChrome::SetUp();
  }
  void TearDown() override {
    FrameChrome::TearDown();
    unsetenv("OS2_SCALE");
  }

  ChromeSizes Measure() {
    ChromeSizes s;
    s.title = Pos(WinWindowFromID(mainFrame, FID_TITLEBAR)).cy;
    s.menu = Pos(menuBar).cy;
    s.scrollWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
    HPS hps = WinGetPS(mainClient);
    LONG count = 0;
    count = GpiQueryFonts(hps, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
    std::vector<FONTMETRICS> fonts(count);
    GpiQueryFonts(hps, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), fonts.data());
    WinReleasePS(hps);
    for (const FONTMETRICS& f : fonts)
      if (f.fsType == FM_TYPE_FIXED) {
        s.cellWidth = f.lAveCharWidth;
        s.cellHeight = f.lMaxBaselineExt;
        s.emHeight = f.lEmHeight;
        break;
      }
    return s;
  }

  // The sizes at scale 1, from a layer of its own started after this one ends.
  ChromeSizes MeasureUnscaled() {
    FrameChrome::TearDown();
    unsetenv("OS2_SCALE");
    FrameChrome::SetUp();
    MakeMainFrame();
    ChromeSizes s = Measure();
    FrameChrome::TearDown();
    setenv("OS2_SCALE", GetParam(), 1);
    FrameChrome::SetUp();
    MakeMainFrame();
    return s;
  }

  // The centre of the pixels of colour `rgb` inside a window's part (PM
  // window coordinates, x0..x1 and y0..y1 exclusive), in screen terms.
  bool CentreOfInk(HWND hwnd, LONG x0, LONG y0, LONG x1, LONG y1, uint32_t rgb, int* sx, int* sy) {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (LONG y = y0; y < y1; ++y)
      for (LONG x = x0; x < x1; ++x) {
        int px, py;
        ScreenPoint(hwnd, x, y, &px, &py);
        if (ScreenPixel(px, py) != rgb) continue;
        left = std::min(left, px), right = std::max(right, px);
        top = std::min(top, py), bottom = std::max(bottom, py);
      }
    if (right < 0) return false;
    *sx = (left + right) / 2;
    *sy = (top + bottom) / 2;
    return true;
  }
};

TEST_P(ScaledChrome, ChromeAndFontsGrowWithTheScaleAndPositionsStayDevicePixels) {
  const double scale = atof(GetParam());
  MakeMainFrame();
  ChromeSizes scaled = Measure();
  SaveArtefact(std::string("scaled_desktop_") + GetParam());
  ChromeSizes plain = MeasureUnscaled();
  // The font keeps its nominal size; its pixels follow the scale, rendered at
  // that size (the cell is what FreeType gives at em x scale, not a multiple
  // of the unscaled cell, so the ratio is near the scale but not exact).
  EXPECT_EQ(scaled.emHeight, plain.emHeight);
  auto near = [&](LONG big, LONG small) { return std::abs(big - scale * small) <= 0.1 * scale * small; };
  EXPECT_TRUE(near(scaled.cellWidth, plain.cellWidth)) << scaled.cellWidth << " vs " << plain.cellWidth;
  EXPECT_TRUE(near(scaled.cellHeight, plain.cellHeight)) << scaled.cellHeight << " vs " << plain.cellHeight;
  EXPECT_TRUE(near(scaled.title, plain.title)) << scaled.title << " vs " << plain.title;
  EXPECT_TRUE(near(scaled.menu, plain.menu)) << scaled.menu << " vs " << plain.menu;
  EXPECT_EQ(scaled.scrollWidth, std::lround(16 * scale));
  // The desktop is the screen in device pixels, whatever the scale.
  SWP desk = Pos(HWND_DESKTOP);
  EXPECT_EQ(desk.cx, HeadlessWidth());
  EXPECT_EQ(desk.cy, HeadlessHeight());
}

// Each row of an open pull-down selects the item drawn highlighted there, and
// a click chooses it.
TEST_P(ScaledChrome, AClickOnAMenuItemChoosesTheItemDrawnUnderThePointer) {
  MakeMainFrame();
  RECTL bar;
  WinQueryWindowRect(menuBar, &bar);
  int x, y;
  // "File" as drawn: the first text pixels of the bar.
  ASSERT_TRUE(CentreOfInk(menuBar, 0, 0, bar.xRight / 8, bar.yTop, PM_RGB_TEXT, &x, &y));
  HeadlessClick(x, y);
  Pump();
  ASSERT_TRUE(WinIsWindowVisible(fileMenu));
  SWP pull = Pos(fileMenu);
  // A column right of every label, inside the items' highlight.
  int px = pull.x + pull.cx - DevicePixels(2) - 1;
  int exitTop = -1, exitBottom = -1;
  for (int row = 0; row < pull.cy; ++row) {
    int py = HeadlessHeight() - (pull.y + pull.cy) + row;
    HeadlessMotion(px, py);
    Pump();
    USHORT selected = SHORT1FROMMR(WinSendMsg(fileMenu, MM_QUERYSELITEMID, MPFROM2SHORT(0, FALSE), 0));
    bool highlighted = ScreenPixel(px, py) == PM_RGB_SELECTION;
    bool item = selected != (USHORT)MIT_NONE && selected != 0;  // 0: the separator
    ASSERT_EQ(highlighted, item) << "row " << row << " of the pull-down";
    if (selected == ID_EXIT) {
      if (exitTop < 0) exitTop = py;
      exitBottom = py;
    }
  }
  ASSERT_GE(exitTop, 0) << "no row selects Exit";
  HeadlessClick(px - pull.cx / 2, (exitTop + exitBottom) / 2);
  Pump();
  EXPECT_EQ(gCommands, std::vector<USHORT>{ID_EXIT});
}

TEST_P(ScaledChrome, ClicksOnTheDrawnScrollArrowsAndMaximiseButtonHitThem) {
  MakeMainFrame();
  HWND text;
  HWND console = MakeConsole("Standard IO", 20, 40, DevicePixels(360), DevicePixels(200), &text);
  Pump();
  HWND sb = WinWindowFromID(console, FID_VERTSCROLL);
  RECTL r;
  WinQueryWindowRect(sb, &r);
  int x, y;
  // The arrows' triangles, in the top and bottom squares of the bar.
  ASSERT_TRUE(CentreOfInk(sb, 0, r.yTop - r.xRight, r.xRight, r.yTop, PM_RGB_TEXT, &x, &y));
  HeadlessClick(x, y);
  Pump();
  ASSERT_GE(gScrolls.size(), 1u);
  EXPECT_EQ(gScrolls[0].first, SB_LINEUP);
  gScrolls.clear();
  ASSERT_TRUE(CentreOfInk(sb, 0, 0, r.xRight, r.xRight, PM_RGB_TEXT, &x, &y));
  HeadlessClick(x, y);
  Pump();
  ASSERT_GE(gScrolls.size(), 1u);
  EXPECT_EQ(gScrolls[0].first, SB_LINEDOWN);

  // The maximise button's glyph: the right of the two squares.
  HWND minmax = WinWindowFromID(console, FID_MINMAX);
  RECTL mm;
  WinQueryWindowRect(minmax, &mm);
  ASSERT_TRUE(CentreOfInk(minmax, mm.xRight / 2, 0, mm.xRight, mm.yTop, PM_RGB_TEXT, &x, &y));
  HeadlessClick(x, y);
  Pump();
  EXPECT_TRUE(Pos(console).fl & SWP_MAXIMIZE);
  // and then the minimise glyph, the left square.
  ASSERT_TRUE(CentreOfInk(minmax, 0, 0, mm.xRight / 2, mm.yTop, PM_RGB_TEXT, &x, &y));
  HeadlessClick(x, y);
  Pump();
  EXPECT_TRUE(Pos(console).fl & SWP_MINIMIZE);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledChrome, ::testing::Values("2", "1.5"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[1] ? "OneAndAHalf" : "Two");
                         });

}  // namespace
