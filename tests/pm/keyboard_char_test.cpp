// The main client's key handling: releases, the scrolling keys of an idle
// active console, what is queued instead, and the break keys.
#include <string>

#include "console/line_store.h"
#include "display/headless/headless.h"
#include "keyboard_steps.h"
#include "layer_fixture.h"
#include "pm/keyboard.h"

namespace {

using keyboard_steps::WaitingKeys;

MPARAM CharParam1(USHORT flags, UCHAR scan) { return MPFROM2SHORT(flags, (USHORT)(scan << 8 | 1)); }

MRESULT SendChar(USHORT flags, USHORT character, USHORT virtualKey, UCHAR scan = 0x30) {
  return WinSendMsg(hwndMainClient, WM_CHAR, CharParam1(flags, scan), MPFROM2SHORT(character, virtualKey));
}

int RaisedInterrupts = 0;
int RaisedBreaks = 0;
void CountSignal(int signal) {
  if (signal == CRT_SIGINT) ++RaisedInterrupts;
  if (signal == CRT_SIGBREAK) ++RaisedBreaks;
}

class KeyboardChar : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    if (HasFatalFailure()) return;
    KeyQueue = KeyQueueData{};
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
    WriteText(standardIo, text.data(), (ULONG)text.size());
    Pump();
    bottomTop = standardIo->topLine;
    ASSERT_GT(bottomTop, 100);
    RaisedInterrupts = RaisedBreaks = 0;
  }
  void TearDown() override {
    CrtSignal(CRT_SIGINT, CRT_SIG_DFL);
    CrtSignal(CRT_SIGBREAK, CRT_SIG_DFL);
    ConsoleLayerTest::TearDown();
  }
  LONG bottomTop = 0;
};

TEST_F(KeyboardChar, ReleasesAreConsumedAndDoNothing) {
  EXPECT_EQ(LONGFROMMR(SendChar(KC_KEYUP | KC_VIRTUALKEY, 0, VK_PAGEUP)), 1u);
  EXPECT_EQ(LONGFROMMR(SendChar(KC_KEYUP | KC_CHAR, 'a', 0)), 1u);
  EXPECT_EQ(LONGFROMMR(SendChar(KC_KEYUP | KC_CTRL | KC_CHAR, 'c', 0)), 1u);
  EXPECT_EQ(WaitingKeys(), 0);
  EXPECT_EQ(standardIo->topLine, bottomTop);
}

// Each scrolling key on an idle active console moves the view and is not
// queued. Every case starts with the view centred on line 1 or on the last
// line; `centredEnd` is the top line of the latter.
struct ScrollCase {
  const char* name;
  USHORT vk;
  bool fromTop;
  LONG (*expectedTop)(LONG start, LONG centredEnd, LONG rows);
};

const ScrollCase SCROLL_CASES[] = {
    {"Page Up", VK_PAGEUP, false, [](LONG start, LONG, LONG rows) { return start - (rows - 1); }},
    {"Page Down", VK_PAGEDOWN, true, [](LONG start, LONG, LONG rows) { return start + (rows - 1); }},
    {"Home", VK_HOME, false, [](LONG, LONG, LONG) { return (LONG)1; }},
    {"End", VK_END, true, [](LONG, LONG centredEnd, LONG) { return centredEnd; }},
    {"Up", VK_UP, false, [](LONG start, LONG, LONG) { return start - 1; }},
    {"Down", VK_DOWN, true, [](LONG start, LONG, LONG) { return start + 1; }},
};

TEST_F(KeyboardChar, ScrollingKeysScrollAnIdleActiveConsole) {
  const LONG last = (LONG)LinesToShow(standardIo);
  ShowLine(standardIo, last, 1);
  const LONG centredEnd = standardIo->topLine;
  ASSERT_GT(centredEnd, standardIo->rows);
  for (const ScrollCase& c : SCROLL_CASES) {
    ShowLine(standardIo, c.fromTop ? 1 : last, 1);
    const LONG start = standardIo->topLine;
    MRESULT result = SendChar(KC_VIRTUALKEY, 0, c.vk);
    EXPECT_EQ(LONGFROMMR(result), 1u) << c.name;
    EXPECT_EQ(standardIo->topLine, c.expectedTop(start, centredEnd, standardIo->rows)) << c.name;
    EXPECT_EQ(WaitingKeys(), 0) << c.name;
    EXPECT_TRUE(HeadlessPointerVisible()) << c.name << ": the pointer is shown again";
  }
}

// What ends up in the queue, with which scan byte, and whether the view moved.
struct QueuedCase {
  const char* name;
  USHORT flags;
  USHORT character;
  USHORT vk;
  UCHAR key;
  UCHAR scan;
};

