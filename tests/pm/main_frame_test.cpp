// The main frame on the headless display: start-up with "Standard IO", the
// menu bar, consoles opened through the run-time's open route, the marks of
// the active console, stale ~Windows ids, closing consoles, refitting after the
// main frame shrinks, titles, Exit and shut-down.
#include <fcntl.h>

#include "child_process.h"
#include "console/line_store.h"
#include "doscalls/trace.h"
#include "layer_fixture.h"
#include "pmwin/core/pmwin_internal.h"

#include <cstdlib>

namespace {

void Command(USHORT id) { WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(0, 0)); }

using MainFrame = ConsoleLayerTest;

TEST_F(MainFrame, StartsMaximisedWithStandardIoActiveAndPlacedTopLeft) {
  EXPECT_TRUE(PositionOf(hwndMainFrame).fl & SWP_MAXIMIZE);
  EXPECT_EQ(ConsoleHooks.FindConsole, &FindConsole);

  ASSERT_EQ(standardIo->handleCount, 3);
  EXPECT_EQ(FindConsole(0), standardIo);
  EXPECT_EQ(FindConsole(2), standardIo);
  EXPECT_EQ(WindowText(standardIo->frameWindow), "Standard IO");
  EXPECT_EQ(ActiveConsole(), standardIo);
  EXPECT_TRUE(TitleHighlighted(standardIo));

  ASSERT_EQ(ItemCount(hwndWindowsMenu), 1);
  EXPECT_EQ(ItemIdAt(hwndWindowsMenu, 0), 1000);
  EXPECT_EQ(ItemText(hwndWindowsMenu, 1000), "Standard IO");
  EXPECT_TRUE(ItemChecked(hwndWindowsMenu, 1000));

  // Column 0, row 0: the frame's top edge is the main client's top edge.
  const SWP frame = PositionOf(standardIo->frameWindow);
  const SWP client = PositionOf(hwndMainClient);
  EXPECT_EQ(frame.x, 0);
  EXPECT_EQ(frame.y + frame.cy, client.cy);
  EXPECT_EQ(frame.cx, 79 * standardIo->charWidth);
  EXPECT_EQ(frame.cy, 27 * standardIo->lineHeight);
  // A console window offers no Close of its own; its scroll bar tracks the
  // slider; it carries the application icon.
  MENUITEM pullDown = {};
  HWND sysMenu = WinWindowFromID(standardIo->frameWindow, FID_SYSMENU);
  ASSERT_TRUE(WinSendMsg(sysMenu, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), MPFROMP(&pullDown)));
  MENUITEM item = {};
  EXPECT_TRUE(WinSendMsg(pullDown.hwndSubMenu, MM_QUERYITEM, MPFROM2SHORT(SC_MOVE, TRUE), MPFROMP(&item)));
  EXPECT_FALSE(WinSendMsg(pullDown.hwndSubMenu, MM_QUERYITEM, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROMP(&item)));
  HWND scrollBar = WinWindowFromID(standardIo->frameWindow, FID_VERTSCROLL);
  EXPECT_TRUE(WinQueryWindowULong(scrollBar, QWL_STYLE) & SBS_AUTOTRACK);
  EXPECT_NE(WinSendMsg(standardIo->frameWindow, WM_QUERYICON, 0, 0), nullptr);
  EXPECT_NE(WinSendMsg(hwndMainFrame, WM_QUERYICON, 0, 0), nullptr);
  // The client got its size, and with it the geometry and the wrap width.
  EXPECT_GT(standardIo->rows, 1);
  EXPECT_EQ(standardIo->widthLimit, standardIo->columns);
}

