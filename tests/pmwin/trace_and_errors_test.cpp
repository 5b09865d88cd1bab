// What the window layer says about itself: the trace channels named in
// OS2_TRACE, one line per event on standard error, and the reason
// WinGetLastError gives for a call that failed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "doscalls/trace.h"
#include "pmwin/pm_fixture.h"

namespace {

// What `body` writes to standard error (descriptor 2, where trace lines go).
std::string StandardErrorOf(const std::function<void()>& body) {
  // A temporary file takes any amount of text, where a pipe with no reader running would block the
  // body once full. If it cannot be made, the returned words reach the caller's comparisons as if
  // they had been traced.
  FILE* file = tmpfile();
  if (!file) return "tmpfile failed";
  // Text still buffered from before must leave through the real descriptor, or it would count as
  // written by the body.
  fflush(stderr);
  const int saved = dup(2);
  dup2(fileno(file), 2);
  body();
  // Flushed while descriptor 2 still names the file; later the text would go to the real standard
  // error and be missing from the result.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // The duplicated descriptor shares its offset with the file, so after the writes it stands at
  // the end and reading has to start over.
  rewind(file);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  fclose(file);
  return text;
}

// The text after "<program>: <channel> <milliseconds>: " of each line of
// that channel.
std::vector<std::string> LinesOf(const std::string& text, const std::string& channel) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // With "prog: msg 12: post", the match for ": msg " is at 4. The search from 6 skips that
    // colon and finds the one after the milliseconds at 12, so the kept text starts at 14 with
    // "post". Lines without either mark are left out.
    const size_t at = line.find(": " + channel + " ");
    if (at == std::string::npos) continue;
    const size_t colon = line.find(": ", at + 2);
    if (colon != std::string::npos) lines.push_back(line.substr(colon + 2));
  }
  return lines;
}

// Searching backwards from position 0 can match only at the start of a line. An empty list gives
// false, which is the result expected of a channel that is off.
bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

