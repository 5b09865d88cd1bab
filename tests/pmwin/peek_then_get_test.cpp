// A message loop that peeks without removing and then gets: the get returns
// what a fresh search would find, also when something happened between the
// two that changes the answer (a post, the window validated, hidden or
// destroyed), and the paint it returns is the peeked one otherwise.
#include <unistd.h>

#include "pm_fixture.h"

namespace {

class PeekThenGet : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab, "PLAIN", WinDefWindowProc, 0, 0));
    window = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", WS_VISIBLE, 10, 10, 100, 50, 0, HWND_TOP, 1, 0, 0);
    ASSERT_TRUE(window);
    Pump();
  }
  HWND window = 0;
};

TEST_F(PeekThenGet, GetAnswersAsAFreshSearchWould) {
  struct Case {
    const char* between;
    void (*act)(HWND);
    ULONG expected;
    bool toWindow;
  };
  // A timer of the queue is due all along: it comes after any paint, so it
  // is what a get finds once the peeked paint is gone.
  const Case cases[] = {
      {"nothing", [](HWND) {}, WM_PAINT, true},
      {"a post", [](HWND w) { WinPostMsg(w, WM_USER, 0, 0); }, WM_USER, true},
      {"validated", [](HWND w) { WinValidateRect(w, nullptr, FALSE); }, WM_TIMER, false},
      {"hidden", [](HWND w) { WinShowWindow(w, FALSE); }, WM_TIMER, false},
      {"destroyed", [](HWND w) { WinDestroyWindow(w); }, WM_TIMER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    if (!WinIsWindow(hab, window)) {
      window = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", WS_VISIBLE, 10, 10, 100, 50, 0, HWND_TOP, 1, 0, 0);
      ASSERT_TRUE(window);
    }
    WinShowWindow(window, TRUE);
    Pump();
    const ULONG timer = WinStartTimer(hab, 0, 0, 1);
    ASSERT_TRUE(timer);
    usleep(5000);  // the timer is due
    WinInvalidateRect(window, nullptr, FALSE);
    QMSG peeked{}, got{};
    ASSERT_TRUE(WinPeekMsg(hab, &peeked, 0, 0, 0, PM_NOREMOVE));
    ASSERT_EQ(peeked.msg, static_cast<ULONG>(WM_PAINT));
    ASSERT_EQ(peeked.hwnd, window);
    c.act(window);
    ASSERT_TRUE(WinGetMsg(hab, &got, 0, 0, 0));
    EXPECT_EQ(got.msg, c.expected);
    EXPECT_EQ(got.hwnd, c.toWindow ? window : HWND(0));
    WinDispatchMsg(hab, &got);
    WinStopTimer(hab, 0, timer);
    Pump();
    // Nothing is left over: the paint went with its validation or dispatch.
    QMSG rest{};
    EXPECT_FALSE(WinPeekMsg(hab, &rest, 0, 0, 0, PM_NOREMOVE)) << "left: " << rest.msg;
  }
}

}  // namespace
