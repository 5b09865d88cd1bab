// Paint and present pacing (the rules are in pacing.h): the clocks, the frame
// interval, the held paints, the rounds that throttled checks go by, the
// program's held drawing, and the one idle-wait source through which all of
// it decides whether the wait may sleep.
#include "pmwin/core/pacing.h"

#include <time.h>

#include <algorithm>

#include "doscalls/idle_wait.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

struct Pacing {
  int refresh = 0;                 // microseconds; 0 while there is no display to pace by
  int64_t lastPresent = 0;         // by the coarse clock, for the checks on every call
  int64_t lastPresentPrecise = 0;  // by the precise one, for the decision before sleeping
  int frameDeadline = 0;           // wakes the wait when a held-back frame is due
  uint64_t worksAtPresent = 0;     // polls that found work, as of the last present
  uint64_t sleepsAtPresent = 0;    // sleeps of the wait, as of the last present
  // The last present ended a burst (enough work had come since the one
  // before): what comes right after it is shown a millisecond later at most.
  bool burstShown = false;
  // The user acted since the wait last slept: what it changed, down to the
  // paints held for a frame, is shown before the wait sleeps again.
  bool userActed = false;
  // The wait was about to sleep with a paint waiting: the next peek reports it.
  bool idleSoon = false;
  PacingQueueProbe probe{};
  int source = 0;
  PFNHELDDRAWING heldDrawing = nullptr;  // the program's drawing held for the frame
  bool runningHooks = false;
};

Pacing& ThePacing() {
  static Pacing p;
  return p;
}

int64_t PreciseMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// A present costs about as much as taking a few dozen pieces of work; when
// less than that has come since the last one (a line of a trickle), the
// screen waits for its frame rather than be presented for each piece.
constexpr uint64_t kWorksWorthAPresent = 32;
// After a burst's present, the next one comes this soon: a writer answered
// one write at a time sends its last line (a prompt, a marker) just after
// the present of the lines before it, and it must not wait a whole frame.
constexpr int64_t kAfterBurstMicros = 1000;

// What is drawn is presented before the wait sleeps if a frame is due, if
// enough work has come since the last present (the end of a burst), or if a
// frame was presented while the program was busy since it last slept (what
// came after it ends that work). Else the wait sleeps until the frame is due,
// and an event that comes first adds to the same frame. The precise clock
// decides: after a sleep the coarse one can lag by more than a frame's
// remainder, and a deadline already passed would end every sleep at once.
void BeforeSleep(void*) {
  Pacing& p = ThePacing();
  PacingRunFrameHooks();
  IdleRemoveDeadline(p.frameDeadline);
  p.frameDeadline = 0;
  // A paint still to come keeps the wait awake (KeepAwake): the frame is
  // decided once it is done, not shown without it. The user's mark stays
  // until nothing is left to present: the paints held for a frame (a slider
  // moved) are reported only after the first present, when nothing else is
  // damaged.
  auto paintToCome = [&p] { return p.probe.paintPending && p.probe.paintPending(); };
  if (!CoreDamagePending()) {
    if (p.userActed && !paintToCome()) p.userActed = false;
    return;
  }
  if (paintToCome()) return;
  const int64_t due =
      p.lastPresentPrecise + (p.burstShown ? std::min<int64_t>(p.refresh, kAfterBurstMicros) : p.refresh);
  // No sleep since the last present: the program presented a due frame in
  // the middle of its work, and what it did after that is the end of it.
  const bool presentedWhileBusy = p.sleepsAtPresent == IdleSleepCount();
  const bool burst = IdleWorkCount() - p.worksAtPresent >= kWorksWorthAPresent;
  if (p.userActed || presentedWhileBusy || burst || PreciseMicros() >= due) {
    PmDisplayFlush();
    if (burst) p.burstShown = true;
    return;
  }
  p.frameDeadline = IdleAddDeadline((due + 999) / 1000);
}

// Asked by the idle wait right before it sleeps (after BeforeSleep). A timer
// due by the precise clock keeps it awake: its deadline may be gone from the
// wait already. So does a paint that no peek has reported yet.
bool KeepAwake(void*) {
  Pacing& p = ThePacing();
  if (p.probe.timerDue && p.probe.timerDue()) return true;
  if (!p.probe.paintPending || !p.probe.paintPending()) return false;
  p.idleSoon = true;
  return true;
}

void EnsureSource() {
  Pacing& p = ThePacing();
  if (p.source) return;
  IdleSource source;
  source.beforeSleep = BeforeSleep;
  source.hasPending = KeepAwake;
  p.source = IdleAddSource(source);
}

}  // namespace

int64_t CoarseMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int64_t CoarseMillis() { return CoarseMicros() / 1000; }

int64_t PreciseMillis() { return IdleNowMillis(); }

bool PacingMaybeDue(int64_t dueMillis) {
  // The coarse clock is the precise one as of its last tick: behind it by at
  // most its resolution.
  static const int64_t lagMillis = [] {
    timespec res;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return int64_t(1000);
    return int64_t(res.tv_sec) * 1000 + res.tv_nsec / 1000000 + 2;
  }();
  return CoarseMillis() + lagMillis >= dueMillis;
}

PacingRound CurrentRound() { return PacingRound{CoarseMillis(), IdlePasses()}; }

void PacingSetRefresh(int micros) {
  Pacing& p = ThePacing();
  p.refresh = std::max(micros, 0);
  p.lastPresent = p.lastPresentPrecise = 0;
  IdleRemoveDeadline(p.frameDeadline);
  p.frameDeadline = 0;
  if (micros > 0) EnsureSource();
}

void PacingPresented() {
  Pacing& p = ThePacing();
  p.lastPresent = CoarseMicros();
  p.lastPresentPrecise = PreciseMicros();
  p.worksAtPresent = IdleWorkCount();
  p.sleepsAtPresent = IdleSleepCount();
  p.burstShown = false;
}

void PacingUserInput() { ThePacing().userActed = true; }

bool PacingFrameDue(int64_t coarseMicros) {
  const Pacing& p = ThePacing();
  return p.refresh <= 0 || coarseMicros - p.lastPresent >= p.refresh;
}

bool PacingFrameDueNow() { return PacingFrameDue(CoarseMicros()); }

void PacingHoldPaint(Window* w) { w->scrolled = true; }

bool PacingPaintsNow(bool frameDue) { return frameDue || ThePacing().idleSoon || IdleWouldSleep(kIdlePollQueue); }

void PacingHeldPaintsReleased() { ThePacing().idleSoon = false; }

void PacingStart(const PacingQueueProbe& probe) {
  EnsureSource();
  ThePacing().probe = probe;
}

void PacingStop() {
  Pacing& p = ThePacing();
  p.probe = PacingQueueProbe{};
  p.idleSoon = false;
}

void WinSetHeldDrawingHook(PFNHELDDRAWING pfnHook) { ThePacing().heldDrawing = pfnHook; }

bool PacingRunFrameHooks() {
  Pacing& p = ThePacing();
  // Drawing that presents (or peeks) does not run the hook again.
  if (!p.heldDrawing || p.runningHooks) return false;
  p.runningHooks = true;
  const bool drew = p.heldDrawing();
  p.runningHooks = false;
  return drew;
}
