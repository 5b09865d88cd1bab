// The window layer on the X11 display, driven as a user would through a real
// X server (a private Xvfb per test): a main frame with its menu bar in the X
// window, the maximised frame following the X window's size, keys from
// xdotool as WM_CHAR, menus worked by mouse, closing the X window, and the X
// screen against the headless driver's picture of the same scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/headless/headless.h"
#include "display/x11_xvfb_support.h"
#include "doscalls/idle_wait.h"
#include "frame_flags.h"
#include "held_paints.h"
#include "os2.h"
#include "pmwin/core/display_state.h"

namespace {

// The USHORT base matches Insert's id parameter and the elements of Seen::commands, so these ids
// go into the menus and come back from WM_COMMAND in one type.
enum : USHORT { ID_FILE = 101, ID_EDIT = 102, ID_SAVE = 201, ID_EXIT = 203, ID_CLEAR = 301, ID_COPY = 302 };

// What ClientProc has received so far. Scene::Start resets the whole record, and a test clears a
// single field just before the step it measures.
struct Seen {
  std::vector<std::pair<MPARAM, MPARAM>> chars;
  std::vector<USHORT> commands;
  int closes = 0;
  std::string focus;  // "+" for each WM_SETFOCUS gained, "-" for each lost
};
// Global because the window procedure gets no pointer to the scene. It outlives a Scene, so two
// scenes must not run at the same time.
Seen seen;

// Records input for the tests. WM_CHAR and WM_COMMAND end here, while WM_CLOSE and WM_SETFOCUS are
// noted and still go to the default procedure, which must see them for closing and focus to work.
MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      RECTL r;
      HPS hps = WinBeginPaint(hwnd, 0, &r);
      WinFillRect(hps, &r, CLR_DARKGRAY);
      WinEndPaint(hps);
      return 0;
    }
    // Both parameters are kept raw, and the key test unpacks them later. TRUE tells PM that the
    // key was used.
    case WM_CHAR: seen.chars.push_back({mp1, mp2}); return (MRESULT)TRUE;
    case WM_COMMAND: seen.commands.push_back(SHORT1FROMMP(mp1)); return 0;
    case WM_CLOSE: ++seen.closes; break;  // the default posts WM_QUIT
    case WM_SETFOCUS: seen.focus += SHORT1FROMMP(mp2) ? "+" : "-"; break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY TextProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    WinFillRect(hps, &r, CLR_WHITE);
    RECTL all;
    WinQueryWindowRect(hwnd, &all);
    GpiSetColor(hps, CLR_BLACK);
    // The third line ends in bytes above 0x7F, so the compared pictures also cover characters
    // outside ASCII.
    const char* lines[] = {"C:\\> type readme", "Vellix shows what is written", "into \\PIPE\\VELLIX \xC9\xCD\xBB"};
    for (int i = 0; i < 3; ++i) {
      // PM's y axis points up, so lines are counted down from the top edge: the baselines lie at
      // yTop - 12, yTop - 28 and yTop - 44.
      POINTL p{2, all.yTop - 16 * (i + 1) + 4};
      GpiCharStringAt(hps, &p, (LONG)strlen(lines[i]), lines[i]);
    }
    WinEndPaint(hps);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Adds one item at pos. A pull-down passes its menu window as sub together with MIS_SUBMENU; plain
// items leave it 0.
LONG Insert(HWND menu, SHORT pos, USHORT style, USHORT id, const char* text, HWND sub = 0) {
  MENUITEM mi{pos, style, 0, id, sub, 0};
  return LONGFROMMR(WinSendMsg(menu, MM_INSERTITEM, &mi, (MPARAM)text));
}

// The layer started on whatever display the environment selects, with the
// scene every test here uses: a maximised main frame with a menu bar, as the
// console layer builds it, and one console frame inside.
struct Scene {
  HAB hab = 0;
  HMQ hmq = 0;
  HWND frame = 0, client = 0, menuBar = 0, fileMenu = 0, console = 0;
  // Set by Pump on WM_QUIT and not cleared by Start, so a test that watches it needs a fresh
  // Scene.
  bool quit = false;

