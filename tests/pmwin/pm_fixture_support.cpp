// The window layer's test fixture and the message recorder (see pm_fixture.h).
#include "pm_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "doscalls/idle_wait.h"
#include "held_paints.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

// Logs the messages that reach named windows, compares the log with an expected sequence, and
// starts, pumps and stops the window layer around each test. One shared recorder holds all state:
// Pump marks the message it dispatches, the window procedures here pass what they receive to Note,
// and CheckSequence reads the log and empties it. A window has to be named before its messages
// count, and SetUp and TearDown replace the recorder so that no test sees another's names, filter
// or log.
struct Recorder {
  std::map<HWND, std::string> names;
  std::map<HWND, PFNWP> wrapped;
  std::map<HWND, int> inDefault;
  std::vector<Recorded> log;
  std::vector<ULONG> only;
  bool dispatching = false;
};

Recorder& TheRecorder() {
  static Recorder r;
  return r;
}

// Drops messages of unnamed windows and those outside a non-empty filter. The posted mark comes
// from the dispatching flag, so callers clear it straight after: what the handler then sends is
// logged as sent.
void Note(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Recorder& r = TheRecorder();
  auto it = r.names.find(hwnd);
  if (it == r.names.end()) return;
  if (!r.only.empty() && std::find(r.only.begin(), r.only.end(), msg) == r.only.end()) return;
  unsigned flags = r.dispatching ? POSTED : SENT;
  if (r.inDefault[hwnd] > 0) flags |= DEFWINPROC;
  r.log.push_back(Recorded{it->second, msg, flags, mp1, mp2});
}

MRESULT EXPENTRY WrappedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Note(hwnd, msg, mp1, mp2);
  TheRecorder().dispatching = false;
  auto it = TheRecorder().wrapped.find(hwnd);
  // A window still wrapped after the recorder was reset has no entry here and gets default
  // handling.
  PFNWP next = it == TheRecorder().wrapped.end() ? WinDefWindowProc : it->second;
  return next(hwnd, msg, mp1, mp2);
}

}  // namespace

void NameWindow(HWND hwnd, const std::string& role) { TheRecorder().names[hwnd] = role; }
void ClearLog() { TheRecorder().log.clear(); }
const std::vector<Recorded>& Log() { return TheRecorder().log; }
void LogOnly(std::vector<ULONG> messages) { TheRecorder().only = std::move(messages); }

void RecordMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Note(hwnd, msg, mp1, mp2);
  TheRecorder().dispatching = false;
}

MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Note(hwnd, msg, mp1, mp2);
  TheRecorder().dispatching = false;
  // A count, not a flag, because WinDefWindowProc may send the same window another message: that
  // one is logged at count 1, raises it to 2, and returns it to 1 while the outer call still runs.
  TheRecorder().inDefault[hwnd]++;
  MRESULT res = WinDefWindowProc(hwnd, msg, mp1, mp2);
  TheRecorder().inDefault[hwnd]--;
  return res;
}

// Wrap a window once only: a second call would store WrappedProc as its own successor.
void RecordWindow(HWND hwnd, const std::string& role) {
  NameWindow(hwnd, role);
  TheRecorder().wrapped[hwnd] = PmSetWindowProc(hwnd, WrappedProc);
}

const char* MessageName(ULONG msg) {
  switch (msg) {
// The # operator takes the argument unexpanded, so the result is the constant's name and not its
// number.
#define N(m) \
  case m: return #m;
    N(WM_CREATE)
    N(WM_DESTROY) N(WM_ENABLE) N(WM_SHOW) N(WM_MOVE) N(WM_SIZE) N(WM_ADJUSTWINDOWPOS) N(WM_ACTIVATE) N(WM_SETFOCUS)
        N(WM_COMMAND) N(WM_SYSCOMMAND) N(WM_PAINT) N(WM_TIMER) N(WM_CLOSE) N(WM_QUIT) N(WM_VSCROLL) N(WM_INITMENU)
            N(WM_FOCUSCHANGE) N(WM_WINDOWPOSCHANGED) N(WM_MOUSEMOVE) N(WM_BUTTON1DOWN) N(WM_BUTTON1UP)
                N(WM_BUTTON1DBLCLK) N(WM_CHAR) N(WM_UPDATEFRAME) N(WM_SETICON) N(WM_SETWINDOWPARAMS) N(WM_MOUSEWHEEL)
                    N(TBM_SETHILITE)
#undef N
                        default : {
      // Shared by all unlisted messages: the text lasts until the next such call, so copy it
      // first, as Describe does.
      static char buf[16];
      snprintf(buf, sizeof buf, "0x%04x", (unsigned)msg);
      return buf;
    }
  }
}

namespace {

std::string Describe(const std::string& w, ULONG msg, unsigned flags, uintptr_t mp1, uintptr_t mp2) {
  char buf[200];
  snprintf(buf, sizeof buf, "%-8s %-20s %s%s mp1=%#lx mp2=%#lx", w.c_str(), MessageName(msg),
           (flags & POSTED) ? "posted" : "sent", (flags & DEFWINPROC) ? " defwinproc" : "", (unsigned long)mp1,
           (unsigned long)mp2);
  return buf;
}

}  // namespace

