// The view's work held back from a console write until the next frame.
//
// The rule: while a console write runs, the line store's calls of the view
// (DrawRow, the one-row ScrollRows of the output, UpdateScrollBar) keep the
// screen image exactly as the calls one by one would, and note the rest: how
// far the pixels are to move up, which rows are to be drawn, that the scroll
// bar is to be set. The notes are carried out, on what the image then holds,
// before anything could see the difference: before a frame is composed and
// before the window layer looks for its paints or hands out any message (the
// window layer calls CarryOutViewBatches), before a paint begins, and before
// any other call of the view (a key, the scroll bar, the mouse, a resize, a
// repaint, a clear) acts. What the window shows then is what the calls one
// by one would have left on it: rows the single scroll brings along show
// what they showed, moved; every other row that changed, and every row the
// scroll uncovers, is drawn from the image.
//
// A flood of lines between two frames so costs the copy of each line into
// the image; the window's drawing is done once a frame, for the rows that
// can then be seen.
#include "pm/view_batch.h"

#include <algorithm>

#include "console/registry.h"
#include "os2.h"
#include "pm/console_view.h"

namespace {

// Some console has noted work.
bool anyPending = false;
bool hooked = false;

void Pending(ConsoleRecord* console) {
  ViewBatch& b = console->batch;
  if (b.pending) return;
  b.pending = 1;
  b.scrollBar = 0;
  b.scrolled = 0;
  b.firstRow = 1;
  b.lastRow = 0;
  anyPending = true;
  if (!hooked) {
    hooked = true;
    WinSetHeldDrawingHook(CarryOutViewBatches);
  }
}

}  // namespace

void NoteDrawnRow(ConsoleRecord* console, LONG row) {
  Pending(console);
  ViewBatch& b = console->batch;
  if (b.firstRow > b.lastRow) {
    b.firstRow = b.lastRow = row;
  } else {
    b.firstRow = std::min(b.firstRow, row);
    b.lastRow = std::max(b.lastRow, row);
  }
}

void NoteScrolledRow(ConsoleRecord* console) {
  Pending(console);
  ViewBatch& b = console->batch;
  // Past a screenful every row is drawn anyway.
  if (b.scrolled < console->rows) ++b.scrolled;
  if (b.firstRow <= b.lastRow) {
    // The rows to draw move with the pixels; those that leave the top are
    // gone.
    --b.lastRow;
    b.firstRow = std::max<LONG>(1, b.firstRow - 1);
  }
}

void NoteScrollBar(ConsoleRecord* console) {
  Pending(console);
  console->batch.scrollBar = 1;
}

void CarryOutViewBatchNow(ConsoleRecord* console) {
  const ViewBatch b = console->batch;
  console->batch.pending = 0;
  console->batch.scrollBar = 0;
  console->batch.scrolled = 0;
  console->batch.firstRow = 1;
  console->batch.lastRow = 0;

  const LONG rows = console->rows;
  const LONG lh = console->lineHeight;
  LONG first = b.firstRow, last = b.lastRow;
  if (b.scrolled > 0 && rows > 0 && lh > 0) {
    // One move of the pixels stands for all the scrolls; the rows that meet
    // the band it uncovers at the bottom are drawn, down to the last,
    // partly shown one.
    LONG uncovered = 1;
    if (b.scrolled < rows) {
      ScrollWindowPixels(console, b.scrolled, false);
      uncovered = (console->clientHeight - b.scrolled * lh) / lh + 1;
    }
    first = first <= last ? std::min(first, uncovered) : uncovered;
    last = rows;
  }
  first = std::max<LONG>(first, 1);
  last = std::min(last, rows);
  for (LONG row = first; row <= last; ++row) DrawImageRow(console, row);
  if (b.scrollBar) ShowScrollBar(console);
}

BOOL CarryOutViewBatches() {
  if (!anyPending) return FALSE;
  anyPending = false;
  if (!ConsoleTable) return FALSE;
  for (LONG i = 0; i < ConsoleTable->count; ++i) CarryOutViewBatch(ConsoleTable->records[i]);
  return TRUE;
}