  // The display variables must be set before this call, since they choose the driver and the
  // desktop size. On failure it returns false with the reason in error.
  bool Start(std::string* error) {
    seen = Seen{};
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    // The anchor block and the queue are already stored in the members here, so Stop can release
    // them even after a failed start.
    if (!PmDisplayAvailable()) {
      *error = PmDisplayError();
      return false;
    }
    WinRegisterClass(hab, "KESTRA", ClientProc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "TEXT", TextProc, CS_SIZEREDRAW, 0);
    ULONG fcf = MAIN_FRAME_FCF;
    frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &fcf, "KESTRA", "", 0, 0, 0, &client);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MAXIMIZE);
    menuBar = WinCreateMenu(frame, nullptr);
    // The style bit is also the mask, so the other style bits of the menu stay as they are.
    WinSetWindowBits(menuBar, QWL_STYLE, MS_ACTIONBAR, MS_ACTIONBAR);
    fileMenu = WinCreateMenu(menuBar, nullptr);
    Insert(fileMenu, 0, MIS_TEXT, ID_SAVE, "Save As...");
    Insert(fileMenu, 1, MIS_SEPARATOR, 0, nullptr);
    Insert(fileMenu, 2, MIS_TEXT, ID_EXIT, "Exit");
    Insert(menuBar, 0, MIS_TEXT | MIS_SUBMENU, ID_FILE, "~File", fileMenu);
    HWND editMenu = WinCreateMenu(menuBar, nullptr);
    Insert(editMenu, 0, MIS_TEXT, ID_CLEAR, "Clear");
    Insert(editMenu, 1, MIS_TEXT, ID_COPY, "Copy");
    Insert(menuBar, 1, MIS_SUBMENU, ID_EDIT, "~Edit", editMenu);
    // The menu bar was created after the frame had been laid out; this message makes the frame
    // arrange its controls again with the bar among them.
    WinSendMsg(frame, WM_UPDATEFRAME, 0, 0);
    WinSetWindowText(frame, "The Vellix Interface V1.0");
    ULONG consoleFcf = CONSOLE_FRAME_FCF;
    HWND consoleClient = 0;
    // The parent is the main client, not the desktop, so the position 20,20 set below counts from
    // that client's lower left corner.
    console = WinCreateStdWindow(client, WS_VISIBLE | WS_CLIPSIBLINGS, &consoleFcf, "TEXT", "Text Console", 0, 0, 0,
                                 &consoleClient);
    WinSetWindowPos(console, HWND_TOP, 20, 20, 360, 160, SWP_SIZE | SWP_MOVE | SWP_ZORDER);
    // Activation comes once the scene is built, and the focus is set after it, because activating
    // a frame can move the focus itself. The key and focus tests expect it at the main client.
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE);
    WinSetFocus(HWND_DESKTOP, client);
    Pump();
    return true;
  }
  // The queue goes before the anchor block it belongs to. Clearing the handles makes a second
  // call, or one on a scene that was not started, do nothing.
  void Stop() {
    if (hmq) WinDestroyMsgQueue(hmq);
    if (hab) WinTerminate(hab);
    hmq = 0;
    hab = 0;
  }
  void Pump() {
    QMSG q;
    // The guard bounds the loop, so a window that keeps producing messages cannot hang the test
    // here.
    for (int guard = 0; guard < 100000 && WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE); ++guard) {
      // WinPeekMsg hands WM_QUIT over like another message. It is noted and the loop goes on, so
      // messages queued behind it are still dispatched.
      if (q.msg == WM_QUIT) {
        quit = true;
        continue;
      }
      WinDispatchMsg(hab, &q);
    }
    DispatchHeldPaints(hab);
    IdleActivity();
  }
  bool PumpUntil(const std::function<bool()>& done, int millis = 3000) {
    // The leading :: picks the free function; without it the name would find this member.
    return ::PumpUntil([this] { Pump(); }, done, millis);
  }
  // The position is relative to the parent, with y as the height of the window's bottom edge above
  // the parent's, not a distance from the top.
  SWP Pos(HWND hwnd) {
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    return swp;
  }
  // Screen position (top-down) of a point of a window given in PM terms.
  void ScreenPoint(HWND hwnd, LONG x, LONG y, int* sx, int* sy) {
    POINTL p{x, y};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    SWP desk;
    // The desktop's height turns the axis over: with cy 600, PM row 0 at the bottom becomes screen
    // row 599, and PM row 599 becomes 0.
    WinQueryWindowPos(HWND_DESKTOP, &desk);
    *sx = p.x;
    *sy = desk.cy - 1 - p.y;
  }
};

