// The X11 display driver against a real X server (a private Xvfb per test):
// the window and its title, resizing and closing, keys from xdotool, the
// mouse, presentation read back from the server, the clipboard read by xclip,
// and the end of the program when the server dies.
#include "display/driver.h"
#include "os2win.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "display/x11_xvfb_support.h"

namespace {

constexpr DisplayEventType kPress = DisplayEventType::KeyPress;
constexpr DisplayEventType kRelease = DisplayEventType::KeyRelease;
constexpr DisplayEventType kButtonDown = DisplayEventType::ButtonPress;
constexpr DisplayEventType kButtonUp = DisplayEventType::ButtonRelease;

const DisplayDriver& driver = x11DisplayDriver;

// The monotonic clock does not jump when the system time is set, so deadlines and durations taken
// as differences of two calls hold.
long NowMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Tool output ends in a newline. Left on a window id, it would split the shell command that the id
// is pasted into.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class X11DriverTest : public ::testing::Test {
 protected:
  // The virtual desktop: one X window, the one these tests look at.
  void SetUp() override {
    setenv("OS2_DESKTOP", "1024x819", 1);
    unsetenv("OS2_X11_NOSHM");
    if (!XvfbStart(&server_)) GTEST_SKIP() << server_.error;
  }
  void TearDown() override {
    // The driver closes while its server still runs. When SetUp skipped the test or the test
    // opened the driver by itself, opened_ is false and there is nothing to close here.
    if (opened_) driver.close();
    XvfbStop(&server_);
    unsetenv("OS2_DESKTOP");
  }

  // The arguments are the size asked for; the driver overwrites width_ and height_ with the size
  // it really took. Zero leaves the choice to the driver.
  void Open(int width = 0, int height = 0) {
    std::string reason;
    width_ = width;
    height_ = height;
    ASSERT_TRUE(driver.open(&width_, &height_, &reason)) << reason;
    // Set before the first Run, whose callback pumps the driver only when this is true.
    opened_ = true;
    driver.setTitle("x11 driver test");
    // xdotool looks for the title over a connection of its own, so the requests must have left
    // this one's buffer first.
    driver.flush();
    window_ = Trim(Run("xdotool search --name '^x11 driver test$'").out);
    ASSERT_FALSE(window_.empty());
  }

  // Takes every event the driver has, waiting up to `millis` for more while
  // `more` says the wanted ones have not all come yet.
  std::vector<DisplayEvent> Collect(int millis, const std::function<bool(const std::vector<DisplayEvent>&)>& done) {
    std::vector<DisplayEvent> events;
    long deadline = NowMillis() + millis;
    while (NowMillis() < deadline) {
      DisplayEvent e;
      while (driver.nextEvent(&e)) events.push_back(e);
      if (done && done(events)) break;
      pollfd p{driver.eventFd(), POLLIN, 0};
      if (!driver.pending()) poll(&p, 1, 20);
    }
    return events;
  }
  void Pump() {
    DisplayEvent e;
    while (driver.nextEvent(&e)) pumped_.push_back(e);
  }
  CommandResult Run(const std::string& command, const std::string& input = "") {
    return RunCommand(
        command,
        [this] {
          if (opened_) Pump();
        },
        20000, input);
  }
  unsigned long WindowId() const { return strtoul(window_.c_str(), nullptr, 10); }

  XvfbServer server_;
  bool opened_ = false;
  int width_ = 0, height_ = 0;
  std::string window_;
  // Events taken during Run. A test clears this before the input it wants to observe, so that
  // leftovers of earlier steps do not count.
  std::vector<DisplayEvent> pumped_;
};

