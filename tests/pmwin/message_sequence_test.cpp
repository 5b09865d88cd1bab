// Message sequences of the window core: what a window procedure receives when
// a standard frame is made, sized, maximised, minimised and restored, when the
// focus moves between clients, when frames are activated, closed and destroyed.
#include "frame_flags.h"
#include "pm_fixture.h"

namespace {

// The client class names each client as it is created, so WM_CREATE is logged.
std::string gNextRole;
MRESULT EXPENTRY NamingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE && !gNextRole.empty()) {
    NameWindow(hwnd, gNextRole);
    gNextRole.clear();
  }
  return RecordingProc(hwnd, msg, mp1, mp2);
}

uintptr_t Size(int cx, int cy) { return (uintptr_t)MPFROM2SHORT(cx, cy); }

class MessageSequence : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab, "RECORDED", NamingProc, CS_SIZEREDRAW, 0));
  }
  HWND Frame(HWND parent, ULONG fcf, const char* role, HWND* client, const char* frameRole = nullptr) {
    gNextRole = role;
    HWND f = WinCreateStdWindow(parent, WS_VISIBLE, &fcf, "RECORDED", role, 0, 0, 0, client);
    if (frameRole) RecordWindow(f, frameRole);
    return f;
  }
};

const std::vector<Expected> kCreateStdWindow = {
    {"client", WM_CREATE, SENT},
    {"client", WM_WINDOWPOSCHANGED, SENT},
    {"client", WM_SIZE, SENT | DEFWINPROC},
};
const std::vector<Expected> kFirstPaint = {{"client", WM_PAINT, POSTED}};

TEST_F(MessageSequence, CreatingAStandardFrameWithAClient) {
  HWND client;
  HWND frame = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "client", &client);
  ASSERT_NE(frame, 0u);
  CHECK_SEQUENCE("create", kCreateStdWindow);
  Pump();
  CHECK_SEQUENCE("first paint", kFirstPaint);
  // The controls the flags asked for are children with their ids; no menu, no scroll bar.
  for (ULONG id : {FID_SYSMENU, FID_TITLEBAR, FID_MINMAX, FID_CLIENT}) EXPECT_NE(WinWindowFromID(frame, id), 0u) << id;
  EXPECT_EQ(WinWindowFromID(frame, FID_VERTSCROLL), 0u);
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
  EXPECT_EQ(WinQueryWindow(client, QW_OWNER), frame);
}

TEST_F(MessageSequence, SizingMaximisingMinimisingAndRestoring) {
  HWND client;
  HWND frame = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "client", &client, "frame");
  Pump();
  ClearLog();
  LogOnly({WM_ADJUSTWINDOWPOS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_SHOW, WM_ACTIVATE, WM_SETFOCUS});

  WinSetWindowPos(frame, 0, 10, 10, 400, 300, SWP_SIZE | SWP_MOVE);
  RECTL rc;
  WinQueryWindowRect(client, &rc);
  CHECK_SEQUENCE("size", std::vector<Expected>{
                             {"frame", WM_ADJUSTWINDOWPOS, SENT},
                             {"frame", WM_WINDOWPOSCHANGED, SENT},
                             {"frame", WM_SIZE, SENT | CHECK_MP2, 0, Size(400, 300)},
                             {"client", WM_WINDOWPOSCHANGED, SENT},
                             {"client", WM_SIZE, SENT | DEFWINPROC | CHECK_MP2, 0, Size(rc.xRight, rc.yTop)},
                         });
  SWP swp;
  WinQueryWindowPos(client, &swp);
  EXPECT_EQ(swp.cx, 400 - 2 * 4);  // inside the size border

  const std::vector<Expected> kStateChange = {
      {"frame", WM_ADJUSTWINDOWPOS, SENT},   {"frame", WM_WINDOWPOSCHANGED, SENT},   {"frame", WM_SIZE, SENT},
      {"client", WM_WINDOWPOSCHANGED, SENT}, {"client", WM_SIZE, SENT | DEFWINPROC},
  };
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
  CHECK_SEQUENCE("maximise", kStateChange);
  WinQueryWindowPos(frame, &swp);
  EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
  EXPECT_EQ(swp.cx, 800 + 2 * 4);  // the border lies just outside the screen
  EXPECT_EQ(swp.x, -4);

  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
  CHECK_SEQUENCE("minimise", std::vector<Expected>{
                                 {"frame", WM_ADJUSTWINDOWPOS, SENT},
                                 {"frame", WM_WINDOWPOSCHANGED, SENT},
                                 {"frame", WM_SIZE, SENT},
                                 {"client", WM_WINDOWPOSCHANGED, SENT},
                                 {"client", WM_SIZE, SENT | DEFWINPROC | CHECK_MP2, 0, Size(0, 0)},
                             });
  WinQueryWindowPos(frame, &swp);
  EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
  EXPECT_LT(swp.y, 20);  // an icon at the bottom of the desktop

  // Restoring a frame minimised from the maximised state maximises it again,
  // and restoring once more gives back the normal place.
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  CHECK_SEQUENCE("restore to maximised", kStateChange);
  WinQueryWindowPos(frame, &swp);
  EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  CHECK_SEQUENCE("restore", kStateChange);
  WinQueryWindowPos(frame, &swp);
  EXPECT_EQ(swp.fl & (SWP_MAXIMIZE | SWP_MINIMIZE), 0u);
  EXPECT_EQ(swp.x, 10);
  EXPECT_EQ(swp.cx, 400);

  // A position that changes nothing sends nothing.
  WinSetWindowPos(frame, 0, 10, 10, 400, 300, SWP_SIZE | SWP_MOVE | SWP_NOADJUST);
  CHECK_SEQUENCE("no change", {});
}