// Command output ends in a newline, which would spoil exact comparisons and the window ids pasted
// into later commands.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string Artefacts() {
  const char* dir = getenv("VELLIX_ARTEFACTS");
  // An empty variable counts as unset; the fallback is a folder under the current directory.
  std::string d = dir && *dir ? dir : "artefacts";
  RunCommand("mkdir -p '" + d + "'");
  return d;
}

class X11WindowLayer : public ::testing::Test {
 protected:
  // The order matters: the server must run and the environment be set before the scene opens its
  // display, and the X window can be searched for only after that.
  void SetUp() override {
    if (!XvfbStart(&server_)) GTEST_SKIP() << server_.error;
    unsetenv("OS2_DISPLAY");  // the X11 driver
    setenv("OS2_DESKTOP", "800x600", 1);
    std::string error;
    ASSERT_TRUE(scene_.Start(&error)) << error;
    // The id stays text, in the decimal form xdotool prints, and is pasted into commands or read
    // with strtoul in base 10.
    window_ = Trim(Run("xdotool search --name '^The Vellix Interface V1.0$'").out);
    ASSERT_FALSE(window_.empty()) << "no X window with the main frame's title";
  }
  // Runs after a skipped SetUp too, where Stop finds null handles. The scene is closed while its X
  // server is still there.
  void TearDown() override {
    scene_.Stop();
    XvfbStop(&server_);
    unsetenv("OS2_DESKTOP");
  }
  // Hands Pump along with the command, because the program under test lives in this same thread
  // and could not answer X events during a plain blocking wait.
  CommandResult Run(const std::string& command) {
    return RunCommand(command, [this] { scene_.Pump(); });
  }
  // Takes X screen coordinates. Tests pass desktop positions unchanged, which relies on the
  // desktop's X window sitting at the screen's top left corner. With --sync the pointer has
  // arrived before the button is pressed.
  void Click(int x, int y) {
    Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  XvfbServer server_;
  Scene scene_;
  std::string window_;
};

TEST_F(X11WindowLayer, TheXWindowCarriesTheTitleAndTheMaximisedFrameFollowsItsSize) {
  CommandResult title = Run("xprop -id " + window_ + " _NET_WM_NAME");
  EXPECT_EQ(Trim(title.out), "_NET_WM_NAME(UTF8_STRING) = \"The Vellix Interface V1.0\"");
  WinSetWindowText(scene_.frame, "Renamed");
  scene_.Pump();
  title = Run("xprop -id " + window_ + " _NET_WM_NAME");
  EXPECT_EQ(Trim(title.out), "_NET_WM_NAME(UTF8_STRING) = \"Renamed\"");

  SWP desk = scene_.Pos(HWND_DESKTOP);
  EXPECT_EQ(desk.cx, 800);
  EXPECT_EQ(desk.cy, 600);
  SWP before = scene_.Pos(scene_.frame);
  Run("xdotool windowsize " + window_ + " 700 450");
  ASSERT_TRUE(scene_.PumpUntil([&] { return scene_.Pos(HWND_DESKTOP).cx == 700; }));
  desk = scene_.Pos(HWND_DESKTOP);
  EXPECT_EQ(desk.cy, 450);
  SWP after = scene_.Pos(scene_.frame);
  // Changes are compared rather than sizes, so the frame need not be exactly as large as the
  // desktop: the width must change by -100 and the height by -150.
  EXPECT_EQ(after.cx - before.cx, 700 - 800);
  EXPECT_EQ(after.cy - before.cy, 450 - 600);
  EXPECT_TRUE(after.fl & SWP_MAXIMIZE);
}

TEST_F(X11WindowLayer, KeysArriveAsWmCharAtTheFocusWindow) {
  // No window manager runs here to assign the focus, and xdotool's keys go to whichever window
  // holds it.
  Run("xdotool windowfocus --sync " + window_);
  const USHORT K = KC_SCANCODE, C = KC_CHAR, V = KC_VIRTUALKEY, U = KC_KEYUP;
  // One expected WM_CHAR, split into its parts. A modifier's own press already carries its state
  // flag and its release no longer does: Shift gives KC_SHIFT going down but not coming up.
  struct Char {
    USHORT flags;  // of KC_CHAR, KC_VIRTUALKEY, KC_SCANCODE, KC_SHIFT, KC_CTRL, KC_KEYUP
    unsigned scan, character, vk;
  };
  struct Case {
    const char* keys;
    std::vector<Char> chars;
  } cases[] = {
      {"a", {{K | C, 30, 'a', 0}, {K | C | U, 30, 'a', 0}}},
      {"keydown shift key a keyup shift",
       {{K | V | KC_SHIFT, 42, 0, VK_SHIFT},
        {K | C | KC_SHIFT, 30, 'A', 0},
        {K | C | KC_SHIFT | U, 30, 'A', 0},
        {K | V | U, 42, 0, VK_SHIFT}}},
      {"keydown ctrl key c keyup ctrl",
       {{K | V | KC_CTRL, 29, 0, VK_CTRL},
        {K | C | KC_CTRL, 46, 'c', 0},
        {K | C | KC_CTRL | U, 46, 'c', 0},
        {K | V | U, 29, 0, VK_CTRL}}},
      {"Prior", {{K | V, 104, 0, VK_PAGEUP}, {K | V | U, 104, 0, VK_PAGEUP}}},
      {"Left", {{K | V, 105, 0, VK_LEFT}, {K | V | U, 105, 0, VK_LEFT}}},
      {"Up", {{K | V, 103, 0, VK_UP}, {K | V | U, 103, 0, VK_UP}}},
      {"Right", {{K | V, 106, 0, VK_RIGHT}, {K | V | U, 106, 0, VK_RIGHT}}},
      {"Down", {{K | V, 108, 0, VK_DOWN}, {K | V | U, 108, 0, VK_DOWN}}},
      {"Return", {{K | V | C, 28, 13, VK_NEWLINE}, {K | V | C | U, 28, 13, VK_NEWLINE}}},
      {"KP_Enter", {{K | V | C, 96, 13, VK_ENTER}, {K | V | C | U, 96, 13, VK_ENTER}}},
      {"Escape", {{K | V | C, 1, 27, VK_ESC}, {K | V | C | U, 1, 27, VK_ESC}}},
      {"keydown ctrl key Pause keyup ctrl",
       {{K | V | KC_CTRL, 29, 0, VK_CTRL},
        {K | V | KC_CTRL, 119, 0, VK_BREAK},
        {K | V | KC_CTRL | U, 119, 0, VK_BREAK},
        {K | V | U, 29, 0, VK_CTRL}}},
  };
  // Flags outside this mask are dropped before comparing, so the table need not list them.
  const USHORT mask = KC_CHAR | KC_VIRTUALKEY | KC_SCANCODE | KC_SHIFT | KC_CTRL | KC_ALT | KC_KEYUP;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    seen.chars.clear();
    std::string command = c.keys;
    // A bare key name becomes a "key" command, as in "key Prior"; entries with spaces are already
    // complete xdotool command lines.
    if (command.find(' ') == std::string::npos) command = "key " + command;
    Run("xdotool " + command);
    // The result is not checked, since the size assertion below catches a timeout, and also
    // surplus messages that have arrived by then.
    scene_.PumpUntil([&] { return seen.chars.size() >= c.chars.size(); });
    ASSERT_EQ(seen.chars.size(), c.chars.size());
    for (size_t i = 0; i < c.chars.size(); ++i) {
      const Char& want = c.chars[i];
      MPARAM mp1 = seen.chars[i].first, mp2 = seen.chars[i].second;
      // mp1 holds the flags in its low half, then the repeat count and the scan code in a byte
      // each; mp2 holds the character low and the virtual key high.
      EXPECT_EQ(SHORT1FROMMP(mp1) & mask, want.flags) << i;
      EXPECT_EQ(CHAR3FROMMP(mp1), 1) << i;  // repeat count
      EXPECT_EQ(CHAR4FROMMP(mp1), want.scan) << i;
      EXPECT_EQ(SHORT1FROMMP(mp2), want.character) << i;
      EXPECT_EQ(SHORT2FROMMP(mp2), want.vk) << i;
    }
  }
}