// Walks both lists in step. With A, optional B, C expected and A, C received, B mismatches C and
// is skipped, then C matches. An expectation with neither SENT nor POSTED accepts both, but
// DEFWINPROC must agree either way, so leaving it out demands its absence.
void CheckSequence(const char* name, const std::vector<Expected>& expected, const char* file, int line) {
  const std::vector<Recorded>& got = TheRecorder().log;
  size_t e = 0, g = 0;
  std::string failure;
  while (e < expected.size() || g < got.size()) {
    if (e < expected.size() && g < got.size()) {
      const Expected& x = expected[e];
      const Recorded& r = got[g];
      bool same = x.window == r.window && x.msg == r.msg &&
                  ((x.flags & (SENT | POSTED)) == 0 || (x.flags & (SENT | POSTED)) == (r.flags & (SENT | POSTED))) &&
                  ((x.flags & DEFWINPROC) == (r.flags & DEFWINPROC)) &&
                  (!(x.flags & CHECK_MP1) || x.mp1 == (uintptr_t)r.mp1) &&
                  (!(x.flags & CHECK_MP2) || x.mp2 == (uintptr_t)r.mp2);
      if (same) {
        ++e;
        ++g;
        continue;
      }
      if (x.flags & OPTIONAL) {
        ++e;
        continue;
      }
      failure = "expected " + Describe(x.window, x.msg, x.flags, x.mp1, x.mp2) + "\n      got " +
                Describe(r.window, r.msg, r.flags, (uintptr_t)r.mp1, (uintptr_t)r.mp2);
      break;
    }
    // Reached when one list has run out: leftover optional entries are passed over, the first
    // required one is missing, and a leftover received message is unexpected.
    if (e < expected.size()) {
      if (expected[e].flags & OPTIONAL) {
        ++e;
        continue;
      }
      failure = "missing " +
                Describe(expected[e].window, expected[e].msg, expected[e].flags, expected[e].mp1, expected[e].mp2);
      break;
    }
    failure =
        "unexpected " + Describe(got[g].window, got[g].msg, got[g].flags, (uintptr_t)got[g].mp1, (uintptr_t)got[g].mp2);
    break;
  }
  if (!failure.empty()) {
    std::string dump = "expected:\n";
    for (const Expected& x : expected)
      dump +=
          "  " + Describe(x.window, x.msg, x.flags, x.mp1, x.mp2) + ((x.flags & OPTIONAL) ? " (optional)" : "") + "\n";
    dump += "got:\n";
    for (const Recorded& r : got)
      dump += "  " + Describe(r.window, r.msg, r.flags, (uintptr_t)r.mp1, (uintptr_t)r.mp2) + "\n";
    ADD_FAILURE_AT(file, line) << "sequence \"" << name << "\": " << failure << "\n" << dump;
  }
  ClearLog();
}

void PmTest::SetUp() {
  setenv("OS2_DISPLAY", "headless:800x600", 1);
  TheRecorder() = Recorder{};
  hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  ASSERT_TRUE(PmDisplayAvailable()) << PmDisplayError();
}

// The recorder is reset last, so messages sent during shutdown still find their wrapped
// procedures.
void PmTest::TearDown() {
  if (hmq) WinDestroyMsgQueue(hmq);
  if (hab) WinTerminate(hab);
  TheRecorder() = Recorder{};
}

int PmTest::Pump() {
  QMSG q;
  int n = 0;
  // The limit ends the loop even if a window keeps producing messages, such as a paint that is
  // never validated.
  for (int guard = 0; guard < 100000 && WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE); ++guard) {
    ++n;
    // Counted and remembered in quitSeen, but not dispatched; pumping goes on.
    if (q.msg == WM_QUIT) {
      quitSeen = true;
      continue;
    }
    TheRecorder().dispatching = true;
    WinDispatchMsg(hab, &q);
    TheRecorder().dispatching = false;
  }
  TheRecorder().dispatching = true;
  n += DispatchHeldPaints(hab);
  TheRecorder().dispatching = false;
  IdleActivity();  // a test's pump never means to sleep
  return n;
}

uint32_t PmTest::ScreenPixel(int x, int y) {
  PmDisplayFlush();
  return HeadlessPixel(x, y);
}

void PmTest::SaveArtefact(const std::string& name) {
  PmDisplayFlush();
  // An empty variable counts as unset.
  const char* dir = getenv("VELLIX_ARTEFACTS");
  std::string d = dir && *dir ? dir : "artefacts";
  std::string cmd = "mkdir -p '" + d + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << d;
  std::string error;
  EXPECT_TRUE(HeadlessSavePng(d + "/" + name + ".png", &error)) << error;
}

// PM counts y from the bottom, the screen from the top: at height 600, y 0 becomes 599 and y 599
// becomes 0.
void PmTest::ScreenPoint(HWND hwnd, LONG x, LONG y, int* sx, int* sy) {
  POINTL p{x, y};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  *sx = p.x;
  *sy = HeadlessHeight() - 1 - p.y;
}