// Restoring with a position or size in the same call puts the frame there in
// the normal state; the saved place fills in only what the call leaves out.
TEST_F(MessageSequence, RestoringWithAPlaceGivenUsesThatPlace) {
  struct Case {
    const char* name;
    ULONG from;         // SWP_MINIMIZE, SWP_MAXIMIZE or both (minimised from maximised)
    ULONG with;         // what accompanies SWP_RESTORE
    LONG x, y, cx, cy;  // expected
  };
  const Case cases[] = {
      {"maximised, move and size", SWP_MAXIMIZE, SWP_MOVE | SWP_SIZE, 30, 40, 200, 150},
      {"minimised, move and size", SWP_MINIMIZE, SWP_MOVE | SWP_SIZE, 30, 40, 200, 150},
      {"minimised from maximised", SWP_MAXIMIZE | SWP_MINIMIZE, SWP_MOVE | SWP_SIZE, 30, 40, 200, 150},
      {"maximised, size only", SWP_MAXIMIZE, SWP_SIZE, 10, 10, 200, 150},
      {"minimised, move only", SWP_MINIMIZE, SWP_MOVE, 30, 40, 400, 300},
      {"maximised, neither", SWP_MAXIMIZE, 0, 10, 10, 400, 300},
  };
  for (const Case& c : cases) {
    HWND client;
    HWND frame = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "client", &client);
    WinSetWindowPos(frame, 0, 10, 10, 400, 300, SWP_SIZE | SWP_MOVE);
    if (c.from & SWP_MAXIMIZE) WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
    if (c.from & SWP_MINIMIZE) WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MINIMIZE);
    WinSetWindowPos(frame, 0, 30, 40, 200, 150, SWP_RESTORE | c.with);
    SWP swp;
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u) << c.name;
    EXPECT_EQ(swp.x, c.x) << c.name;
    EXPECT_EQ(swp.y, c.y) << c.name;
    EXPECT_EQ(swp.cx, c.cx) << c.name;
    EXPECT_EQ(swp.cy, c.cy) << c.name;
    // The client follows the frame's new size.
    RECTL rc;
    WinQueryWindowRect(client, &rc);
    EXPECT_EQ(rc.xRight, c.cx - 2 * 4) << c.name;
    WinDestroyWindow(frame);
  }
}

TEST_F(MessageSequence, FocusMovesBetweenTwoClients) {
  HWND main;
  Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "main", &main);
  HWND c1, c2;
  Frame(main, CONSOLE_FRAME_FCF, "c1", &c1);
  Frame(main, CONSOLE_FRAME_FCF, "c2", &c2);
  WinSetFocus(HWND_DESKTOP, main);
  Pump();
  ClearLog();
  LogOnly({WM_FOCUSCHANGE, WM_SETFOCUS, WM_ACTIVATE});

  WinSetFocus(HWND_DESKTOP, c1);
  CHECK_SEQUENCE("focus to c1", std::vector<Expected>{
                                    {"main", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, c1, 0},
                                    {"main", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP1 | CHECK_MP2, c1, FALSE},
                                    {"c1", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, main, TRUE},
                                    {"c1", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP1 | CHECK_MP2, main, TRUE},
                                });
  WinSetFocus(HWND_DESKTOP, c2);
  CHECK_SEQUENCE("focus to c2", std::vector<Expected>{
                                    {"c1", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, 0},
                                    {"c1", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, FALSE},
                                    {"c2", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, TRUE},
                                    {"c2", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, TRUE},
                                });
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c2);
  WinSetFocus(HWND_DESKTOP, c2);
  CHECK_SEQUENCE("focus where it is", {});
}

// A client that hands the focus on from its own WM_FOCUSCHANGE, as the console
// layer does, must not make the core loop or deliver stale messages.
HWND gRedirectTo = 0;
MRESULT EXPENTRY RedirectingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_FOCUSCHANGE && SHORT1FROMMP(mp2) && gRedirectTo) {
    HWND to = gRedirectTo;
    gRedirectTo = 0;
    RecordMessage(hwnd, msg, mp1, mp2);
    WinSetFocus(HWND_DESKTOP, to);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  return RecordingProc(hwnd, msg, mp1, mp2);
}

