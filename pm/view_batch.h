// The view's work held back from a console write until the next frame: the
// rule it keeps is at the top of pm/view_batch.cpp.
#pragma once

#include "console/console_record.h"
#include "os2.h"

// Around the line store's work in a console write: between the two, rows
// drawn, the one-row scrolls of the output and the scroll bar are noted
// instead of done (the screen image is kept up to date all the same).
inline void BeginViewBatch(ConsoleRecord* console) { console->batch.recording = 1; }
inline void EndViewBatch(ConsoleRecord* console) { console->batch.recording = 0; }
inline bool ViewBatchRecording(const ConsoleRecord* console) { return console->batch.recording != 0; }

// Notes made while recording.
void NoteDrawnRow(ConsoleRecord* console, LONG row);
void NoteScrolledRow(ConsoleRecord* console);
void NoteScrollBar(ConsoleRecord* console);

// Carries out what is noted for the console: the pixels moved once by all
// the scrolls, every row they do not bring along drawn from the image, the
// scroll bar set. The window then shows what the calls one by one would
// have left on it.
void CarryOutViewBatchNow(ConsoleRecord* console);
inline void CarryOutViewBatch(ConsoleRecord* console) {
  if (console->batch.pending) CarryOutViewBatchNow(console);
}
// The same for every console; the window layer calls it before a frame.
// TRUE when some console had noted work.
BOOL CarryOutViewBatches();