TEST_F(MainFrame, MenuBarIsBuiltAsTheTableSays) {
  HWND bar = WinWindowFromID(hwndMainFrame, FID_MENU);
  ASSERT_NE(bar, 0u);
  struct Item {
    USHORT id;
    const char* text;
  };
  const Item barItems[] = {{101, "~File"}, {102, "~Edit"}, {105, "~View"}, {103, "~Windows"}, {104, "~Help"}};
  ASSERT_EQ(ItemCount(bar), 5);
  for (SHORT i = 0; i < 5; ++i) {
    EXPECT_EQ(ItemIdAt(bar, i), barItems[i].id);
    EXPECT_EQ(ItemText(bar, barItems[i].id), barItems[i].text);
  }
  EXPECT_EQ(SubmenuOf(bar, IDM_WINDOWS), hwndWindowsMenu);

  HWND file = SubmenuOf(bar, IDM_FILE);
  ASSERT_EQ(ItemCount(file), 5);
  EXPECT_EQ(ItemIdAt(file, 0), IDM_SAVE_AS);
  EXPECT_EQ(ItemText(file, IDM_SAVE_AS), "Save As...");
  EXPECT_EQ(ItemIdAt(file, 1), IDM_SAVE_WITH_TIMES);
  EXPECT_EQ(ItemText(file, IDM_SAVE_WITH_TIMES), "Save ~With Times As...");
  EXPECT_EQ(ItemText(file, IDM_SET_LINES), "Set Lines Between Clears...");
  EXPECT_EQ(ItemIdAt(file, 4), IDM_EXIT);
  EXPECT_EQ(ItemText(file, IDM_EXIT), "Exit");

  HWND edit = SubmenuOf(bar, IDM_EDIT);
  ASSERT_EQ(ItemCount(edit), 6);
  EXPECT_EQ(ItemText(edit, IDM_CLEAR), "Clear");
  EXPECT_EQ(ItemText(edit, IDM_COPY), "Copy");
  EXPECT_EQ(ItemText(edit, IDM_FIND), "Find...\tCtrl+F");
  EXPECT_EQ(ItemText(edit, IDM_FIND_NEXT), "Find Next\tF3");
  EXPECT_EQ(ItemText(edit, IDM_FIND_PREVIOUS), "Find Previous\tShift+F3");

  // The column of times: none shown at start-up, and that one checked.
  HWND view = SubmenuOf(bar, IDM_VIEW);
  ASSERT_EQ(ItemCount(view), 3);
  const Item viewItems[] = {{IDM_TIMES_CLOCK, "~Clock Times"},
                            {IDM_TIMES_SINCE, "Times ~Since Previous Line"},
                            {IDM_TIMES_NONE, "~No Times"}};
  for (SHORT i = 0; i < 3; ++i) {
    EXPECT_EQ(ItemIdAt(view, i), viewItems[i].id);
    EXPECT_EQ(ItemText(view, viewItems[i].id), viewItems[i].text);
    const bool checked =
        WinSendMsg(view, MM_QUERYITEMATTR, MPFROM2SHORT(viewItems[i].id, FALSE), MPFROMSHORT(MIA_CHECKED)) != 0;
    EXPECT_EQ(checked, viewItems[i].id == IDM_TIMES_NONE) << viewItems[i].text;
  }

  HWND help = SubmenuOf(bar, IDM_HELP);
  ASSERT_EQ(ItemCount(help), 1);
  EXPECT_EQ(ItemText(help, IDM_ABOUT), "About");
}

TEST_F(MainFrame, OpeningConInAnyCaseMakesANumberedConsole) {
  struct Case {
    const char* name;
    const char* title;  // none: no console for this name
  };
  const Case cases[] = {
      {"con", "Console 1"},   {"  CoN", "Console 2"}, {"\\DEV\\con", "Console 3"},
      {"/dev/null", nullptr}, {"con ", nullptr},      {"x\\dev\\con", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG before = ConsoleTable->count;
    const int handle = CrtOpen(c.name, O_WRONLY, 0);
    if (!c.title) {
      EXPECT_EQ(ConsoleTable->count, before);
      if (handle >= 0) {
        EXPECT_EQ(FindConsole(handle), nullptr);
        CrtClose(handle);
      }
      continue;
    }
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ConsoleTable->count, before + 1);
    ConsoleRecord* console = FindConsole(handle);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console, ConsoleTable->records[before]);
    EXPECT_EQ(WindowText(console->frameWindow), c.title);
    const USHORT id = static_cast<USHORT>(1000 + handle);
    EXPECT_EQ(ItemIdAt(hwndWindowsMenu, static_cast<SHORT>(before)), id);
    EXPECT_EQ(ItemText(hwndWindowsMenu, id), c.title);
    // The new console takes the marks.
    EXPECT_EQ(ActiveConsole(), console);
    EXPECT_TRUE(ItemChecked(hwndWindowsMenu, id));
    EXPECT_TRUE(TitleHighlighted(console));
    EXPECT_EQ(MarkedConsoles(), 1);
  }
  SaveScreenshot("main_frame_con_consoles");
}