const QueuedCase QUEUED_CASES[] = {
    {"Left", KC_VIRTUALKEY, 0, VK_LEFT, 21, 0xFF},
    {"Right", KC_VIRTUALKEY, 0, VK_RIGHT, 23, 0xFF},
    {"Shift alone", KC_VIRTUALKEY | KC_SHIFT, 0, VK_SHIFT, 9, 0xFF},
    {"F1", KC_VIRTUALKEY, 0, VK_F1, VK_F1, 0xFF},
    {"letter", KC_CHAR, 'q', 0, 'q', 0x30},
    {"space bar", KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE, ' ', 0xFF},
    {"Ctrl+Shift+C", KC_CHAR | KC_CTRL | KC_SHIFT, 'C', 0, 67, 0x30},
};

TEST_F(KeyboardChar, OtherKeysAreQueuedWithTheirScanBytes) {
  for (const QueuedCase& c : QUEUED_CASES) {
    KeyQueue = KeyQueueData{};
    SendChar(c.flags, c.character, c.vk);
    ASSERT_EQ(WaitingKeys(), 1) << c.name;
    UCHAR scan = 0;
    EXPECT_EQ(TakeKey(&scan), c.key) << c.name;
    EXPECT_EQ(scan, c.scan) << c.name;
    EXPECT_EQ(standardIo->topLine, bottomTop) << c.name;
  }
  EXPECT_EQ(RaisedInterrupts, 0);
}

// With no active console, or while it reads a line, the scrolling keys are
// queued like any other and the view stays.
TEST_F(KeyboardChar, ScrollingKeysAreQueuedWithoutAnIdleActiveConsole) {
  const USHORT scrolling[] = {VK_PAGEUP, VK_PAGEDOWN, VK_END, VK_HOME, VK_UP, VK_DOWN};
  for (int state = 0; state < 2; ++state) {
    const char* what = state == 0 ? "no active console" : "reading";
    if (state == 0)
      standardIo->flags &= (UCHAR)~CRF_ACTIVE;
    else
      standardIo->readingInput = 1;
    ASSERT_EQ(ActiveConsole() == nullptr, state == 0);
    KeyQueue = KeyQueueData{};
    for (USHORT vk : scrolling) {
      MPARAM mp1 = CharParam1(KC_VIRTUALKEY, 0x49), mp2 = MPFROM2SHORT(0, vk);
      EXPECT_EQ(WinSendMsg(hwndMainClient, WM_CHAR, mp1, mp2), WinDefWindowProc(hwndMainClient, WM_CHAR, mp1, mp2))
          << what << ": passed on to the default procedure";
    }
    ASSERT_EQ(WaitingKeys(), 6) << what;
    for (USHORT vk : scrolling) EXPECT_EQ(TakeKey(nullptr), vk) << what;
    EXPECT_EQ(standardIo->topLine, bottomTop) << what;
    standardIo->flags |= CRF_ACTIVE;
    standardIo->readingInput = 0;
  }
}

// Ctrl+C and Break raise their signals; with no handler nothing happens at
// all, with one it is called. Neither key is queued.
TEST_F(KeyboardChar, BreakKeysRaiseTheirSignals) {
  for (int installed = 0; installed < 2; ++installed) {
    CrtSignal(CRT_SIGINT, installed ? CountSignal : CRT_SIG_DFL);
    CrtSignal(CRT_SIGBREAK, installed ? CountSignal : CRT_SIG_DFL);
    SendChar(KC_CHAR | KC_CTRL, 'c', 0);
    SendChar(KC_VIRTUALKEY, 0, VK_BREAK);
    SendChar(KC_VIRTUALKEY | KC_CTRL, 0, VK_BREAK);
    EXPECT_EQ(WaitingKeys(), 0);
    EXPECT_EQ(standardIo->topLine, bottomTop);
    EXPECT_EQ(RaisedInterrupts, installed ? 1 : 0);
    EXPECT_EQ(RaisedBreaks, installed ? 2 : 0);
  }
  // The same keys typed on the display.
  HeadlessKey(0, 'c', DISPLAY_CTRL);
  HeadlessKey(VK_BREAK, 0);
  Pump();
  EXPECT_EQ(RaisedInterrupts, 2);
  EXPECT_EQ(RaisedBreaks, 3);
  EXPECT_EQ(WaitingKeys(), 0);
}

// Keys typed on the display reach the focused console window, which leaves
// them to its owner, the main client.
TEST_F(KeyboardChar, TypedKeysTravelFromTheConsoleWindowToTheQueue) {
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), standardIo->clientWindow);
  HeadlessKey(0, 'x');
  HeadlessKey(VK_LEFT, 0);
  HeadlessKey(VK_PAGEUP, 0);
  Pump();
  ASSERT_EQ(WaitingKeys(), 2);
  UCHAR scan = 0;
  EXPECT_EQ(TakeKey(&scan), 'x');
  EXPECT_NE(scan, 0xFF);
  EXPECT_EQ(TakeKey(&scan), VK_LEFT);
  EXPECT_EQ(scan, 0xFF);
  EXPECT_EQ(standardIo->topLine, bottomTop - (standardIo->rows - 1));
}

}  // namespace