TEST_F(X11WindowLayer, ClicksOnTheMenuBarOpenThePullDownAndChooseAnItem) {
  RECTL bar;
  WinQueryWindowRect(scene_.menuBar, &bar);
  int x, y;
  scene_.ScreenPoint(scene_.menuBar, 14, bar.yTop / 2, &x, &y);  // over "File"
  Click(x, y);
  ASSERT_TRUE(scene_.PumpUntil([&] { return WinIsWindowVisible(scene_.fileMenu); }));
  // "Exit" is the third item: below one item and the separator.
  SWP pull = scene_.Pos(scene_.fileMenu);
  int itemH = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  SWP desk = scene_.Pos(HWND_DESKTOP);
  // Turns the pull-down's top edge into a screen row and steps down to the middle of the third
  // item. With itemH 20 that is 3 + 20 + 6 + 10 = 39 rows below the top.
  int py = desk.cy - (pull.y + pull.cy) + 3 + itemH + 6 + itemH / 2;
  Click(pull.x + 30, py);
  ASSERT_TRUE(scene_.PumpUntil([&] { return !seen.commands.empty(); }));
  // Comparing the whole list also shows that the click on the bar sent no command of its own.
  EXPECT_EQ(seen.commands, std::vector<USHORT>{ID_EXIT});
  EXPECT_FALSE(WinIsWindowVisible(scene_.fileMenu));
}

