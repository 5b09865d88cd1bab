// Memory really running out (a real address-space limit) makes the window
// layer's calls fail as PM calls fail, with a null handle or FALSE, never
// with an exception out of the call; once memory is released they work
// again. Run in a forked child, since the limit is the whole process's.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "os2.h"

namespace {

MRESULT EXPENTRY PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

TEST(OutOfMemory, WindowCallsFailAsPmCallsFail) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs terabytes of address space: a limit on it says nothing";
#endif
  ChildResult child = RunInChild([] {
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "PLAIN", PlainProc, 0, 0);
    HWND desk = WinCreateWindow(HWND_DESKTOP, "PLAIN", "", WS_VISIBLE, 0, 0, 200, 200, 0, HWND_TOP, 1, 0, 0);
    if (!desk) _exit(10);
    // Each window carries a long title, so the limit is reached within a
    // few hundred windows, far below the handle table's size.
    const std::string title(256 * 1024, 't');
    rlimit limit{static_cast<rlim_t>(AddressSpaceBytes() + (64 << 20)), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<HWND> made;
    for (int i = 0; i < 100000; ++i) {
      HWND w = WinCreateWindow(desk, "PLAIN", title.c_str(), WS_VISIBLE, i % 100, i % 100, 50, 50, 0, HWND_TOP,
                               static_cast<ULONG>(i + 2), 0, 0);
      if (!w) break;
      made.push_back(w);
    }
    Mark("made " + std::to_string(made.size()) + "\n");
    if (made.empty() || made.size() >= 100000) _exit(11);
    // More calls while nothing is left: each fails or does nothing, and
    // none throws.
    WinSetWindowText(desk, title.c_str());
    WinInvalidateRect(desk, nullptr, TRUE);
    WinPostMsg(desk, WM_USER, 0, 0);
    QMSG message;
    while (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &message);
    // Released memory makes room again.
    for (size_t i = 0; i < 20; ++i) WinDestroyWindow(made[made.size() - 1 - i]);
    if (!WinCreateWindow(desk, "PLAIN", "again", WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP, 1, 0, 0)) _exit(12);
    _exit(0);
  });
  EXPECT_TRUE(child.exited) << "ended by signal " << child.signal << ": " << child.err;
  EXPECT_EQ(child.exitCode, 0) << child.err;
  std::printf("%s", child.err.c_str());  // how many windows fitted
}
