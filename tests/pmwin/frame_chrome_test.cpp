// Frames as a user sees and works them: the menu bar and its pull-downs by
// mouse and keyboard, the system menu, title bar, border, min/max buttons and
// scroll bar; screenshots of a tidy desktop saved as artefacts.
#include <cstring>

#include "pm_fixture.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

enum : USHORT { ID_FILE = 101, ID_EDIT = 102, ID_SAVE = 201, ID_LINES = 202, ID_EXIT = 203, ID_CLEAR = 301, ID_COPY = 302 };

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
    case WM_COMMAND:
      gCommands.push_back(SHORT1FROMMP(mp1));
      return 0;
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
    case WM_VSCROLL:
      gScrolls.push_back({SHORT2FROMMP(mp2), SHORT1FROMMP(mp2)});
      return 0;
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
    ULONG fcf = 0xC3B;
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
    ULONG fcf = 0x7B;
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
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(editMenu, MM_QUERYITEMATTR, MPFROM2SHORT(ID_COPY, FALSE), MPFROMSHORT(MIA_CHECKED))),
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
  EXPECT_TRUE(SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_QUERYITEMATTR, MPFROM2SHORT(SC_RESTORE, FALSE),
                                      MPFROMSHORT(MIA_DISABLED))));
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
  // The wheel over the client scrolls by lines.
  CentreOf(text, &x, &y);
  HeadlessWheel(x, y, -2);
  Pump();
  ASSERT_EQ(gScrolls.size(), 3u);
  EXPECT_EQ(gScrolls[0].first, SB_LINEDOWN);
  EXPECT_EQ(gScrolls[1].first, SB_LINEDOWN);
  EXPECT_EQ(gScrolls[2].first, SB_ENDSCROLL);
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

}  // namespace