TEST_F(X11WindowLayer, ClosingTheXWindowSendsWmCloseToTheActiveFrame) {
  ASSERT_TRUE(PeerSendDeleteWindow(server_.display, strtoul(window_.c_str(), nullptr, 10)));
  // The quit flag proves the whole path: ClientProc counted WM_CLOSE, the default procedure posted
  // WM_QUIT and Pump took it from the queue.
  ASSERT_TRUE(scene_.PumpUntil([&] { return scene_.quit; }));
  EXPECT_EQ(seen.closes, 1);
}

// Another X client takes the keyboard focus: the main frame is deactivated
// (its title bar no longer highlighted) and its client loses the focus; when
// the focus comes back to the X window, both return and keys arrive again.
TEST_F(X11WindowLayer, FocusTakenByAnotherClientDeactivatesTheFrameUntilItComesBack) {
  Run("xdotool windowfocus --sync " + window_);
  HWND title = WinWindowFromID(scene_.frame, FID_TITLEBAR);
  auto highlighted = [&] { return WinSendMsg(title, TBM_QUERYHILITE, 0, 0) != 0; };
  ASSERT_TRUE(scene_.PumpUntil(highlighted));
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), scene_.client);
  // The second round starts from the state the first one restored, so it shows that losing and
  // regaining the focus leaves nothing behind.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    seen.focus.clear();
    PeerFocusWindow* other = PeerTakeFocus(server_.display);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(scene_.PumpUntil([&] { return !highlighted(); }));
    EXPECT_EQ(seen.focus, "-");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);

    Run("xdotool windowfocus --sync " + window_);
    EXPECT_TRUE(scene_.PumpUntil(highlighted));
    // The exact string allows one loss and one gain; a repeated WM_SETFOCUS would show up as an
    // extra sign.
    EXPECT_EQ(seen.focus, "-+");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), scene_.client);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), scene_.frame);
    seen.chars.clear();
    Run("xdotool key a");
    // One key stroke gives two WM_CHAR messages, the press and the release.
    EXPECT_TRUE(scene_.PumpUntil([&] { return seen.chars.size() >= 2; }));
    // The other client ends only after the focus has been moved back, so its going away is not
    // what returns the focus.
    PeerFocusEnd(other);
  }
}