TEST_F(MessageSequence, AHandlerThatMovesTheFocusAgainComesToRest) {
  ASSERT_TRUE(WinRegisterClass(hab, "REDIRECT", RedirectingProc, 0, 0));
  HWND main;
  Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "main", &main);
  ULONG fcf = CONSOLE_FRAME_FCF;
  HWND c1;
  WinCreateStdWindow(main, WS_VISIBLE, &fcf, "REDIRECT", "c1", 0, 0, 0, &c1);
  NameWindow(c1, "c1");
  WinSetFocus(HWND_DESKTOP, main);
  ClearLog();
  LogOnly({WM_FOCUSCHANGE, WM_SETFOCUS});
  gRedirectTo = main;
  WinSetFocus(HWND_DESKTOP, c1);
  gRedirectTo = 0;
  // c1 learns it gains the focus, hands it back; the outer change stops there.
  CHECK_SEQUENCE("redirected", std::vector<Expected>{
                                   {"main", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, FALSE},
                                   {"main", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, FALSE},
                                   {"c1", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, TRUE},
                                   {"c1", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, FALSE},
                                   {"c1", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, FALSE},
                                   {"main", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, TRUE},
                                   {"main", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, TRUE},
                               });
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), main);
}

TEST_F(MessageSequence, ActivatingFrames) {
  HWND a, b;
  HWND fa = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "a", &a, "frameA");
  HWND fb = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "b", &b, "frameB");
  ClearLog();
  LogOnly({WM_ACTIVATE, WM_FOCUSCHANGE, WM_SETFOCUS});
  WinSetActiveWindow(HWND_DESKTOP, fa);
  CHECK_SEQUENCE("activate A", std::vector<Expected>{
                                   {"frameA", WM_ACTIVATE, SENT | CHECK_MP1 | CHECK_MP2, TRUE, 0},
                                   {"a", WM_FOCUSCHANGE, SENT | CHECK_MP2, 0, TRUE},
                                   {"a", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, TRUE},
                               });
  WinSetActiveWindow(HWND_DESKTOP, fb);
  CHECK_SEQUENCE("activate B", std::vector<Expected>{
                                   {"a", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, b, FALSE},
                                   {"a", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, FALSE},
                                   {"frameA", WM_ACTIVATE, SENT | CHECK_MP1 | CHECK_MP2, FALSE, fb},
                                   {"frameB", WM_ACTIVATE, SENT | CHECK_MP1 | CHECK_MP2, TRUE, fa},
                                   {"b", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, a, TRUE},
                                   {"b", WM_SETFOCUS, SENT | DEFWINPROC | CHECK_MP2, 0, TRUE},
                               });
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), fb);
  EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), fb);  // activation brings it to the top
  // Activating a window inside the active frame changes nothing.
  WinSetActiveWindow(HWND_DESKTOP, b);
  CHECK_SEQUENCE("activate inside the active frame", {});
  // The active frame's title bar is highlighted, the other's not.
  EXPECT_TRUE(WinSendMsg(WinWindowFromID(fb, FID_TITLEBAR), TBM_QUERYHILITE, 0, 0));
  EXPECT_FALSE(WinSendMsg(WinWindowFromID(fa, FID_TITLEBAR), TBM_QUERYHILITE, 0, 0));
}

TEST_F(MessageSequence, ClosingAFramesClientPostsQuit) {
  HWND client;
  HWND frame = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "client", &client, "frame");
  Pump();
  ClearLog();
  LogOnly({WM_CLOSE, WM_QUIT});
  WinSendMsg(frame, WM_CLOSE, 0, 0);
  CHECK_SEQUENCE("close", std::vector<Expected>{{"frame", WM_CLOSE, SENT}, {"client", WM_CLOSE, SENT}});
  QMSG q;
  ASSERT_TRUE(WinPeekMsg(hab, &q, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(q.msg, (ULONG)WM_QUIT);
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));  // WinGetMsg gives FALSE for the quit message
  EXPECT_TRUE(WinIsWindow(hab, frame));       // closing by default does not destroy
}

TEST_F(MessageSequence, DestroyingAParent) {
  HWND main;
  HWND frame = Frame(HWND_DESKTOP, MAIN_FRAME_FCF, "main", &main, "frame");
  HWND c1, c2;
  HWND f1 = Frame(main, CONSOLE_FRAME_FCF, "c1", &c1);
  Frame(main, CONSOLE_FRAME_FCF, "c2", &c2);
  WinSetFocus(HWND_DESKTOP, c1);
  ClearLog();
  LogOnly({WM_DESTROY, WM_FOCUSCHANGE});
  WinDestroyWindow(main);
  // The parent first, then its children, the top of the z-order first; the
  // focus leaves the dying windows for the parent of what is destroyed.
  CHECK_SEQUENCE("destroy", std::vector<Expected>{
                                {"c1", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, frame, FALSE},
                                {"frame", WM_FOCUSCHANGE, SENT | CHECK_MP1 | CHECK_MP2, c1, TRUE},
                                {"main", WM_DESTROY, SENT},
                                {"c2", WM_DESTROY, SENT},
                                {"c1", WM_DESTROY, SENT},
                            });
  EXPECT_FALSE(WinIsWindow(hab, f1));
  EXPECT_FALSE(WinIsWindow(hab, c2));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), frame);
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), 0u);
  EXPECT_TRUE(WinIsWindow(hab, frame));
}

}  // namespace