MRESULT EXPENTRY PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class TraceTest : public PmTest {
 protected:
  // The setting is read again after the variable is removed, and before the fixture closes down,
  // so neither the teardown nor a later test in this process runs with these channels on.
  void TearDown() override {
    unsetenv("OS2_TRACE");
    TraceReadSetting();
    PmTest::TearDown();
  }
  // A post and a paint of a fresh window, pumped, under this OS2_TRACE.
  std::string Run(const char* setting) {
    if (setting)
      setenv("OS2_TRACE", setting, 1);
    else
      unsetenv("OS2_TRACE");
    // The table test comes through here once per case in one fixture, so registering the same
    // class name again has to succeed too.
    EXPECT_TRUE(WinRegisterClass(hab, "TRACED", PlainProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "TRACED", "", WS_VISIBLE, 0, 0, 50, 40, 0, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_NE(w, 0u);
    // The first paint of the new window is done before the capture starts, which leaves the
    // invalidation below as the cause of the paint lines.
    Pump();
    // The caller builds its expected lines from this number. The window itself is destroyed by the
    // time Run returns.
    window = w;
    return StandardErrorOf([&] {
      // Read inside the capture, so that a complaint about an unknown channel is caught as well.
      TraceReadSetting();
      WinPostMsg(w, WM_USER + 7, MPFROMLONG(1), MPFROMLONG(2));
      WinInvalidateRect(w, nullptr, FALSE);
      // The post and the invalidation are traced when called, but the dispatch and WM_PAINT lines
      // need the queue to be emptied while the window still exists.
      Pump();
      WinDestroyWindow(w);
      WinDestroyWindow(w);  // a second time: no such window any more
    });
  }
  HWND window = 0;
};

// Each event is compared with a flag, so a line that is missing and a line from a channel not
// asked for both fail. The "error, Paint" case shows that a space after the comma and a capital
// letter are accepted, and "pipe" is a known channel with nothing to report here.
TEST_F(TraceTest, EachChannelNamedWritesItsEventsAndNoOther) {
  char user[32], handle[32];
  snprintf(user, sizeof user, "%#x", WM_USER + 7);
  const struct {
    const char* setting;
    bool msg, paint, error;
  } cases[] = {
      {"msg", true, false, false},         {"paint", false, true, false}, {"msg,paint", true, true, false},
      {"error, Paint", false, true, true}, {"all", true, true, true},     {"", false, false, false},
      {"pipe", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("OS2_TRACE=") + c.setting);
    const std::string text = Run(c.setting);
    snprintf(handle, sizeof handle, "%#x", window);
    const auto msg = LinesOf(text, "msg"), paint = LinesOf(text, "paint"), error = LinesOf(text, "error");
    EXPECT_EQ(AnyStartsWith(msg, std::string("post ") + user + " to " + handle + " (0x1, 0x2)"), c.msg) << text;
    EXPECT_EQ(AnyStartsWith(msg, std::string("dispatch ") + user + " to " + handle), c.msg) << text;
    EXPECT_EQ(AnyStartsWith(paint, "invalidate " + std::string(handle) + ": 0,0 50x40"), c.paint) << text;
    EXPECT_EQ(AnyStartsWith(paint, "WM_PAINT " + std::string(handle)), c.paint) << text;
    // The whole list is compared: the first destroy must leave no error line and the second
    // exactly one.
    EXPECT_EQ(error,
              c.error ? std::vector<std::string>{"WinDestroyWindow: PMERR_INVALID_HWND"} : std::vector<std::string>{})
        << text;
    // Checks the raw text, since LinesOf would drop a line of another shape, such as a complaint
    // about the setting.
    if (!c.msg && !c.paint && !c.error) {
      EXPECT_EQ(text, "");
    }
  }
}

TEST_F(TraceTest, UnsetWritesNothing) { EXPECT_EQ(Run(nullptr), ""); }

TEST_F(TraceTest, AnUnknownChannelIsReportedAndTheOthersStillTrace) {
  const std::string text = Run("mgs,paint");
  EXPECT_NE(text.find("OS2_TRACE: no channel \"mgs\""), std::string::npos) << text;
  EXPECT_FALSE(LinesOf(text, "paint").empty()) << text;
  EXPECT_TRUE(LinesOf(text, "msg").empty()) << text;
}

// Each failing call with the reason it leaves; reading the reason clears it,
// and a call that succeeds afterwards leaves none.
TEST_F(PmTest, WinGetLastErrorGivesTheReasonOfTheFailedCall) {
  ASSERT_TRUE(WinRegisterClass(hab, "PLAIN", PlainProc, 0, 0));
  // Stays valid throughout, so in the cases that use it the other argument is the one at fault.
  HWND live = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
  ASSERT_NE(live, 0u);
  HWND gone = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 2, nullptr, nullptr);
  ASSERT_TRUE(WinDestroyWindow(gone));
  SWP swp;
  RECTL rect;
  // Each function returns true when its call reports failure, which hides the differing failure
  // values: FALSE, a null handle or timer 0.
  const struct {
    const char* call;
    std::function<bool()> fails;
    USHORT reason;
  } cases[] = {
      {"WinDestroyWindow of a destroyed window", [&] { return !WinDestroyWindow(gone); }, PMERR_INVALID_HWND},
      {"WinDestroyWindow of the desktop", [&] { return !WinDestroyWindow(HWND_DESKTOP); }, PMERR_INVALID_HWND},
      {"WinPostMsg", [&] { return !WinPostMsg(gone, WM_USER, 0, 0); }, PMERR_INVALID_HWND},
      {"WinSetWindowPos", [&] { return !WinSetWindowPos(gone, 0, 1, 1, 5, 5, SWP_MOVE); }, PMERR_INVALID_HWND},
      {"WinQueryWindowPos", [&] { return !WinQueryWindowPos(gone, &swp); }, PMERR_INVALID_HWND},
      {"WinQueryWindowPos without SWP", [&] { return !WinQueryWindowPos(live, nullptr); }, PMERR_INVALID_PARAMETER},
      {"WinQueryWindowRect", [&] { return !WinQueryWindowRect(gone, &rect); }, PMERR_INVALID_HWND},
      {"WinSetWindowText", [&] { return !WinSetWindowText(gone, "x"); }, PMERR_INVALID_HWND},
      {"WinSetWindowULong", [&] { return !WinSetWindowULong(gone, QWL_STYLE, 0); }, PMERR_INVALID_HWND},
      {"WinSetParent to a destroyed window", [&] { return !WinSetParent(live, gone, FALSE); }, PMERR_INVALID_HWND},
      {"WinSetOwner to a destroyed window", [&] { return !WinSetOwner(live, gone); }, PMERR_INVALID_HWND},
      {"WinInvalidateRect", [&] { return !WinInvalidateRect(gone, nullptr, FALSE); }, PMERR_INVALID_HWND},
      {"WinStartTimer", [&] { return WinStartTimer(hab, gone, 1, 10) == 0; }, PMERR_INVALID_HWND},
      {"WinCreateWindow in a destroyed parent",
       [&] { return !WinCreateWindow(gone, "PLAIN", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 3, nullptr, nullptr); },
       PMERR_INVALID_HWND},
      {"WinCreateWindow of no class",
       [&] { return !WinCreateWindow(HWND_DESKTOP, "NOSUCH", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 3, nullptr, nullptr); },
       PMERR_INVALID_CLASS},
      {"WinRegisterClass without a name", [&] { return !WinRegisterClass(hab, "", PlainProc, 0, 0); },
       PMERR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(c.fails());
    // Reading clears the reason, so the value is kept and both its halves, error code and
    // severity, are checked from the one read.
    const ERRORID id = WinGetLastError(hab);
    EXPECT_EQ(ERRORIDERROR(id), c.reason);
    EXPECT_EQ(ERRORIDSEV(id), SEVERITY_ERROR);
    EXPECT_EQ(WinGetLastError(hab), 0u) << "read once, the reason is gone";
  }
  // Leaves a reason unread on purpose; the successful query after it must not wipe it.
  ASSERT_FALSE(WinQueryWindowPos(gone, &swp));
  ASSERT_TRUE(WinQueryWindowPos(live, &swp));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_INVALID_HWND) << "a later success keeps the last reason";
  EXPECT_TRUE(WinDestroyWindow(live));
  // The reason was read above, and the successful destroy adds no new one.
  EXPECT_EQ(WinGetLastError(hab), 0u);
}

// Uses no fixture, because only WinInitialize may have run: there must be no message queue yet.
TEST(LastError, CallsBeforeTheQueueGiveNoMessageQueue) {
  setenv("OS2_DISPLAY", "headless:800x600", 1);
  HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  // Discards whatever reason may already be set, so the next read can only report the post.
  WinGetLastError(hab);
  EXPECT_FALSE(WinPostMsg(0, WM_USER, 0, 0));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_NO_MSG_QUEUE);
  // The desktop as parent and a predefined class leave the missing queue as the reason for the
  // failure.
  EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 1, 1, 0, HWND_TOP, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_NO_MSG_QUEUE);
  WinTerminate(hab);
}

}  // namespace
