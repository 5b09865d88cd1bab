// WinMessageBox: its window (caption, icon, wrapped text, buttons, id), how
// it is dismissed and what it returns, screenshots with each icon, and the
// form it takes without a display.
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/dialog_test_support.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

// The zero-filled buffer gives an empty string when the query writes nothing, and text past 1023
// characters is cut off, so compare only shorter texts through this.
std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

// A snapshot of a box, copied while it is open. WinMessageBox has destroyed the window by the time
// it returns, so the tests check these copies afterwards; the handle is kept to confirm that the
// window is gone.
struct BoxLook {
  HWND box = NULLHANDLE;
  std::string caption;
  USHORT id = 0;
  int icons = 0;
  std::vector<std::string> buttons;
  HWND focus = NULLHANDLE;
  std::string focusText;
  SWP pos{};
  SWP body{};
};

// What a box looks like, seen from inside its loop.
BoxLook Look(HWND box) {
  BoxLook look;
  look.box = box;
  look.caption = TextOf(box);
  look.id = WinQueryWindowUShort(box, QWS_ID);
  WinQueryWindowPos(box, &look.pos);
  // Children are visited from the top of the z-order down, so the button texts are listed in that
  // order.
  for (HWND w = WinQueryWindow(box, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT)) {
    // Ids from 0x8000 to 0xFFFD are passed over, which covers the frame's own controls and the
    // scroll bar at 0xFFFD. The text at 0xFFFF lies above the range and is still seen.
    if (WinQueryWindowUShort(w, QWS_ID) >= 0x8000 && WinQueryWindowUShort(w, QWS_ID) < 0xFFFE) continue;
    ULONG style = WinQueryWindowULong(w, QWL_STYLE);
    // The icon is a static control too, so it is tested before plain text; otherwise its rectangle
    // could end up in body. The low byte of the style holds the kind of static control.
    if (PmIsPushButton(w))
      look.buttons.push_back(TextOf(w));
    else if (PmIsStaticText(w) && (style & 0xFF) == SS_ICON)
      ++look.icons;
    else if (PmIsStaticText(w))
      WinQueryWindowPos(w, &look.body);
  }
  look.focus = WinQueryFocus(HWND_DESKTOP);
  look.focusText = TextOf(look.focus);
  return look;
}

}  // namespace

TEST_F(WindowLayer, MessageBoxWithEachIcon) {
  HWND client;
  HWND owner = MakeOwnerFrame("Owner", 100, 100, 800, 560, &client);
  struct Case {
    const char* name;
    ULONG style;
    int icons;
  };
  const Case cases[] = {
      {"message_box_information", MB_OK | MB_INFORMATION | MB_MOVEABLE, 1},
      {"message_box_error", MB_OK | MB_ERROR | MB_MOVEABLE, 1},
      {"message_box_no_icon", MB_OK | MB_MOVEABLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared afresh for each case, so a step that never ran leaves empty values and fails the
    // checks instead of passing on the previous box's.
    BoxLook look;
    // WinMessageBox does not return until the box is dismissed, so whatever has to happen inside
    // the box is queued before the call. The step must end with input that closes it, or the call
    // would not come back.
    LoopSteps().push_back([&](HWND box) {
      look = Look(box);
      Pump();  // paint before the picture (the Enter is not sent yet)
      SaveWindowShot(box, c.name);
      HeadlessKey(VK_NEWLINE, '\r');
    });
    const char* text = "Pipe data is shown in the window; the box reports one thing and waits for OK.";
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client, text, "The Vellix Interface V1.0", 0x77, c.style),
              static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(look.caption, "The Vellix Interface V1.0");
    EXPECT_EQ(look.id, 0x77);
    EXPECT_EQ(look.icons, c.icons);
    EXPECT_EQ(look.buttons, (std::vector<std::string>{"~OK"}));
    EXPECT_EQ(look.focusText, "~OK");
    // Centred over the owner's window.
    SWP ownerPos;
    // The client is passed as the owner, but the box is expected in the middle of the whole frame.
    // Two pixels of slack allow for rounding when the sizes are halved.
    WinQueryWindowPos(owner, &ownerPos);
    EXPECT_NEAR(look.pos.x + look.pos.cx / 2, ownerPos.x + ownerPos.cx / 2, 2);
    EXPECT_NEAR(look.pos.y + look.pos.cy / 2, ownerPos.y + ownerPos.cy / 2, 2);
    EXPECT_FALSE(WinIsWindow(hab, look.box));
  }
}