TEST_F(MainFrame, FailedFrameStillUsesUpANumberAndACascadeStep) {
  const HWND mainClient = hwndMainClient;
  hwndMainClient = 0x7FFFFFF0;  // no such window: the frame cannot be made
  EXPECT_EQ(OpenConsole(nullptr, 9, -1), 0);
  hwndMainClient = mainClient;
  EXPECT_EQ(ConsoleTable->count, 1);
  EXPECT_EQ(FindConsole(9), nullptr);
  EXPECT_EQ(ItemCount(hwndWindowsMenu), 1);

  ASSERT_EQ(OpenConsole(nullptr, 10, -1), 1);
  ConsoleRecord* next = FindConsole(10);
  EXPECT_EQ(WindowText(next->frameWindow), "Console 2");
  // The third place of the cascade: column 4, row 4, 75 x 23 cells.
  const SWP frame = PositionOf(next->frameWindow);
  EXPECT_EQ(frame.x, 4 * next->charWidth);
  EXPECT_EQ(frame.cx, 75 * next->charWidth);
  EXPECT_EQ(frame.cy, 23 * next->lineHeight);
  EXPECT_EQ(frame.y + frame.cy, PositionOf(hwndMainClient).cy - 4 * next->lineHeight);
}

PFNWP realMenuProc = nullptr;
MRESULT EXPENTRY RefusingMenuProc(HWND menu, ULONG message, MPARAM mp1, MPARAM mp2) {
  if (message == MM_INSERTITEM) return MRFROMSHORT(MIT_ERROR);
  return realMenuProc(menu, message, mp1, mp2);
}