// The same scene drawn by the headless driver and by the X server, pixel for
// pixel: the X11 driver shows exactly what the layer composed.
TEST(X11WindowLayerPicture, TheXScreenEqualsTheHeadlessPicture) {
  // Pictures are made in a folder of this run's own, then kept as artefacts.
  std::string scratchTemplate = testing::TempDir() + "x11_scene.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  char* scratch = scratchTemplate.data();
  ASSERT_NE(mkdtemp(scratch), nullptr);
  std::string dir = scratch;
  std::string headlessPng = dir + "/x11_scene_headless.png";
  std::string x11Png = dir + "/x11_scene_x11.png";
  {
    // The size must equal OS2_DESKTOP further down, or the two pictures could not match pixel for
    // pixel.
    setenv("OS2_DISPLAY", "headless:640x480", 1);
    Scene scene;
    std::string error;
    ASSERT_TRUE(scene.Start(&error)) << error;
    PmDisplayFlush();
    ASSERT_TRUE(HeadlessSavePng(headlessPng, &error)) << error;
    scene.Stop();
  }
  XvfbServer server;
  if (!XvfbStart(&server)) GTEST_SKIP() << server.error;
  unsetenv("OS2_DISPLAY");
  setenv("OS2_DESKTOP", "640x480", 1);
  Scene scene;
  std::string error;
  // A failed start is kept and asserted at the very end, so the server is still stopped and the
  // scratch folder still removed.
  bool started = scene.Start(&error);
  if (started) {
    PmDisplayFlush();
    CommandResult window = RunCommand("xdotool search --name '^The Vellix Interface V1.0$'", [&] { scene.Pump(); });
    CommandResult shot = RunCommand("import -window " + Trim(window.out) + " '" + x11Png + "'", [&] { scene.Pump(); });
    EXPECT_EQ(shot.status, 0);
    // ImageMagick prints the count of differing pixels.
    CommandResult diff = RunCommand("compare -metric AE '" + x11Png + "' '" + headlessPng + "' '" + dir +
                                    "/x11_scene_difference.png' 2>&1");
    // compare writes its count to standard error, hence the redirection above. An error text in
    // place of a number fails the check as well.
    EXPECT_EQ(Trim(diff.out), "0") << "see " << Artefacts() << "/x11_scene_*.png";
  }
  scene.Stop();
  XvfbStop(&server);
  unsetenv("OS2_DESKTOP");
  // The semicolon lets the folder be removed even when nothing could be copied.
  RunCommand("cp '" + dir + "'/*.png '" + Artefacts() + "'/ 2>/dev/null; rm -rf '" + dir + "'");
  ASSERT_TRUE(started) << error;
}