TEST_F(WindowLayer, MessageBoxWrapsLongText) {
  std::string text;
  // Forty times five characters make one paragraph of 200, with a blank left before the line
  // break.
  for (int i = 0; i < 40; ++i) text += "word ";
  text += "\nA second paragraph.";
  BoxLook look;
  LoopSteps().push_back([&](HWND box) {
    look = Look(box);
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), "Wrapped", 0, MB_OK), static_cast<ULONG>(MBID_OK));
  // Narrower than the screen's half, and as many lines tall as it needs.
  EXPECT_LE(look.pos.cx, HeadlessWidth() / 2 + 60);
  // The expected lines are worked out again from the width the text control really got, so the
  // test does not depend on the font's measurements.
  std::vector<std::string> lines = PmWrapText(text, look.body.cx, false);
  EXPECT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "A second paragraph.");
  EXPECT_GE(look.body.cy, static_cast<LONG>(lines.size()) * PmTextHeight());
  for (const std::string& line : lines) EXPECT_LE(PmTextWidth(line.c_str(), false), look.body.cx);
}

TEST_F(WindowLayer, MessageBoxAnswers) {
  struct Case {
    const char* what;
    ULONG style;
    std::function<void(HWND)> act;
    ULONG result;
  };
  // Finds a button by its exact text, mnemonic mark included, hence "~OK" but plain "Cancel".
  auto button = [](HWND box, const char* text) {
    for (HWND w = WinQueryWindow(box, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT))
      if (PmIsPushButton(w) && TextOf(w) == text) return w;
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return HWND(NULLHANDLE);
  };
  const Case cases[] = {
      {"Enter on OK", MB_OK, [](HWND) { HeadlessKey(VK_NEWLINE, '\r'); }, MBID_OK},
      {"Esc on an OK box", MB_OK, [](HWND) { HeadlessKey(VK_ESC, 27); }, MBID_OK},
      {"click on OK", MB_OK, [&](HWND box) { ClickOn(button(box, "~OK")); }, MBID_OK},
      {"Esc with Cancel", MB_OKCANCEL, [](HWND) { HeadlessKey(VK_ESC, 27); }, MBID_CANCEL},
      {"click on Cancel", MB_OKCANCEL, [&](HWND box) { ClickOn(button(box, "Cancel")); }, MBID_CANCEL},
      {"mnemonic No", MB_YESNO, [](HWND) { HeadlessKey(0, 'n'); }, MBID_NO},
      {"Esc ignored without Cancel, then Yes", MB_YESNO,
       [](HWND) {
         // If Esc closed a Yes/No box, the result would not be MBID_YES; the Alt+Y that follows is
         // what has to answer it. The case before sends its letter without Alt, so both forms of
         // the mnemonic are covered.
         HeadlessKey(VK_ESC, 27);
         HeadlessKey(0, 'y', DISPLAY_ALT);
       },
       MBID_YES},
      {"second button by default", MB_YESNO | MB_DEFBUTTON2, [](HWND) { HeadlessKey(VK_NEWLINE, '\r'); }, MBID_NO},
      {"Tab then Enter", MB_YESNOCANCEL,
       [](HWND) {
         // Focus starts on Yes, so two Tabs pass No and reach Cancel, and Enter then presses the
         // focused button rather than the first one.
         HeadlessKey(VK_TAB, '\t');
         HeadlessKey(VK_TAB, '\t');
         HeadlessKey(VK_NEWLINE, '\r');
       },
       MBID_CANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopSteps().push_back(c.act);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Question?", "Answers", 0, c.style), c.result);
  }
}

TEST_F(WindowLayer, OnlyAMoveableBoxFollowsItsTitleBar) {
  for (ULONG style : {MB_OK | MB_MOVEABLE, MB_OK}) {
    SCOPED_TRACE(style);
    SWP before{}, after{};
    LoopSteps().push_back([&](HWND box) {
      WinQueryWindowPos(box, &before);
      int sx, sy;
      // Screen coordinates grow downwards, unlike window positions, so sy + 50 below means a y
      // smaller by 50 in the SWP.
      ScreenPointOf(WinWindowFromID(box, FID_TITLEBAR), &sx, &sy);
      HeadlessDrag(sx, sy, sx - 100, sy + 50);
      // Enter is sent only after the new position has been read, since it closes the box. The
      // handle is captured by value because it is a parameter of the outer lambda, which may have
      // returned by then.
      AfterInput([&, box] {
        WinQueryWindowPos(box, &after);
        HeadlessKey(VK_NEWLINE, '\r');
      });
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Drag me", "Moveable?", 0, style), static_cast<ULONG>(MBID_OK));
    bool moveable = style & MB_MOVEABLE;
    EXPECT_EQ(after.x, before.x - (moveable ? 100 : 0));
    EXPECT_EQ(after.y, before.y - (moveable ? 50 : 0));  // down the screen is down in PM terms
  }
}

TEST(MessageBoxWithoutDisplay, WritesCaptionAndTextToStandardError) {
  // In this style the child runs the test program again from the start instead of carrying on from
  // a fork, so it inherits no window layer state set up by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A fresh process with no display to be had.
        unsetenv("DISPLAY");
        setenv("OS2_DISPLAY", "x11", 1);
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        ULONG result = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Could not create the pipe", "Vellix", 0,
                                     MB_OK | MB_ERROR | MB_MOVEABLE);
        std::exit(result == MBID_OK ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Vellix: Could not create the pipe\n");
}

// The wrap keeps blanks as they are (leading ones and runs), breaks only
// where a line would pass the width, drops the blanks at a break, and cuts a
// word too long for a line between characters, never inside one.
TEST_F(WindowLayer, WrappingKeepsBlanksAndBreaksOnlyAtTheWidth) {
  auto width = [](const char* s) { return PmTextWidth(s, false); };
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // Widths are measured from sample strings, not given in pixels, so the cases hold for any font.
  // In the last one the line has room for "x  yy", one y short of the text, so the break falls at
  // the blanks and both are dropped, giving "x" and "yyy".
  const Case cases[] = {
      {"        2. Redirect  the output",
       width("        2. Redirect  the output"),
       {"        2. Redirect  the output"}},
      {"a\n\n   b   ", width("   b   "), {"a", "", "   b   "}},
      {"aaa bbb   ccc", width("aaa bbb  "), {"aaa bbb", "ccc"}},
      {"    aaa bbb ccc", width("    aaa bbb"), {"    aaa bbb", "ccc"}},
      {"x  yyy", width("x  yy"), {"x", "yyy"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PmWrapText(c.text, c.width, false), c.lines) << c.text;

  std::string word;
  // Each character takes two bytes in UTF-8, so the word is 80 bytes without a blank, and a line
  // with an odd byte count would show a character cut in half.
  for (int i = 0; i < 40; ++i) word += "\xC3\xA9";  // é
  const std::vector<std::string> cut = PmWrapText(word, width("\xC3\xA9\xC3\xA9\xC3\xA9"), false);
  ASSERT_GT(cut.size(), 1u);
  std::string joined;
  for (const std::string& line : cut) {
    EXPECT_EQ(line.size() % 2, 0u) << "a character split between lines";
    EXPECT_LE(width(line.c_str()), width("\xC3\xA9\xC3\xA9\xC3\xA9"));
    joined += line;
  }
  // Joining the pieces must give back the word, so nothing is lost or added at a cut.
  EXPECT_EQ(joined, word);
}

// The About box's usage text keeps its indentation; a box whose text holds a
// path of thousands of characters stays on the desktop with its caption and
// its button, the long words wrapped at the box's width.
TEST_F(WindowLayer, MessageBoxKeepsIndentationAndNeverGrowsPastTheDesktop) {
  const std::string usage =
      "Usage: 1. Run this application\n"
      "        2. Redirect the output of your text window or screen\n"
      "           to the following path: \\PIPE\\VELLIX\n";
  BoxLook look;
  LoopSteps().push_back([&](HWND box) {
    look = Look(box);
    HeadlessKey(VK_ESC, 27);
  });
  WinMessageBox(HWND_DESKTOP, NULLHANDLE, usage.c_str(), "About", 0, MB_OK | MB_INFORMATION);
  std::vector<std::string> lines = PmWrapText(usage, look.body.cx, false);
  ASSERT_GE(lines.size(), 3u);
  // A search that may match only at position 0 is a test for a prefix; the leading blanks are part
  // of it.
  EXPECT_EQ(lines[1].rfind("        2. Redirect", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("           to the", 0), 0u) << lines[2];

  // Grows from 10 characters in steps of 29 until it reaches 3867, with no blank where a line
  // could break.
  std::string path = "/home/user";
  while (path.size() < 3841) path += "/a-rather-long-directory-name";
  const std::string text = usage + "\nOn this machine \\PIPE\\VELLIX is the FIFO\n  " + path +
                           "\nso from a shell: ls -l > " + path + "\n\nVellix";
  LoopSteps().push_back([&](HWND box) {
    look = Look(box);
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), "About", 0, MB_OK | MB_INFORMATION),
            static_cast<ULONG>(MBID_OK));
  EXPECT_GE(look.pos.x, 0);
  EXPECT_GE(look.pos.y, 0);
  EXPECT_LE(look.pos.x + look.pos.cx, HeadlessWidth());
  // Positions count from the bottom of the desktop, so y + cy is the top edge, where the caption
  // sits.
  EXPECT_LE(look.pos.y + look.pos.cy, HeadlessHeight()) << "the caption is off the desktop";
  EXPECT_EQ(look.buttons, std::vector<std::string>{"~OK"});
  for (const std::string& line : PmWrapText(text, look.body.cx, false))
    EXPECT_LE(PmTextWidth(line.c_str(), false), look.body.cx);
}

// On a small screen a text taller than the desktop scrolls inside the box:
// its lines are wrapped as before, only as many as fit are shown, and the
// keys, the scroll bar and the wheel bring every one of them into view.
TEST_F(WindowLayer, MessageBoxScrollsATextTallerThanTheDesktop) {
  HeadlessResize(640, 240);
  Pump();
  ASSERT_EQ(HeadlessHeight(), 240);
  std::string text;
  // The last line has no line break, so the whole text holds 23 of them; the check for fewer than
  // 23 further down relies on this.
  for (int i = 1; i <= 24; ++i) text += "line " + std::to_string(i) + (i < 24 ? "\n" : "");
  const struct {
    const char* what;
    std::function<void(HWND box, HWND body, HWND bar)> act;
    // Null where the first line depends on how many lines fit, which is not fixed here.
    const char* first;  // the first line shown after it
    bool lastShown;
  } steps[] = {
      {"at the start", [](HWND, HWND, HWND) {}, "line 1", false},
      {"End", [](HWND, HWND, HWND) { HeadlessKey(VK_END, 0); }, nullptr, true},
      {"Home", [](HWND, HWND, HWND) { HeadlessKey(VK_HOME, 0); }, "line 1", false},
      {"Down twice",
       [](HWND, HWND, HWND) {
         HeadlessKey(VK_DOWN, 0);
         HeadlessKey(VK_DOWN, 0);
       },
       "line 3", false},
      {"Up", [](HWND, HWND, HWND) { HeadlessKey(VK_UP, 0); }, "line 2", false},
      {"Page Down to the end",
       [](HWND, HWND, HWND) {
         // More pages than the text has, so scrolling must also stop at the end.
         for (int i = 0; i < 10; ++i) HeadlessKey(VK_PAGEDOWN, 0);
       },
       nullptr, true},
      {"the wheel up, over the text",
       [](HWND, HWND body, HWND) {
         int x, y;
         ScreenPointOf(body, &x, &y);
         HeadlessWheel(x, y, 10);
       },
       "line 1", false},
      {"a click in the scroll bar's lower page area",
       [](HWND, HWND, HWND bar) {
         RECTL r;
         WinQueryWindowRect(bar, &r);
         // The bar's own coordinates start at its bottom, so an eighth of its height is near the
         // lower end, below the slider that the wheel step left at the top.
         ClickOn(bar, -1, static_cast<int>(r.yTop) / 8);
       },
       nullptr, false},
  };
  std::vector<std::string> seen;
  // Problems are noted here and asserted after the box has closed. A fatal assertion inside the
  // step would leave it before Esc is sent, and the box would stay open.
  std::string failure;
  LoopSteps().push_back([&](HWND box) {
    HWND body = WinWindowFromID(box, 0xFFFF);
    HWND bar = WinWindowFromID(box, 0xFFFD);
    if (!body || !bar) {
      failure = "no text or no scroll bar in the box";
    } else {
      SWP pos;
      WinQueryWindowPos(box, &pos);
      if (pos.y < 0 || pos.y + pos.cy > HeadlessHeight()) failure = "the box is taller than the desktop";
      for (const auto& step : steps) {
        step.act(box, body, bar);
        // Lets the input be handled before the text is read; the text control holds just the lines
        // in view.
        Pump();
        seen.push_back(TextOf(body));
        // The fourth entry is the state after "Down twice", so the picture shows a text scrolled
        // part of the way.
        if (seen.size() == 4) SaveWindowShot(box, "message_box_scrolled");
      }
    }
    HeadlessKey(VK_ESC, 27);
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, NULLHANDLE, text.c_str(), "About", 0, MB_OK | MB_INFORMATION),
            static_cast<ULONG>(MBID_OK));
  ASSERT_EQ(failure, "");
  ASSERT_EQ(seen.size(), std::size(steps));
  for (size_t i = 0; i < seen.size(); ++i) {
    const std::string& shown = seen[i];
    const std::string firstLine = shown.substr(0, shown.find('\n'));
    if (steps[i].first) {
      EXPECT_EQ(firstLine, steps[i].first) << steps[i].what << ":\n" << shown;
    }
    const bool lastShown = shown.size() >= 7 && shown.compare(shown.size() - 7, 7, "line 24") == 0;
    EXPECT_EQ(lastShown, steps[i].lastShown) << steps[i].what << ":\n" << shown;
    EXPECT_LT(std::count(shown.begin(), shown.end(), '\n'), 23) << steps[i].what << ": the whole text is shown";
  }
  // The page area click moved on from the first line.
  EXPECT_NE(seen.back().substr(0, seen.back().find('\n')), "line 1");
}