// No fixture here, so no server is started. An unset and an empty DISPLAY give the same reason,
// while a display that cannot be reached is named in it. The reason must stay on one line.
TEST(X11DriverNoDisplay, OpeningWithoutAServerFailsWithAReason) {
  struct Case {
    const char* display;
    const char* reasonPart;
  } cases[] = {{nullptr, "DISPLAY is not set"}, {"", "DISPLAY is not set"}, {":4711", ":4711"}};
  for (const Case& c : cases) {
    if (c.display) {
      setenv("DISPLAY", c.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    int w = 0, h = 0;
    std::string reason;
    EXPECT_FALSE(driver.open(&w, &h, &reason));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

// Only a size asks for the virtual desktop; without one (or with "none", or
// with a value that is no size) the screen is the desktop and each top-level
// window gets an X window of its own.
TEST_F(X11DriverTest, OnlyADesktopSizeAsksForTheVirtualDesktop) {
  struct Case {
    const char* value;  // null: unset
    bool separate;
    int width, height;
    bool warned;
  } cases[] = {{nullptr, true, 1280, 1024, false},  {"", true, 1280, 1024, false},    {"none", true, 1280, 1024, false},
               {"800x600", false, 800, 600, false}, {"800x", true, 1280, 1024, true}, {"big", true, 1280, 1024, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("OS2_DESKTOP", c.value, 1);
    } else {
      unsetenv("OS2_DESKTOP");
    }
    int w = 0, h = 0;
    std::string reason;
    testing::internal::CaptureStderr();
    bool opened = driver.open(&w, &h, &reason);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << reason;
    EXPECT_EQ(driver.separateWindows(), c.separate);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(said.find("is neither WIDTHxHEIGHT nor none") != std::string::npos, c.warned) << said;
    driver.close();
  }
}

TEST_F(X11DriverTest, WindowHasTheChosenSizeAndTheTitle) {
  Open();
  EXPECT_EQ(width_, 1024);
  EXPECT_EQ(height_, 819);
  CommandResult info = Run("xwininfo -id " + window_);
  EXPECT_NE(info.out.find("Width: 1024"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Height: 819"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Map State: IsViewable"), std::string::npos) << info.out;

  struct Case {
    const char* title;
    const char* netWmName;  // as xprop shows the UTF-8 property
    const char* wmName;     // Latin-1
  } cases[] = {
      {"Vellix", "\"Vellix\"", "\"Vellix\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x80\x94 x",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x80\x94 x\"",
       "\"Gr\\374\\337e ? x\""},
      {"\x81"
       "ber",
       "\"\xC3\xBC"
       "ber\"",
       "\"\\374ber\""},  // code page 437 bytes
  };
  for (const Case& c : cases) {
    driver.setTitle(c.title);
    // xprop shows UTF-8 text as it is only in a UTF-8 locale, whatever the caller's.
    CommandResult utf8 = Run("LC_ALL=C.UTF-8 xprop -id " + window_ + " _NET_WM_NAME");
    EXPECT_EQ(Trim(utf8.out), std::string("_NET_WM_NAME(UTF8_STRING) = ") + c.netWmName);
    CommandResult latin1 = Run("LC_ALL=C xprop -id " + window_ + " WM_NAME");
    EXPECT_EQ(Trim(latin1.out), std::string("WM_NAME(STRING) = ") + c.wmName);
  }
  CommandResult protocols = Run("xprop -id " + window_ + " WM_PROTOCOLS");
  EXPECT_NE(protocols.out.find("WM_DELETE_WINDOW"), std::string::npos) << protocols.out;
}

TEST_F(X11DriverTest, ThePointerHidesAndShowsOverTheWindow) {
  Open();
  // The server shows the cursor of the window under the pointer, so the pointer must be over ours
  // before its image says anything about the driver.
  Run("xdotool mousemove --sync 200 200");
  bool known = false;
  // This first call is only for `known`, which stays false when the image cannot be read; the test
  // is then skipped instead of failing.
  PeerPointerInvisible(server_.display, &known);
  if (!known) GTEST_SKIP() << "no XFixes to read the pointer's image";
  EXPECT_FALSE(PeerPointerInvisible(server_.display, &known));
  driver.showPointer(false);
  // The peer asks over another connection, so the change must have been sent before it looks.
  driver.flush();
  EXPECT_TRUE(PeerPointerInvisible(server_.display, &known));
  driver.showPointer(true);
  driver.flush();
  EXPECT_FALSE(PeerPointerInvisible(server_.display, &known));
}

TEST_F(X11DriverTest, DesktopSizeFromTheEnvironmentWins) {
  // Replaces the size from SetUp and must come before Open, which then asks for 640x480 and gets
  // 800x600 back.
  setenv("OS2_DESKTOP", "800x600", 1);
  Open(640, 480);
  EXPECT_EQ(width_, 800);
  EXPECT_EQ(height_, 600);
  CommandResult info = Run("xwininfo -id " + window_);
  EXPECT_NE(info.out.find("Width: 800"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Height: 600"), std::string::npos) << info.out;
}

TEST_F(X11DriverTest, ResizingAndClosingTheWindowArriveAsEvents) {
  Open();
  Run("xdotool windowsize " + window_ + " 700 500");
  auto isResize = [](const DisplayEvent& e) { return e.type == DisplayEventType::Resize; };
  std::vector<DisplayEvent> events = pumped_;
  auto more = Collect(2000, [&](const std::vector<DisplayEvent>& got) {
    for (const auto& e : got)
      if (isResize(e)) return true;
    for (const auto& e : events)
      if (isResize(e)) return true;
    return false;
  });
  events.insert(events.end(), more.begin(), more.end());
  int resizes = 0;
  for (const auto& e : events)
    if (isResize(e)) {
      ++resizes;
      EXPECT_EQ(e.width, 700);
      EXPECT_EQ(e.height, 500);
    }
  EXPECT_EQ(resizes, 1);

  // What a window manager sends when the user closes the window.
  ASSERT_TRUE(PeerSendDeleteWindow(server_.display, WindowId()));
  auto closed = Collect(2000, [](const std::vector<DisplayEvent>& got) {
    for (const auto& e : got)
      if (e.type == DisplayEventType::Close) return true;
    return false;
  });
  bool sawClose = false;
  for (const auto& e : closed) sawClose |= e.type == DisplayEventType::Close;
  EXPECT_TRUE(sawClose);
}

// One expected key event. virtualKey is 0 for a key that only gives a character, and character is
// 0 for a key that gives none. The modifiers are those after the event: pressing Shift already
// carries DISPLAY_SHIFT, and releasing it no longer does.
struct KeyStep {
  DisplayEventType type;
  unsigned virtualKey;
  unsigned character;
  int scanCode;
  unsigned modifiers;
};

std::string Describe(const std::vector<DisplayEvent>& events) {
  std::string s;
  char line[160];
  for (const auto& e : events) {
    snprintf(line, sizeof line, "  %s vk=0x%02X char=%u scan=%u mods=%u repeat=%d\n",
             e.type == kPress     ? "press"
             : e.type == kRelease ? "release"
                                  : "other",
             e.virtualKey, e.character, e.scanCode, e.modifiers, e.repeat);
    s += line;
  }
  return s;
}

TEST_F(X11DriverTest, KeysCarryVirtualKeyCharacterScanCodeAndModifiers) {
  Open();
  // Keysyms the map lacks get keycodes of their own before anything is typed.
  std::vector<unsigned> extra = PeerMapKeysyms(server_.display, {"eacute", "EuroSign", "dead_acute"});
  ASSERT_TRUE(extra[0] && extra[1] && extra[2]);
  const int eacute = static_cast<int>(extra[0]), euro = static_cast<int>(extra[1]);
  Run("xdotool windowfocus --sync " + window_);
  Collect(100, {});  // the mapping change reaches the driver first
  const unsigned S = DISPLAY_SHIFT, C = DISPLAY_CTRL;
  struct Case {
    const char* keys;  // xdotool commands; a bare name is one key stroke
    std::vector<KeyStep> steps;
  } cases[] = {
      {"a", {{kPress, 0, 'a', 30, 0}, {kRelease, 0, 'a', 30, 0}}},
      {"keydown shift key a keyup shift",
       {{kPress, VK_SHIFT, 0, 42, S},
        {kPress, 0, 'A', 30, S},
        {kRelease, 0, 'A', 30, S},
        {kRelease, VK_SHIFT, 0, 42, 0}}},
      {"keydown alt key x keyup alt",
       {{kPress, VK_ALT, 0, 56, DISPLAY_ALT},
        {kPress, 0, 'x', 45, DISPLAY_ALT},
        {kRelease, 0, 'x', 45, DISPLAY_ALT},
        {kRelease, VK_ALT, 0, 56, 0}}},
      // Ctrl+C gives the letter, not the control character.
      {"keydown ctrl key c keyup ctrl",
       {{kPress, VK_CTRL, 0, 29, C},
        {kPress, 0, 'c', 46, C},
        {kRelease, 0, 'c', 46, C},
        {kRelease, VK_CTRL, 0, 29, 0}}},
      {"keydown ctrl keydown shift key c keyup shift keyup ctrl",
       {{kPress, VK_CTRL, 0, 29, C},
        {kPress, VK_SHIFT, 0, 42, C | S},
        {kPress, 0, 'C', 46, C | S},
        {kRelease, 0, 'C', 46, C | S},
        {kRelease, VK_SHIFT, 0, 42, C},
        {kRelease, VK_CTRL, 0, 29, 0}}},
      // A key whose release comes after its modifier's keeps its character.
      {"keydown shift keydown a keyup shift keyup a",
       {{kPress, VK_SHIFT, 0, 42, S},
        {kPress, 0, 'A', 30, S},
        {kRelease, VK_SHIFT, 0, 42, 0},
        {kRelease, 0, 'A', 30, 0}}},
      {"Prior", {{kPress, VK_PAGEUP, 0, 104, 0}, {kRelease, VK_PAGEUP, 0, 104, 0}}},
      {"Next", {{kPress, VK_PAGEDOWN, 0, 109, 0}, {kRelease, VK_PAGEDOWN, 0, 109, 0}}},
      {"Home", {{kPress, VK_HOME, 0, 102, 0}, {kRelease, VK_HOME, 0, 102, 0}}},
      {"End", {{kPress, VK_END, 0, 107, 0}, {kRelease, VK_END, 0, 107, 0}}},
      {"Left", {{kPress, VK_LEFT, 0, 105, 0}, {kRelease, VK_LEFT, 0, 105, 0}}},
      {"Up", {{kPress, VK_UP, 0, 103, 0}, {kRelease, VK_UP, 0, 103, 0}}},
      {"Right", {{kPress, VK_RIGHT, 0, 106, 0}, {kRelease, VK_RIGHT, 0, 106, 0}}},
      {"Down", {{kPress, VK_DOWN, 0, 108, 0}, {kRelease, VK_DOWN, 0, 108, 0}}},
      {"Insert", {{kPress, VK_INSERT, 0, 110, 0}, {kRelease, VK_INSERT, 0, 110, 0}}},
      {"Delete", {{kPress, VK_DELETE, 0, 111, 0}, {kRelease, VK_DELETE, 0, 111, 0}}},
      {"BackSpace", {{kPress, VK_BACKSPACE, 8, 14, 0}, {kRelease, VK_BACKSPACE, 8, 14, 0}}},
      {"Tab", {{kPress, VK_TAB, 9, 15, 0}, {kRelease, VK_TAB, 9, 15, 0}}},
      {"Return", {{kPress, VK_NEWLINE, 13, 28, 0}, {kRelease, VK_NEWLINE, 13, 28, 0}}},
      {"KP_Enter", {{kPress, VK_ENTER, 13, 96, 0}, {kRelease, VK_ENTER, 13, 96, 0}}},
      {"Escape", {{kPress, VK_ESC, 27, 1, 0}, {kRelease, VK_ESC, 27, 1, 0}}},
      {"space", {{kPress, VK_SPACE, ' ', 57, 0}, {kRelease, VK_SPACE, ' ', 57, 0}}},
      {"F1", {{kPress, VK_F1, 0, 59, 0}, {kRelease, VK_F1, 0, 59, 0}}},
      {"F12", {{kPress, VK_F12, 0, 88, 0}, {kRelease, VK_F12, 0, 88, 0}}},
      {"Pause", {{kPress, VK_PAUSE, 0, 119, 0}, {kRelease, VK_PAUSE, 0, 119, 0}}},
      // Ctrl+Pause is the Break key of a PC keyboard.
      {"keydown ctrl key Pause keyup ctrl",
       {{kPress, VK_CTRL, 0, 29, C},
        {kPress, VK_BREAK, 0, 119, C},
        {kRelease, VK_BREAK, 0, 119, C},
        {kRelease, VK_CTRL, 0, 29, 0}}},
      // Characters of the layout in code page 437 terms; none for a
      // character that code page lacks.
      {"eacute", {{kPress, 0, 0x82, eacute, 0}, {kRelease, 0, 0x82, eacute, 0}}},
      {"EuroSign", {{kPress, 0, 0, euro, 0}, {kRelease, 0, 0, euro, 0}}},
      // A dead key and the letter after it make one character.
      {"key dead_acute key e", {{kPress, 0, 0x82, 18, 0}, {kRelease, 0, 0x82, 18, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    pumped_.clear();
    std::string command = c.keys;
    if (command.find(' ') == std::string::npos) command = "key " + command;
    Run("xdotool " + command);
    std::vector<DisplayEvent> events = pumped_;
    auto more = Collect(
        2000, [&](const std::vector<DisplayEvent>& got) { return events.size() + got.size() >= c.steps.size(); });
    events.insert(events.end(), more.begin(), more.end());
    std::vector<DisplayEvent> keys;
    for (const auto& e : events)
      if (e.type == kPress || e.type == kRelease) keys.push_back(e);
    ASSERT_EQ(keys.size(), c.steps.size()) << Describe(keys);
    for (size_t i = 0; i < keys.size(); ++i) {
      const KeyStep& want = c.steps[i];
      const DisplayEvent& got = keys[i];
      SCOPED_TRACE(Describe({got}));
      EXPECT_EQ(got.type, want.type) << i;
      EXPECT_EQ(got.virtualKey, want.virtualKey) << i;
      EXPECT_EQ(got.character, want.character) << i;
      EXPECT_EQ(got.scanCode, static_cast<unsigned>(want.scanCode)) << i;
      EXPECT_EQ(got.modifiers, want.modifiers) << i;
      EXPECT_FALSE(got.repeat) << i;
    }
  }
}

TEST_F(X11DriverTest, AutoRepeatIsMarkedAndHasOneRelease) {
  Open();
  Run("xdotool windowfocus --sync " + window_);
  pumped_.clear();
  // The key is held long enough for the server to repeat it. X by default reports a repeat as a
  // release and a new press; the driver has to show it as a marked press with no release before
  // the real one.
  Run("xdotool keydown a sleep 0.9 keyup a");
  std::vector<DisplayEvent> events = pumped_;
  // No condition, so the full half second passes and a surplus release would still be seen.
  auto more = Collect(500, {});
  events.insert(events.end(), more.begin(), more.end());
  int presses = 0, repeats = 0, releases = 0;
  for (const auto& e : events) {
    if (e.type == kPress) {
      ++presses;
      if (e.repeat) ++repeats;
      EXPECT_EQ(e.character, 'a');
    }
    if (e.type == kRelease) ++releases;
  }
  EXPECT_GE(repeats, 2) << Describe(events);
  // Only the first press is unmarked: five repeats make six presses and one release.
  EXPECT_EQ(presses, repeats + 1) << Describe(events);
  EXPECT_EQ(releases, 1) << Describe(events);
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.front().repeat);
  EXPECT_EQ(events.back().type, kRelease);
}

TEST_F(X11DriverTest, MouseButtonsWheelAndDragsOutsideTheWindow) {
  Open();
  Run("xdotool mousemove --sync 100 50");
  Collect(200, {});
  pumped_.clear();
  Run("xdotool click 1 click 3 click 2 click 4 click 5 click 5");
  std::vector<DisplayEvent> events = pumped_;
  auto more = Collect(2000, [&](const std::vector<DisplayEvent>& got) { return events.size() + got.size() >= 9; });
  events.insert(events.end(), more.begin(), more.end());
  struct Want {
    DisplayEventType type;
    int button, wheel;
  } wants[] = {{kButtonDown, 1, 0},
               {kButtonUp, 1, 0},
               {kButtonDown, 2, 0},
               {kButtonUp, 2, 0},
               {kButtonDown, 3, 0},
               {kButtonUp, 3, 0},
               {DisplayEventType::Wheel, 0, 1},
               {DisplayEventType::Wheel, 0, -1},
               {DisplayEventType::Wheel, 0, -1}};
  std::vector<DisplayEvent> buttons;
  for (const auto& e : events)
    if (e.type != DisplayEventType::Motion) buttons.push_back(e);
  ASSERT_EQ(buttons.size(), std::size(wants));
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].type, wants[i].type) << i;
    EXPECT_EQ(buttons[i].button, wants[i].button) << i;
    EXPECT_EQ(buttons[i].wheel, wants[i].wheel) << i;
    EXPECT_EQ(buttons[i].x, 100) << i;
    EXPECT_EQ(buttons[i].y, 50) << i;
  }

  // A drag that leaves the window keeps reporting to it until the release.
  pumped_.clear();
  Run("xdotool mousedown 1 mousemove --sync 600 400 mousemove --sync 1200 1000 mouseup 1");
  events = pumped_;
  more = Collect(2000, [&](const std::vector<DisplayEvent>& got) {
    for (const auto& e : got)
      if (e.type == kButtonUp) return true;
    for (const auto& e : events)
      if (e.type == kButtonUp) return true;
    return false;
  });
  events.insert(events.end(), more.begin(), more.end());
  bool outside = false, released = false;
  for (const auto& e : events) {
    if (e.type == DisplayEventType::Motion && e.x == 1200 && e.y == 1000) outside = true;
    if (e.type == kButtonUp && e.x == 1200 && e.y == 1000 && e.button == 1) released = true;
  }
  EXPECT_TRUE(outside);
  EXPECT_TRUE(released);
}

// A framebuffer with a pattern that shows misplaced rows, columns or channels.
std::vector<uint32_t> Pattern(int width, int height, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * width + x] =
          ((x * 7 + seed) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
  return pixels;
}

class X11PresentTest : public X11DriverTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Another client's view of the window: requests of two connections are not
  // ordered, so it waits (briefly) until the pixels are there.
  int MismatchesAfterWait(const std::vector<uint32_t>& want) {
    int bad = 0;
    long deadline = NowMillis() + 1000;
    do {
      bad = PeerCountMismatches(server_.display, WindowId(), want.data(), 320, 200);
    } while (bad != 0 && NowMillis() < deadline);
    return bad;
  }
  // Opens the 320 x 200 desktop (shared memory or not, by the parameter) and
  // presents the first pattern whole.
  std::vector<uint32_t> OpenShowingAPattern() {
    if (!GetParam()) setenv("OS2_X11_NOSHM", "1", 1);
    setenv("OS2_DESKTOP", "320x200", 1);
    Open();
    std::vector<uint32_t> pixels = Pattern(320, 200, 0);
    DisplayFramebuffer fb{pixels.data(), 320, 200, 320};
    DisplayRect all{0, 0, 320, 200};
    driver.present(&fb, &all, 1);
    driver.flush();
    return pixels;
  }
};

TEST_P(X11PresentTest, PresentedPixelsReachTheServerAndSurviveExposure) {
  std::vector<uint32_t> pixels = OpenShowingAPattern();
  EXPECT_EQ(MismatchesAfterWait(pixels), 0);

  // Only damaged areas are shown: a change outside the rectangles stays away.
  std::vector<uint32_t> next = Pattern(320, 200, 99);
  DisplayFramebuffer fb2{next.data(), 320, 200, 320};
  DisplayRect parts[] = {{10, 20, 30, 40}, {300, 190, 50, 50}};
  driver.present(&fb2, parts, 2);
  driver.flush();
  std::vector<uint32_t> want = pixels;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if ((x >= 10 && x < 40 && y >= 20 && y < 60) || (x >= 300 && y >= 190))
        want[static_cast<size_t>(y) * 320 + x] = next[static_cast<size_t>(y) * 320 + x];
  EXPECT_EQ(MismatchesAfterWait(want), 0);

  // Cover the window with another and take it away: the driver repaints.
  PeerCoverAndUncover(server_.display, 0, 0, 200, 150);
  Collect(300, {});
  EXPECT_EQ(MismatchesAfterWait(want), 0);
}

// Scrolls sent as moves while the window is clear, while another window
// covers part of it (from before the driver hears of it, too) and after it
// goes away again, the test answering exposures as the window layer does:
// the window ends with the pixels a whole repaint gives.
TEST_P(X11PresentTest, ScrollsMovedWhileCoveredAndExposedShowWhatAWholeRepaintShows) {
  std::vector<uint32_t> fb = OpenShowingAPattern();
  DisplayFramebuffer frame{fb.data(), 320, 200, 320};
  ASSERT_EQ(MismatchesAfterWait(fb), 0);
  int moved = 0, refused = 0, step = 0, exposures = 0;
  // What the driver cannot repaint itself it asks for.
  auto serve = [&](int millis) {
    long deadline = NowMillis() + millis;
    do {
      DisplayEvent e;
      while (driver.nextEvent(&e))
        if (e.type == DisplayEventType::Expose) {
          ++exposures;
          driver.present(&frame, &e.rect, 1);
          driver.flush();
        }
      pollfd p{driver.eventFd(), POLLIN, 0};
      if (millis > 0 && !driver.pending()) poll(&p, 1, 5);
    } while (NowMillis() < deadline);
  };
  // The rows of the area move up or down; the band left behind gets rows
  // of a pattern of its own, as a console's new line.
  auto scroll = [&](int dy) {
    const DisplayRect area{0, 20, 320, 160};
    if (dy < 0)
      for (int y = area.y; y < area.y + area.height + dy; ++y)
        std::copy_n(&fb[(size_t)(y - dy) * 320], 320, &fb[(size_t)y * 320]);
    else
      for (int y = area.y + area.height - 1; y >= area.y + dy; --y)
        std::copy_n(&fb[(size_t)(y - dy) * 320], 320, &fb[(size_t)y * 320]);
    std::vector<uint32_t> line = Pattern(320, 200, 17 * ++step);
    DisplayRect band = dy < 0 ? DisplayRect{0, area.y + area.height + dy, 320, -dy} : DisplayRect{0, area.y, 320, dy};
    for (int y = band.y; y < band.y + band.height; ++y) std::copy_n(&line[(size_t)y * 320], 320, &fb[(size_t)y * 320]);
    DisplayRect shown = band;
    if (driver.moveRows(0, &area, dy)) {
      ++moved;
    } else {
      ++refused;
      shown = area;
    }
    driver.present(&frame, &shown, 1);
    if (step % 3 == 0) driver.flush();
    serve(0);
  };
  // Clear: the driver takes moves once it has heard the window is unobscured.
  for (int i = 0; i < 30; ++i) {
    scroll(i % 4 == 3 ? 5 : -8);
    serve(10);
  }
  EXPECT_GT(moved, 0) << "no move was taken while the window was clear";
  // Covered: the first scrolls go out before the driver hears of the cover.
  PeerCoverWindow* cover = PeerCover(server_.display, 40, 40, 120, 90);
  ASSERT_NE(cover, nullptr);
  for (int i = 0; i < 20; ++i) {
    scroll(-6);
    if (i > 4) serve(10);
  }
  EXPECT_GT(refused, 0) << "moves were still sent while covered";
  PeerUncover(cover);  // an exposure
  const int movedBefore = moved;
  for (int i = 0; i < 20; ++i) {
    scroll(i % 2 ? -3 : 7);
    serve(10);
  }
  EXPECT_GT(moved, movedBefore) << "no move was taken once the cover had gone";
  // Rows the window holds only as moved get exposed: the driver asks for
  // them, not having them in its image.
  driver.flush();
  PeerCoverAndUncover(server_.display, 0, 30, 200, 100);
  serve(300);
  EXPECT_GT(exposures, 0) << "the moved rows were all repainted without the layer";
  EXPECT_EQ(MismatchesAfterWait(fb), 0);
}

INSTANTIATE_TEST_SUITE_P(Shm, X11PresentTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Shm" : "NoShm"; });

TEST_F(X11DriverTest, ClipboardIsReadByXclip) {
  Open();
  std::string big;
  while (big.size() < (1 << 20)) big += "line " + std::to_string(big.size()) + " of a large clipboard text\r\n";
  big.resize(1 << 20);
  std::string bigServed;  // X clients get LF line ends
  for (size_t i = 0; i < big.size(); ++i)
    if (!(big[i] == '\r' && i + 1 < big.size() && big[i + 1] == '\n')) bigServed += big[i];
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
    std::string latin1;
  } cases[] = {
      // The layer's CR LF line ends are served as LF, the platform's own; a
      // carriage return alone stays.
      {"ascii", "hello\r\nworld\r\n", "hello\nworld\n", "hello\nworld\n"},
      {"lone carriage returns", "a\rb\r\r\nc\r", "a\rb\r\nc\r", "a\rb\r\nc\r"},
      {"utf8",
       "gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "gr\xFC\xDF"
       "e ?"},
      {"cp437",
       "\x81"
       "ber \xC9\xCD\xCD",
       "\xC3\xBC"
       "ber \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90",
       "\xFC"
       "ber ???"},
      // Each sequence by itself, as the screen shows it: a stray byte on one
      // line leaves the UTF-8 of the others as it is, and bytes that happen
      // to form a sequence (CD BB) are that character.
      {"mixed", "caf\xC3\xA9\r\n\xE9t\xE9 \xCD\xBB\r\n", "caf\xC3\xA9\n\xCE\x98t\xCE\x98 \xCD\xBB\n",
       "caf\xE9\n?t? ?\n"},
      {"ends at the zero byte", std::string("text\r\n\0rest", 11), "text\n", "text\n"},
      {"1 MB", big, bigServed, bigServed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.clipboardSet(c.bytes.data(), c.bytes.size());
    CommandResult utf8 = Run("xclip -o -selection clipboard -t UTF8_STRING");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_EQ(utf8.out.size(), c.utf8.size());
    EXPECT_TRUE(utf8.out == c.utf8);
    CommandResult latin1 = Run("xclip -o -selection clipboard -t STRING");
    EXPECT_EQ(latin1.status, 0);
    EXPECT_TRUE(latin1.out == c.latin1);
  }
  CommandResult targets = Run("xclip -o -selection clipboard -t TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "STRING"})
    EXPECT_NE(targets.out.find(target), std::string::npos) << targets.out;

  // Another client takes the clipboard: the driver says so, and the text
  // read from the clipboard is the other client's.
  pumped_.clear();
  pid_t other = StartCommand("exec xclip -quiet -l 1 -i -selection clipboard 2>/dev/null", "other text");
  auto lost = Collect(5000, [&](const std::vector<DisplayEvent>& got) {
    for (const auto& e : got)
      if (e.type == DisplayEventType::ClipboardLost) return true;
    return false;
  });
  bool sawLost = false;
  for (const auto& e : lost) sawLost |= e.type == DisplayEventType::ClipboardLost;
  EXPECT_TRUE(sawLost);
  EXPECT_EQ(Run("xclip -o -selection clipboard").out, "other text");
  kill(other, SIGTERM);
  waitpid(other, nullptr, 0);
}

// The server dies under a program that waits for events (idle) or keeps
// drawing (busy): the program learns it at once, says so in one line and
// ends through its own path, without spinning or a signal.
TEST_F(X11DriverTest, LosingTheServerEndsTheProgramWithinASecond) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    if (busy) {
      XvfbStop(&server_);
      ASSERT_TRUE(XvfbStart(&server_)) << server_.error;
    }
    int ready[2], errors[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(errors), 0);
    pid_t child = fork();
    if (child == 0) {
      dup2(errors[1], 2);
      int w = 320, h = 200;
      std::string reason;
      if (!driver.open(&w, &h, &reason)) _exit(3);
      std::vector<uint32_t> pixels(320 * 200, 0x336699);
      DisplayFramebuffer fb{pixels.data(), 320, 200, 320};
      DisplayRect all{0, 0, 320, 200};
      driver.present(&fb, &all, 1);
      driver.flush();
      ssize_t ignored = write(ready[1], "r", 1);
      (void)ignored;
      for (;;) {
        DisplayEvent e;
        while (driver.nextEvent(&e))
          if (e.type == DisplayEventType::Quit) {
            driver.close();
            _exit(42);
          }
        if (busy) {
          pixels[0] ^= 0xFFFFFF;
          driver.present(&fb, &all, 1);
          driver.flush();
        } else if (!driver.pending()) {
          pollfd p{driver.eventFd(), POLLIN, 0};
          poll(&p, 1, -1);
        }
      }
    }
    close(ready[1]);
    close(errors[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(100000);
    rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    long start = NowMillis();
    kill(server_.serverPid, SIGKILL);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && NowMillis() - start < 3000) usleep(2000);
    long took = NowMillis() - start;
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(errors[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
    close(errors[0]);
    ASSERT_NE(done, 0) << "still running after 3 s";
    EXPECT_LT(took, 1000);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_NE(message.find("lost the connection to X display " + server_.display), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    if (!busy) {
      rusage after;
      getrusage(RUSAGE_CHILDREN, &after);
      double cpu =
          (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
          (after.ru_stime.tv_sec - before.ru_stime.tv_sec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
      EXPECT_LT(cpu, 0.2);
    }
  }
}

}  // namespace