TEST_F(MainFrame, RefusedWindowsItemEndsTheProgramAbnormally) {
  EXPECT_EXIT(
      {
        realMenuProc = PmSetWindowProc(hwndWindowsMenu, RefusingMenuProc);
        OpenConsole("Refused", 5, -1);
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(MainFrame, MarksFollowTheActiveConsoleAndTheApplicationFocus) {
  ASSERT_EQ(OpenConsole("Second", 5, -1), 1);
  ConsoleRecord* second = FindConsole(5);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ActiveConsole(), second);
  EXPECT_FALSE(ItemChecked(hwndWindowsMenu, 1000));
  EXPECT_FALSE(TitleHighlighted(standardIo));
  EXPECT_TRUE(ItemChecked(hwndWindowsMenu, 1005));
  EXPECT_TRUE(TitleHighlighted(second));

  // Choosing "Standard IO" brings the marks back and restores it when minimised.
  SWP io = PositionOf(standardIo->frameWindow);
  WinSetWindowPos(standardIo->frameWindow, NULLHANDLE, io.x, io.y, io.cx, io.cy, SWP_MINIMIZE);
  ASSERT_TRUE(PositionOf(standardIo->frameWindow).fl & SWP_MINIMIZE);
  Command(1000);
  EXPECT_EQ(ActiveConsole(), standardIo);
  EXPECT_TRUE(ItemChecked(hwndWindowsMenu, 1000));
  EXPECT_TRUE(TitleHighlighted(standardIo));
  EXPECT_FALSE(ItemChecked(hwndWindowsMenu, 1005));
  EXPECT_FALSE(TitleHighlighted(second));
  EXPECT_FALSE(PositionOf(standardIo->frameWindow).fl & SWP_MINIMIZE);

  // Activating the active console again only puts its marks on again.
  ActivateConsole(standardIo);
  EXPECT_EQ(ActiveConsole(), standardIo);
  EXPECT_EQ(MarkedConsoles(), 1);

  // The application loses the focus: the marks go; it comes back: they return
  // to the same console.
  WinSendMsg(hwndMainClient, WM_SETFOCUS, MPFROMHWND(HWND_DESKTOP), MPFROMSHORT(FALSE));
  EXPECT_EQ(MarkedConsoles(), 0);
  EXPECT_EQ(ActiveConsole(), standardIo);
  WinSendMsg(hwndMainClient, WM_SETFOCUS, MPFROMHWND(HWND_DESKTOP), MPFROMSHORT(TRUE));
  EXPECT_TRUE(ItemChecked(hwndWindowsMenu, 1000));
  EXPECT_TRUE(TitleHighlighted(standardIo));
  EXPECT_EQ(MarkedConsoles(), 1);
}

// The display's keyboard focus goes to another program and comes back: the
// active console's marks and cursor and the main frame's highlight go, and
// come back to the same console; meanwhile the program does not take the
// focus back, not even when the active console is written to.
TEST_F(MainFrame, AnotherProgramTakingTheDisplayFocusTakesTheMarksOff) {
  auto frameHighlighted = [] {
    return WinSendMsg(WinWindowFromID(hwndMainFrame, FID_TITLEBAR), TBM_QUERYHILITE, 0, 0) != 0;
  };
  auto focusTo = [](bool here) {
    DisplayEvent e;
    e.type = here ? DisplayEventType::FocusIn : DisplayEventType::FocusOut;
    HeadlessInject(e);
    Pump();
  };
  standardIo->cursorType = 1;  // as while a line is read
  ActivateConsole(standardIo);
  ASSERT_EQ(MarkedConsoles(), 1);
  ASSERT_TRUE(frameHighlighted());
  ASSERT_TRUE(standardIo->flags & CRF_CURSOR);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    focusTo(false);
    EXPECT_EQ(MarkedConsoles(), 0);
    EXPECT_FALSE(frameHighlighted());
    EXPECT_FALSE(standardIo->flags & CRF_CURSOR);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
    WriteText(standardIo, "written meanwhile\n", 18);
    Pump();
    EXPECT_EQ(MarkedConsoles(), 0);
    EXPECT_FALSE(frameHighlighted());

    focusTo(true);
    EXPECT_EQ(ActiveConsole(), standardIo);
    EXPECT_TRUE(ItemChecked(hwndWindowsMenu, 1000));
    EXPECT_TRUE(TitleHighlighted(standardIo));
    EXPECT_TRUE(frameHighlighted());
    EXPECT_TRUE(standardIo->flags & CRF_CURSOR);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndMainClient);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), hwndMainFrame);
  }
}

TEST_F(MainFrame, ConsoleThatLosesItsFirstHandleKeepsAStaleItem) {
  ASSERT_EQ(OpenConsole("Pair", 7, 8, -1), 1);
  ConsoleRecord* pair = FindConsole(7);
  ASSERT_NE(pair, nullptr);
  ASSERT_EQ(ItemText(hwndWindowsMenu, 1007), "Pair");
  ActivateConsole(standardIo);
  ASSERT_FALSE(ItemChecked(hwndWindowsMenu, 1007));

  RemoveHandle(7);
  EXPECT_EQ(WindowsMenuId(pair), 1008);
  // The old id names a handle nobody holds: the command does nothing.
  Command(1007);
  EXPECT_EQ(ActiveConsole(), standardIo);
  // The check mark no longer reaches the item the console was inserted with.
  ActivateConsole(pair);
  EXPECT_EQ(ActiveConsole(), pair);
  EXPECT_FALSE(ItemChecked(hwndWindowsMenu, 1007));
  EXPECT_FALSE(ItemChecked(hwndWindowsMenu, 1000));
  EXPECT_TRUE(TitleHighlighted(pair));
  // The new first handle reaches the console through the menu command.
  ActivateConsole(standardIo);
  Command(1008);
  EXPECT_EQ(ActiveConsole(), pair);

  // ...and the item outlives the console.
  MarkDeleteOnClose(pair);
  CloseMarkedConsole(pair);
  EXPECT_EQ(ConsoleTable->count, 1);
  EXPECT_EQ(ItemCount(hwndWindowsMenu), 2);
  EXPECT_EQ(ItemText(hwndWindowsMenu, 1007), "Pair");
}