// Xft.dpi in the server's resources scales the desktop: at 192 dpi the
// console font's cell, the title bar and the menu bar are twice as high as at
// 96 (within the font's own rounding), and a click where the maximise button
// is drawn maximises its frame.
TEST(X11ScaledDesktop, XftDpiDoublesTheChromeAndClicksStillHitIt) {
  XvfbServer server;
  if (!XvfbStart(&server)) GTEST_SKIP() << server.error;
  unsetenv("OS2_DISPLAY");
  // A scale from the caller's environment must not take part; the size is to come from Xft.dpi.
  unsetenv("OS2_SCALE");
  setenv("OS2_DESKTOP", "1200x900", 1);
  struct Sizes {
    LONG title, menu, cellHeight, cellWidth;
  } sizes[2] = {};
  const int dpis[2] = {96, 192};
  for (int i = 0; i < 2; ++i) {
    // The resource is set before the scene starts, and each pass builds a new scene on the same
    // server, so both measurements differ in the dpi alone.
    CommandResult set = RunCommand("xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" +
                                   std::to_string(dpis[i]) + "\n'");
    ASSERT_EQ(set.status, 0);
    Scene scene;
    std::string error;
    ASSERT_TRUE(scene.Start(&error)) << error;
    sizes[i].title = scene.Pos(WinWindowFromID(scene.frame, FID_TITLEBAR)).cy;
    sizes[i].menu = scene.Pos(scene.menuBar).cy;
    HPS hps = WinGetPS(scene.client);
    LONG count = 0;
    // With a count of 0 the call fills nothing and returns how many fonts there are; that number
    // sizes the vector and is the request of the second call.
    count = GpiQueryFonts(hps, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), nullptr);
    std::vector<FONTMETRICS> fonts(count);
    GpiQueryFonts(hps, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), fonts.data());
    WinReleasePS(hps);
    for (const FONTMETRICS& f : fonts)
      if (f.fsType == FM_TYPE_FIXED) {
        sizes[i].cellHeight = f.lMaxBaselineExt;
        sizes[i].cellWidth = f.lAveCharWidth;
        break;
      }
    if (dpis[i] == 192) {
      PmDisplayFlush();
      CommandResult window = RunCommand("xdotool search --name '^The Vellix Interface V1.0$'", [&] { scene.Pump(); });
      RunCommand("import -window " + Trim(window.out) + " '" + Artefacts() + "/x11_scaled_192dpi.png'",
                 [&] { scene.Pump(); });
      HWND minmax = WinWindowFromID(scene.console, FID_MINMAX);
      RECTL mm;
      WinQueryWindowRect(minmax, &mm);
      int x, y;
      // Three quarters across is the middle of the control's right half, where the maximise button
      // is: with a width of 40, x is 30.
      scene.ScreenPoint(minmax, mm.xRight * 3 / 4, mm.yTop / 2, &x, &y);
      RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1",
                 [&] { scene.Pump(); });
      EXPECT_TRUE(scene.PumpUntil([&] { return (scene.Pos(scene.console).fl & SWP_MAXIMIZE) != 0; }));
    }
    scene.Stop();
  }
  XvfbStop(&server);
  unsetenv("OS2_DESKTOP");
  // Within a tenth: a font's ink rounds up to whole pixels at each size (a
  // DejaVu Sans Mono cell is 11.7 pixels high at 10 pixels an em, shown as 13).
  auto doubled = [](LONG big, LONG small) { return std::abs(big - 2 * small) * 10 <= 2 * small; };
  // For a small size of 20 the target is 40: 42 passes, as 2 * 10 <= 40, and 45 fails, as 5 * 10 >
  // 40.
  EXPECT_TRUE(doubled(sizes[1].title, sizes[0].title)) << sizes[1].title << " vs " << sizes[0].title;
  EXPECT_TRUE(doubled(sizes[1].menu, sizes[0].menu)) << sizes[1].menu << " vs " << sizes[0].menu;
  EXPECT_TRUE(doubled(sizes[1].cellHeight, sizes[0].cellHeight))
      << sizes[1].cellHeight << " vs " << sizes[0].cellHeight;
  // The width gets no tolerance: a cell 6 wide at 96 dpi must be exactly 12 at 192.
  EXPECT_EQ(sizes[1].cellWidth, 2 * sizes[0].cellWidth);
  // Failed expectations above do not return, so the measured sizes reach the test report either
  // way.
  RecordProperty("sizes", std::to_string(sizes[0].title) + "/" + std::to_string(sizes[1].title) + " title, " +
                              std::to_string(sizes[0].menu) + "/" + std::to_string(sizes[1].menu) + " menu, " +
                              std::to_string(sizes[0].cellHeight) + "/" + std::to_string(sizes[1].cellHeight) +
                              " cell");
}

}  // namespace
