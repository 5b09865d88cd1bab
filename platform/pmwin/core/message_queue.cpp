// The anchor block and the message queue: posted messages, input, generated
// WM_PAINT and WM_TIMER in PM's order of priority; sending; dispatching;
// timers; the idle wait of WinPeekMsg and WinGetMsg; modal loops.
//
// When a peek reports the paint of a window scrolled since its last paint is
// the pacing's decision (pacing.h); WinGetMsg reports every paint at once.
#include <algorithm>
#include <new>

#include "crt.h"
#include "doscalls/idle_wait.h"
#include "doscalls/trace.h"
#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"
#include "pmwin/core/pacing.h"

namespace {

struct Timer {
  HWND hwnd;
  ULONG id;
  ULONG interval;
  int64_t due;
  int deadline;
};

struct Queue {
  bool initialized = false;
  bool created = false;  // WinCreateMsgQueue has made it
  std::deque<QMSG> posted;
  std::deque<HWND> paintList;
  std::vector<Timer> timers;
  ULONG nextTimerId = 0x100;
  int sendDepth = 0;
  int dispatchDepth = 0;
  ULONG dispatchedTime = 0;  // of the message being dispatched (WinQueryMsgTime)
  // The round in which an unfiltered search last found nothing: until the
  // round ends, a peek with nothing posted is answered without a search.
  PacingRound quietRound;
  // The idle wait found a timer due by the precise clock. The coarse clock
  // can lag it by more than its resolution after a sleep (the tick of an idle
  // CPU is stopped), and the wait has forgotten the timer's deadline, so the
  // searches that follow check timers on the precise clock until one is taken.
  bool timerDue = false;
  // The paint message a WinPeekMsg without PM_REMOVE found last. A message
  // loop peeks and then gets the same message at once; the get takes it from
  // here when nothing that could come first has happened in between (any
  // post, send, dispatch, queued paint or timer change forgets it).
  struct {
    bool valid = false;
    HWND hwnd = 0, filter = 0;
    ULONG first = 0, last = 0;
  } peeked;
};

Queue gQueue;
inline Queue& TheQueue() { return gQueue; }

inline void ForgetPeeked() { gQueue.peeked.valid = false; }

constexpr HAB kHab = 1;
constexpr HMQ kHmq = 1;
constexpr int kMaxSendDepth = 3000;

bool Matches(const QMSG& m, HWND filter, ULONG first, ULONG last) {
  if (filter && !(m.hwnd == filter || IsDescendant(m.hwnd, filter))) return false;
  if (first == 0 && last == 0) return true;
  if (first <= last) return m.msg >= first && m.msg <= last;
  return m.msg >= first || m.msg <= last;
}

void Stamp(QMSG& m) {
  m.time = (ULONG)CoarseMillis();
  m.ptl = {0, 0};
  m.reserved = 0;
}

// Memory that runs out inside the window layer fails the call that needed it;
// what a procedure's own work left unfinished then ends here, as a message
// that gave 0, never as an exception out of a PM call.
MRESULT CallProcedure(PFNWP proc, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  try {
    return proc(hwnd, msg, mp1, mp2);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool ClosePosted() {
  // A termination request from outside ends the message loop like Exit does.
  QMSG m{0, WM_QUIT, 0, 0};
  Stamp(m);
  ForgetPeeked();
  TheQueue().posted.push_back(m);
  IdleActivity();
  return true;
}

// With `held` false, windows scrolled since their last paint are passed over.
bool FindPaint(QMSG* out, HWND filter, bool held = true) {
  Queue& q = TheQueue();
  for (size_t i = 0; i < q.paintList.size();) {
    Window* w = WinPtr(q.paintList[i]);
    if (!w || w->invalid.empty()) {
      if (w) w->inPaintList = false;
      if (i == 0)
        q.paintList.pop_front();  // the usual case: the window just painted
      else
        q.paintList.erase(q.paintList.begin() + i);
      continue;
    }
    if (IsShownTree(w) && w->cx > 0 && w->cy > 0 && (!filter || IsDescendant(w->handle, filter))) {
      if (!held && w->scrolled) {
        ++i;
        continue;
      }
      *out = QMSG{w->handle, WM_PAINT, 0, 0};
      Stamp(*out);
      return true;
    }
    ++i;
  }
  return false;
}

int64_t SoonestTimer() {
  const Queue& q = TheQueue();
  int64_t soonest = q.timers.front().due;
  for (const Timer& t : q.timers) soonest = std::min(soonest, t.due);
  return soonest;
}

bool FindTimer(QMSG* out, HWND filter, bool remove) {
  Queue& q = TheQueue();
  if (q.timers.empty()) {
    q.timerDue = false;
    return false;
  }
  if (!q.timerDue && !PacingMaybeDue(SoonestTimer())) return false;
  int64_t now = PreciseMillis();
  for (Timer& t : q.timers) {
    if (t.due > now) continue;
    if (filter && !IsDescendant(t.hwnd, filter)) continue;
    *out = QMSG{t.hwnd, WM_TIMER, MPFROMSHORT(t.id), 0};
    Stamp(*out);
    if (remove) {
      q.timerDue = false;
      IdleRemoveDeadline(t.deadline);
      t.due = std::max(t.due + t.interval, now + 1);
      t.deadline = IdleAddDeadline(t.due);
    }
    return true;
  }
  if (!filter) q.timerDue = false;  // none is due even by the precise clock
  return false;
}

// Whether a paint is waiting that an unfiltered search would report.
bool PaintPending() {
  QMSG unused;
  return FindPaint(&unused, 0);
}

// Asked by the pacing before the idle wait sleeps; the searches that follow
// check timers on the precise clock until one is taken.
bool TimerDueNow() {
  Queue& q = TheQueue();
  if (q.timers.empty() || PreciseMillis() < SoonestTimer()) return false;
  q.timerDue = true;
  return true;
}

bool FindMessage(QMSG* out, HWND filter, ULONG first, ULONG last, bool remove, bool paints,
                 bool* fromPaintList = nullptr) {
  Queue& q = TheQueue();
  if (q.sendDepth == 0 && q.dispatchDepth == 0) CoreCollectDeadWindows();
  CoreCaretTick();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  bool any = first == 0 && last == 0;
  auto inRange = [&](ULONG m) { return any || Matches(QMSG{0, m, 0, 0}, 0, first, last); };
  QMSG input;
  if (CoreDisplayOpen() && CorePeekInput(&input, false) && Matches(input, filter, first, last)) {
    if (remove) CorePeekInput(&input, true);
    *out = input;
    return true;
  }
  // A paint held for the frame still comes before any timer that is due.
  if (!paints && inRange(WM_TIMER) && FindTimer(out, filter, false)) paints = true;
  if (inRange(WM_PAINT)) {
    if (paints) PacingHeldPaintsReleased();
    if (FindPaint(out, filter, paints)) {
      if (fromPaintList) *fromPaintList = true;
      return true;
    }
  }
  if (inRange(WM_TIMER) && FindTimer(out, filter, remove)) return true;
  return false;
}

}  // namespace

bool CoreInitialized() { return TheQueue().initialized; }
bool CoreHasQueue() { return TheQueue().created; }
int CoreSendDepth() { return TheQueue().sendDepth + TheQueue().dispatchDepth; }

void CoreQueuePaint(Window* w) {
  if (w->inPaintList) return;
  ForgetPeeked();
  w->inPaintList = true;
  TheQueue().paintList.push_back(w->handle);
}

void CoreRemoveWindowMessages(HWND hwnd) {
  Queue& q = TheQueue();
  ForgetPeeked();
  for (auto it = q.timers.begin(); it != q.timers.end();) {
    if (it->hwnd == hwnd) {
      IdleRemoveDeadline(it->deadline);
      it = q.timers.erase(it);
    } else {
      ++it;
    }
  }
  q.paintList.erase(std::remove(q.paintList.begin(), q.paintList.end(), hwnd), q.paintList.end());
}

HAB WinInitialize(ULONG) {
  Queue& q = TheQueue();
  if (q.initialized) return kHab;
  q = Queue{};
  q.initialized = true;
  CoreRegisterCoreClasses();
  return kHab;
}

BOOL WinTerminate(HAB hab) {
  Queue& q = TheQueue();
  if (!q.initialized || hab != kHab) return FALSE;
  MenuModeEnd();
  CoreDestroyAllWindows();
  for (Timer& t : q.timers) IdleRemoveDeadline(t.deadline);
  if (q.created) CrtSetCloseRequestHandler(nullptr);
  if (q.created) PacingStop();
  CoreResetCursor();
  CoreResetPointer();
  CoreResetMenus();
  CoreResetInput();
  CoreResetFocus();
  CoreCloseDisplay();
  CoreResetWindowTable();
  q = Queue{};
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
  Queue& q = TheQueue();
  if (!q.initialized || hab != kHab || q.created) return 0;
  q.created = true;
  CrtSetCloseRequestHandler(ClosePosted);
  PacingStart(PacingQueueProbe{TimerDueNow, PaintPending});
  return kHmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  Queue& q = TheQueue();
  if (!q.created || hmq != kHmq) return FALSE;
  CrtSetCloseRequestHandler(nullptr);
  PacingStop();
  q.created = false;
  q.posted.clear();
  return TRUE;
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl) {
  Queue& q = TheQueue();
  if (!q.created || hab != kHab || !pqmsg) return FALSE;
  ForgetPeeked();
  const bool frameDue = PacingFrameDueNow();
  const bool paints = PacingPaintsNow(frameDue);
  const PacingRound round = CurrentRound();
  if (!paints && !q.timerDue && q.posted.empty() && q.quietRound == round && CoreInputQuiet(round)) {
    IdleEmptyPoll(-1, kIdlePollQueue);  // nothing can have come since the last search in this round
    return FALSE;
  }
  // Held drawing carried out keeps the program awake as a paint found would.
  if (paints && PacingRunFrameHooks()) IdleActivity();
  // The paints of a due frame come before its presentation.
  if (frameDue && !(paints && PaintPending())) CorePresentIfDue();
  bool paint = false;
  if (FindMessage(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, fl & PM_REMOVE, paints, &paint)) {
    if (paint && !(fl & PM_REMOVE)) {
      auto& peeked = TheQueue().peeked;
      peeked.valid = true;
      peeked.hwnd = pqmsg->hwnd;
      peeked.filter = hwndFilter;
      peeked.first = msgFilterFirst;
      peeked.last = msgFilterLast;
    }
    IdleActivity();
    return TRUE;
  }
  if (!hwndFilter && !msgFilterFirst && !msgFilterLast) q.quietRound = round;
  IdleEmptyPoll(-1, kIdlePollQueue);
  return FALSE;
}

namespace {

// The paint message just peeked, if it is still the one a search would find.
bool TakePeekedPaint(QMSG* out, HWND filter, ULONG first, ULONG last) {
  Queue& q = TheQueue();
  auto& peeked = q.peeked;
  if (!peeked.valid) return false;
  peeked.valid = false;
  if (peeked.filter != filter || peeked.first != first || peeked.last != last || !q.posted.empty()) return false;
  Window* w = WinPtr(peeked.hwnd);
  if (!w || !w->inPaintList || w->invalid.empty() || !IsShownTree(w) || w->cx <= 0 || w->cy <= 0) return false;
  *out = QMSG{w->handle, WM_PAINT, 0, 0};
  Stamp(*out);
  return true;
}

}  // namespace

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
  if (!TheQueue().created || hab != kHab || !pqmsg) return FALSE;
  PacingRunFrameHooks();
  if (TheQueue().peeked.valid) {
    CorePresentIfDue();
    if (TakePeekedPaint(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast)) {
      IdleActivity();
      return TRUE;
    }
  }
  for (;;) {
    CorePresentIfDue();
    if (FindMessage(pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true)) {
      IdleActivity();
      return pqmsg->msg != WM_QUIT;
    }
    PmDisplayFlush();
    IdleSleep();
  }
}

ULONG WinQueryMsgTime(HAB) { return TheQueue().dispatchedTime; }

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
  ForgetPeeked();
  if (!pqmsg) return 0;
  Window* w = WinPtr(pqmsg->hwnd);
  if (!w || pqmsg->hwnd == 0) return 0;
  Queue& q = TheQueue();
  unsigned begun = w->paintsBegun;
  HWND hwnd = pqmsg->hwnd;
  q.dispatchedTime = pqmsg->time;
  if (pqmsg->msg == WM_PAINT)
    OS2_TRACE(Paint, "WM_PAINT %#x", hwnd);
  else
    OS2_TRACE(Msg, "dispatch %#x to %#x (%p, %p)", pqmsg->msg, hwnd, pqmsg->mp1, pqmsg->mp2);
  ++q.dispatchDepth;
  const MRESULT r = CallProcedure(w->proc, hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
  --q.dispatchDepth;
  if (pqmsg->msg == WM_PAINT) {
    // A window procedure that ignores WM_PAINT would otherwise get it forever.
    if (Window* after = WinPtr(hwnd); after && after->paintsBegun == begun) CoreValidate(after);
  }
  return r;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) try {
  if (!TheQueue().created) return CoreFail(__func__, PMERR_NO_MSG_QUEUE), FALSE;
  if (hwnd && !CoreWindowArgument(hwnd, __func__)) return FALSE;
  QMSG m{hwnd, msg, mp1, mp2};
  Stamp(m);
  ForgetPeeked();
  TheQueue().posted.push_back(m);
  OS2_TRACE(Msg, "post %#x to %#x (%p, %p)", msg, hwnd, mp1, mp2);
  IdleActivity();
  return TRUE;
} catch (const std::bad_alloc&) {
  CoreFail("WinPostMsg", PMERR_INSUFFICIENT_MEMORY);
  return FALSE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) try {
  if (!TheQueue().created || hmq != kHmq) return FALSE;
  return WinPostMsg(0, msg, mp1, mp2);
} catch (const std::bad_alloc&) {
  return FALSE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ForgetPeeked();
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  Queue& q = TheQueue();
  if (q.sendDepth >= kMaxSendDepth) return 0;  // runaway recursion between procedures
  OS2_TRACE(Msg, "send %#x to %#x (%p, %p)", msg, hwnd, mp1, mp2);
  ++q.sendDepth;
  const MRESULT r = CallProcedure(w->proc, hwnd, msg, mp1, mp2);
  --q.sendDepth;
  return r;
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  Queue& q = TheQueue();
  ForgetPeeked();
  q.quietRound = PacingRound{};
  if (!q.created) return CoreFail(__func__, PMERR_NO_MSG_QUEUE), 0;
  if (hwnd && !CoreWindowArgument(hwnd, __func__)) return 0;
  if (!hwnd) idTimer = q.nextTimerId++;
  ULONG interval = std::max<ULONG>(dtTimeout, 1);
  int64_t due = PreciseMillis() + interval;
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == idTimer) {
      IdleRemoveDeadline(t.deadline);
      t.interval = interval;
      t.due = due;
      t.deadline = IdleAddDeadline(due);
      return idTimer;
    }
  }
  q.timers.push_back(Timer{hwnd, idTimer, interval, due, IdleAddDeadline(due)});
  return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
  Queue& q = TheQueue();
  ForgetPeeked();
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->hwnd == hwnd && it->id == idTimer) {
      IdleRemoveDeadline(it->deadline);
      q.timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

ULONG WinQueryQueueStatus(HWND hwndDesktop) {
  Queue& q = TheQueue();
  if (!q.created || (hwndDesktop && hwndDesktop != HWND_DESKTOP)) return 0;
  ULONG status = 0;
  QMSG unused;
  PacingRunFrameHooks();  // its paints are the queue's too
  if (!q.posted.empty()) status |= QS_POSTMSG;
  if (CoreDisplayOpen() && CorePeekInput(&unused, false)) status |= QS_KEY | QS_MOUSE;
  if (PaintPending()) status |= QS_PAINT;
  if (FindTimer(&unused, 0, false)) status |= QS_TIMER;
  // What is there now; this layer keeps no record of what came since the last call.
  return status << 16 | status;
}

bool PmRunModalLoop(const bool* done) {
  QMSG m;
  while (!*done) {
    if (!WinGetMsg(kHab, &m, 0, 0, 0)) {
      WinPostQueueMsg(kHmq, WM_QUIT, m.mp1, m.mp2);
      return false;
    }
    WinDispatchMsg(kHab, &m);
  }
  return true;
}