TEST_F(MainFrame, ClosingHandlesClosesOnlyMarkedConsoles) {
  ASSERT_EQ(OpenConsole("Keep", 5, -1), 1);
  ASSERT_EQ(OpenConsole("Go", 6, 9, -1), 1);
  ASSERT_EQ(OpenConsole("Last", 4, -1), 1);
  ConsoleRecord* keep = FindConsole(5);
  ConsoleRecord* go = FindConsole(6);
  const HWND keepFrame = keep->frameWindow;
  const HWND goFrame = go->frameWindow;

  RemoveHandle(5);
  EXPECT_EQ(CloseMarkedConsole(keep), 0);
  EXPECT_TRUE(WinIsWindow(hab, keepFrame));
  EXPECT_EQ(ConsoleOfWindow(keep->clientWindow), keep);

  // One of its two handles is enough for a marked console.
  ActivateConsole(go);
  EXPECT_EQ(MarkDeleteOnClose(go), 1);
  RemoveHandle(9);
  EXPECT_EQ(CloseMarkedConsole(go), 0);
  Pump();
  EXPECT_FALSE(WinIsWindow(hab, goFrame));
  ASSERT_EQ(ConsoleTable->count, 3);
  EXPECT_EQ(FindConsole(6), nullptr);
  // Items and consoles after it move up together.
  ASSERT_EQ(ItemCount(hwndWindowsMenu), 3);
  EXPECT_EQ(ItemIdAt(hwndWindowsMenu, 1), 1005);
  EXPECT_EQ(ItemIdAt(hwndWindowsMenu, 2), 1004);
  EXPECT_EQ(ConsoleTable->records[2], FindConsole(4));
  // The destroyed console was active: now none is, and the commands that need
  // one do nothing.
  EXPECT_EQ(ActiveConsole(), nullptr);
  Command(IDM_COPY);
  Command(IDM_CLEAR);
  EXPECT_EQ(ActiveConsole(), nullptr);
}

TEST_F(MainFrame, RefitPullsConsolesInAsACascade) {
  ASSERT_EQ(OpenConsole("Second", 5, -1), 1);
  ASSERT_EQ(OpenConsole("Minimised", 6, -1), 1);
  ASSERT_EQ(OpenConsole("Maximised", 7, -1), 1);
  ASSERT_EQ(OpenConsole("Fifth", 8, -1), 1);
  ConsoleRecord* second = FindConsole(5);
  ConsoleRecord* minimised = FindConsole(6);
  ConsoleRecord* maximised = FindConsole(7);
  ConsoleRecord* fifth = FindConsole(8);
  const LONG w = standardIo->charWidth;
  const LONG h = standardIo->lineHeight;

  SWP m = PositionOf(minimised->frameWindow);
  WinSetWindowPos(minimised->frameWindow, NULLHANDLE, m.x, m.y, m.cx, m.cy, SWP_MINIMIZE);
  m = PositionOf(minimised->frameWindow);
  WinSetWindowPos(maximised->frameWindow, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
  const SWP before5 = PositionOf(fifth->frameWindow);

  // The user makes the desktop (the X window) smaller: the maximised main
  // frame follows it, narrower than Standard IO's 79 columns and lower than
  // the top of every console.
  const SWP clientBefore = PositionOf(hwndMainClient);
  HeadlessResize(60 * w, clientBefore.cy - 10 * h);
  Pump();
  const SWP frame = PositionOf(hwndMainFrame);
  const LONG W = frame.cx;
  const LONG H = PositionOf(hwndMainClient).cy;
  ASSERT_LT(W, 79 * w);
  ASSERT_LT(H, before5.y + before5.cy);

  // Every console but the minimised one now reaches above the main client,
  // and the first two and the fifth past the main frame's width. The first to
  // be moved starts 4 pixels left of the main client and ends at the main
  // frame's width, its top 3 line heights below the main client's; each
  // later one starts 4 character widths further right and sits on the bottom
  // 4 line heights lower.
  const SWP io = PositionOf(standardIo->frameWindow);
  EXPECT_EQ(io.x, -4);
  EXPECT_EQ(io.cx, W + 4);
  EXPECT_EQ(io.y, 0);
  EXPECT_EQ(io.cy, H - 3 * h);
  const SWP s = PositionOf(second->frameWindow);
  EXPECT_EQ(s.x, 4 * w - 4);
  EXPECT_EQ(s.cx, W - 4 * w + 4);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.cy, H - 7 * h);
  // Minimised: left where it was; it does not advance the cascade.
  const SWP m2 = PositionOf(minimised->frameWindow);
  EXPECT_TRUE(m2.fl & SWP_MINIMIZE);
  EXPECT_EQ(m2.x, m.x);
  EXPECT_EQ(m2.y, m.y);
  // Maximised: follows the new room of the main client, and does not advance
  // the cascade either.
  const SWP mx = PositionOf(maximised->frameWindow);
  EXPECT_TRUE(mx.fl & SWP_MAXIMIZE);
  EXPECT_GE(mx.cx, PositionOf(hwndMainClient).cx);
  EXPECT_LE(mx.cy, PositionOf(hwndMainClient).cy + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER));
  const SWP f = PositionOf(fifth->frameWindow);
  ASSERT_GT(before5.x + before5.cx, W);
  EXPECT_EQ(f.x, 8 * w - 4);
  EXPECT_EQ(f.cx, W - 8 * w + 4);
  EXPECT_EQ(f.y, 0);
  EXPECT_EQ(f.cy, H - 11 * h);
  SaveScreenshot("main_frame_refit");
  HeadlessResize(1024, 768);
}

