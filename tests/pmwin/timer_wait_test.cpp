// A running timer bounds the idle wait: once the wait has woken for a timer's
// time it does not sleep again before the timer is taken, and the next peek
// reports the timer, however far the coarse clock lags after the sleep.
#include "doscalls/idle_wait.h"
#include "pm_fixture.h"

namespace {

using TimerWait = PmTest;

TEST_F(TimerWait, ADueTimerKeepsTheWaitAwakeUntilItIsTaken) {
  Pump();
  const ULONG timer = WinStartTimer(hab, 0, 0, 20);
  ASSERT_TRUE(timer);
  const int64_t due = IdleNowMillis() + 20;  // at or after the timer's own due time
  // Each of these sleeps ends at the timer's deadline at the latest.
  while (IdleNowMillis() < due) IdleSleep(5000);

  // The wait has dropped the deadline it woke for; the timer still bounds it.
  const uint64_t sleeps = IdleSleepCount();
  IdleSleep(2000);
  EXPECT_EQ(IdleSleepCount(), sleeps) << "the wait slept while a timer was due";

  QMSG q{};
  bool taken = false;
  while (!taken && WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
    taken = q.msg == WM_TIMER && SHORT1FROMMP(q.mp1) == timer;
    if (!taken) WinDispatchMsg(hab, &q);
  }
  EXPECT_TRUE(taken) << "the due timer was not reported";
  WinStopTimer(hab, 0, timer);
}

}  // namespace
