// Paint and present pacing: the one place that decides when a held paint is
// reported, when the screen is presented and whether the idle wait may sleep,
// and that owns the two clocks those decisions read.
//
//   decision                   rule
//   -------------------------  ------------------------------------------------
//   report a held paint        a window scrolled (or a slider moved by its
//                              owner) since its last paint is painted when a
//                              frame is due or the wait is about to sleep;
//                              every other paint is reported at once
//   present the screen         when a frame is due (a refresh interval since
//                              the last present); before the wait sleeps: at
//                              once if a frame is due by the precise clock or
//                              32 polls have found work since the last
//                              present (the end of a burst) or the user
//                              acted (a key, the mouse, a resize) or a frame
//                              was presented since the wait last slept (the
//                              rest of that work), else the wait sleeps until
//                              the frame is due (a trickle is shown once per
//                              frame, not once per line); after the present
//                              that ended a burst the next frame is due a
//                              millisecond later (the writer's last line)
//   may the idle wait sleep    once a round of the loop found nothing (a peek
//                              of the queue and one of the pipe, both empty
//                              since the last work), or after 64 empty polls
//                              of one kind; not while a paint is waiting or
//                              a timer is due by the precise clock
//   ask a throttled source     once per tick of the coarse clock, and again
//   again (queue, X input)     after every pass of the idle wait, slept or
//                              not: a stale coarse tick never keeps it awake
//   read a descriptor again    one a read found empty (a FIFO, inotify)
//   (FIFO, inotify)            right before the wait polls it only once the
//                              wait's poll has reported it, left it out, or
//                              the coarse clock ticked; a peek of the pipe
//                              that would sleep sleeps first and reports what
//                              its poll saw; other peeks and reads ask it
//   clocks                     coarse (a few ms) for the checks made on every
//                              call; precise for timers and before sleeping
//
// The frame hook (the program's held drawing, WinSetHeldDrawingHook) runs
// before the held paints are reported, before a frame is composed and before
// the idle wait sleeps: drawing batched between frames is carried out there.
#pragma once

#include <cstdint>

struct Window;

// --- clocks -----------------------------------------------------------------
// A cheap clock for stamps and throttles, behind the precise one by at most
// its resolution.
int64_t CoarseMillis();
int64_t CoarseMicros();  // the same clock in microseconds
// The precise monotonic clock of the idle wait's deadlines, in milliseconds.
int64_t PreciseMillis();
// False when the coarse clock shows that PreciseMillis() is still before
// `dueMillis`; true when it may have been reached (then ask PreciseMillis).
bool PacingMaybeDue(int64_t dueMillis);

// --- throttles --------------------------------------------------------------
// A round: one tick of the coarse clock, ended early by every pass of the idle
// wait. A throttled check asks its source again only in a new round.
struct PacingRound {
  int64_t tick = -1;
  uint64_t passes = 0;
  bool operator==(const PacingRound&) const = default;
};
PacingRound CurrentRound();

// --- frames -----------------------------------------------------------------
void PacingSetRefresh(int micros);  // the display's refresh interval
void PacingPresented();             // the compositor has just presented
// A key, a button, the wheel, the pointer or the window's size came from the
// display: the frame that shows what it did is presented before the wait
// sleeps, without waiting for the refresh interval.
void PacingUserInput();
// A frame is due: the last present is a refresh interval old (or there is no
// display to pace by).
bool PacingFrameDue(int64_t coarseMicros);
bool PacingFrameDueNow();

// --- paints -----------------------------------------------------------------
// The window's next paint waits for a frame (it was scrolled, or its slider
// moved): painting it once per frame leaves what a paint per change would.
void PacingHoldPaint(Window* w);
// Whether a peek reports held paints now.
bool PacingPaintsNow(bool frameDue);
// A search that reports held paints is under way.
void PacingHeldPaintsReleased();

// --- the idle wait ----------------------------------------------------------
// What the queue tells the pacing about itself. Both asked before sleeping.
struct PacingQueueProbe {
  bool (*timerDue)();      // a timer is due by the precise clock
  bool (*paintPending)();  // an unfiltered search would report a paint
};
// Joins the idle wait (while the message queue exists); Stop leaves it.
void PacingStart(const PacingQueueProbe& probe);
void PacingStop();

// --- the frame hook ---------------------------------------------------------
// Runs the program's held drawing (WinSetHeldDrawingHook), if it gave one;
// true when it drew something. Called before held paints are reported, before
// WinGetMsg hands out a message and WinQueryQueueStatus answers, before a
// frame is composed and before the idle wait sleeps.
bool PacingRunFrameHooks();