// A console whose top reaches under the menu bar (above the main client,
// still below the frame's top) sticks out too: it is pulled in below the
// menu bar, so its title bar is not left under it.
TEST_F(MainFrame, RefitPullsInAConsoleUnderTheMenuBar) {
  const LONG h = standardIo->lineHeight;
  const SWP client = PositionOf(hwndMainClient);
  const SWP io = PositionOf(standardIo->frameWindow);
  const LONG under = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) / 2;
  ASSERT_GT(under, 0);
  WinSetWindowPos(standardIo->frameWindow, NULLHANDLE, 0, client.cy - io.cy + under, io.cx, io.cy, SWP_MOVE | SWP_SIZE);
  // The desktop a little narrower: the main frame changes size, which refits.
  HeadlessResize(client.cx - 2, 768);
  Pump();
  const SWP now = PositionOf(hwndMainClient);
  ASSERT_EQ(now.cy, client.cy);
  ASSERT_LE(client.cy + under, PositionOf(hwndMainFrame).cy) << "the console's top was below the frame's top";
  const SWP moved = PositionOf(standardIo->frameWindow);
  EXPECT_EQ(moved.y, 0);
  EXPECT_EQ(moved.cy, now.cy - 3 * h) << "its top 3 line heights below the main client's";
  HeadlessResize(1024, 768);
}

TEST_F(MainFrame, TitlesExitAndShutDown) {
  EXPECT_NE(SetConsoleTitle(standardIo, "Text Console"), 0);
  EXPECT_EQ(WindowText(standardIo->frameWindow), "Text Console");
  EXPECT_EQ(ItemText(hwndWindowsMenu, 1000), "Standard IO");
  EXPECT_NE(SetAppTitle("The Vellix Interface V1.0"), 0);
  EXPECT_EQ(WindowText(hwndMainFrame), "The Vellix Interface V1.0");

  EXPECT_TRUE(Pump());
  Command(IDM_EXIT);
  EXPECT_FALSE(Pump());
}

// The layer's end destroys every window once: what the main client takes
// with it, then the main frame and what its menus take with them (their
// pull-downs), and no destroy fails on a window already gone. Run in a child,
// whose standard error holds the trace.
TEST_F(MainFrame, EndingTheLayerDestroysEachWindowOnce) {
  const int handle = CrtOpen("con", O_WRONLY, 0);  // a second console, with its own frame
  ASSERT_GE(handle, 0);
  EXPECT_TRUE(Pump());
  const ChildResult ended = RunInChild([] {
    setenv("OS2_TRACE", "error", 1);
    TraceReadSetting();
    TermConsoleLayer();
    Mark("ended\n");
  });
  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.err, "ended\n");
}

TEST_F(MainFrame, ShutDownMinimisesAndQuits) {
  EXPECT_EQ(ShutDown(), 0);
  EXPECT_TRUE(PositionOf(hwndMainFrame).fl & SWP_MINIMIZE);
  EXPECT_FALSE(Pump());
}

}  // namespace
