// The console record shared by the console layer: one ConsoleRecord per
// console, its stored lines (LineNode) and its line under construction
// (EditLine), and the process-wide line limit.
#pragma once

#include "console/screen_image.h"
#include "console/text_style.h"
#include "os2.h"

// One stored line: exactly the room its text and terminator need. The marks
// share one byte, so a short line costs no more than before they came.
struct LineNode {
  LineNode* next;
  LineNode* previous;
  UCHAR complete : 1;   // 1: ended by a line feed or a wrap; 0: the unfinished line
  UCHAR continues : 1;  // 1: the store wrapped the line before at the width
                        // limit and this line goes on with what was written
  UCHAR styled : 1;     // 1: the line starts in a colour state other than the
                        // default, kept beside its text
  UCHAR escapes : 1;    // 1: the text holds complete control sequences (for
                        // the EditLine: may hold them)
  UCHAR spareMarks : 4;
  char text[];  // the characters, ended by a zero byte
};

// The state a stored line starts in: the default unless it is styled.
inline TextStyle LineStartStyle(const LineNode* line) {
  return line && line->styled ? StoredStartStyle(line) : TextStyle{};
}

// The line under construction has the shape of a LineNode so that FindLine can
// hand it out as a line; it is never linked into the list. Its text room is
// EditLineRoom(console) bytes: 130, or more once the width limit has grown.
typedef LineNode EditLine;

enum : UCHAR {
  CRF_ACTIVE = 0x02,
  CRF_CURSOR = 0x04,
  CRF_CR_PENDING = 0x10,
  CRF_DELETE_ON_CLOSE = 0x20,
};

// Text selected with the mouse (pm/console_selection): from the anchor to the
// extent, each a line number and a cell boundary (the gap before that cell).
// For words and lines the anchor is the whole word or line first pressed.
// anchorLine is 0 until the first press (a Shift+click extends from it).
struct TextSelection {
  UCHAR shown;     // 1 while there is a selection (drawn in inverse)
  UCHAR unit;      // SELECT_CHARACTERS, SELECT_WORDS or SELECT_LINES
  UCHAR dragging;  // the button is down and the pointer moves the extent
  ULONG anchorLine, anchorEndLine, extentLine;
  LONG anchorCell, anchorEndCell, extentCell;
  ULONG doubleClickTime;    // of the last double click, for a triple one
  LONG pointerX, pointerY;  // the last pointer position of the drag
};

enum : UCHAR { SELECT_CHARACTERS = 0, SELECT_WORDS = 1, SELECT_LINES = 2 };

// The window work a console write leaves for the next frame (pm/view_batch):
// while `recording` is set the view keeps the screen image up to date but
// only notes what the window still has to show.
struct ViewBatch {
  UCHAR recording;         // inside a console write: drawing is noted, not done
  UCHAR pending;           // there is noted work
  UCHAR scrollBar;         // the scroll bar is to be brought up to date
  LONG scrolled;           // rows the pixels are still to move up (at most rows)
  LONG firstRow, lastRow;  // the rows (from 1) to draw from the image (none: first > last)
};

// One console. Lines count from 1 (the first stored line), rows from 1 at the
// top of the view, columns and cells from 0 at the left; window positions are
// in pixels from the client window's bottom left, y growing upwards.
struct ConsoleRecord {
  LONG* handles;      // the run-time file handles bound to the console, in the order given (ConsoleAlloc'd)
  LONG handleCount;   // valid entries in handles
  LONG backColour;    // PM colour index behind the text (CLR_WHITE)
  LONG textColour;    // PM colour index of the text (CLR_BLACK)
  LONG clientWidth;   // the client window's width in pixels, as the last WM_SIZE gave it; 0 before
  LONG clientHeight;  // its height in pixels; the rows are measured down from it
  LONG columns;       // cells of a row: (clientWidth + 1) / charWidth + 1, the last one partly shown
  LONG rows;          // rows of the view: (clientHeight + 1) / lineHeight + 1; rows 1 to rows - 1 are drawn
  LONG charWidth;     // pixels of one cell across: the font's average character width
  LONG lineHeight;    // pixels of one row: the font's maximum baseline extent + 2
  // What each of the rows shows, with the styles of its cells: a ring of
  // rows, 1-based (console/screen_image.h). None until the first resize.
  ScreenImage screenImage;
  HWND clientWindow;    // the client window (class "KESTRA"), by which ConsoleOfWindow finds the record
  LineNode* firstLine;  // the first stored line; none while the store is empty
  LineNode* lastLine;   // the last stored line; none while the store is empty
  // The number of the line in progress (1 at the start and after a clear):
  // lines 1 to lineCount - 1 are complete, line lineCount is the unfinished
  // last node, or the EditLine while echoPending is set, or nothing yet.
  ULONG lineCount;
  LONG cursorLine;     // line number the scrolling treats as current; follows the line in progress while it is shown
  LONG topLine;        // line number shown in row 1; never below 1
  UCHAR flags;         // CRF_ bits; all clear at creation
  EditLine* editLine;  // the line under construction (editRoom bytes of text room)
  LONG editLength;     // bytes of text in editLine, control sequences included
  LONG inputOffset;    // bytes into the typed input where a console read's caret stands
  LONG widthLimit;     // the wrap width in cells: the most columns the view has had; never lowered
  LONG echoPending;    // 1 while editLine holds echoed keyboard input not yet committed
  LONG descender;      // pixels from a row's bottom edge up to the text's baseline: the font's maximum descender
  LONG readingInput;   // 1 while a console read edits input in this console
  UCHAR cursorType;    // 0: thin text cursor; 1: one 4 pixels wide; 2: none
  HWND frameWindow;    // the frame window (title bar, sizing border, vertical scroll bar)
  // The line store's lookup finger: the last line FindLine found and its
  // number (0: none). Any change of the list resets it.
  LineNode* fingerLine;
  ULONG fingerNumber;
  // Bytes of text room in editLine (EditLineRoom); grows with widthLimit.
  ULONG editRoom;
  // The start of a UTF-8 sequence that a write ended inside of (heldCount
  // bytes of it), kept for the write that continues it.
  char heldBytes[3];
  UCHAR heldCount;
  TextSelection selection;  // the text selected with the mouse, in line numbers and cells
  // 1 while the last line was ended by a write filling it and nothing has
  // been written since: a combining mark that comes next belongs to it.
  UCHAR lineWrapped;
  // Where the LineNodes live, and the index FindLine starts from
  // (console/line_arena.cpp); none until the first node is made.
  struct LineArena* lineArena;
  // Goes up by one at every ClearLines, so that whatever keeps line numbers
  // across calls (a search running in slices) can tell they are gone.
  ULONG clearCount;
  // 1 while the view shows a line the user went to (a found match): new
  // lines are stored and counted, but the view does not follow them.
  UCHAR holdView;
  ViewBatch batch;  // the window work a console write has noted for the next frame
  // Where the last write left the write position on the unfinished line
  // when a carriage return put it inside the line: its byte plus 1; 0 at
  // the line's end. The next write goes on from there.
  LONG writeColumn;
  // The client's colour state after the last sequence taken, and the state
  // the line in progress started in (kept with its nodes when not default).
  TextStyle penStyle;
  TextStyle lineStartStyle;
  // 1 when the pen may differ from the state the EditLine's text ends in (a
  // sequence taken inside the line, an erase): text next stored at the
  // line's end, and the line's end, get a sequence that sets the pen first.
  UCHAR penUnwritten;
  // 1 when the EditLine's text may hold an ESC drawn as a character, stored
  // as it came: before anything but the bytes that followed it is put after
  // it, each such ESC gets the terminator that keeps it one (KeepDrawnEscapes).
  UCHAR lineDrawnEscape;
  // Bytes of complete control sequences in the EditLine's text: they take
  // room of their own, beside the bytes the line's cells may hold.
  ULONG lineSequenceBytes;
  // A control sequence a write ended inside of (heldSequenceCount bytes),
  // kept (ConsoleAlloc'd room of STRING_SEQUENCE_BOUND bytes) for the write
  // that continues it.
  char* heldSequence;
  ULONG heldSequenceCount;
  // When each line came (console/line_times.cpp); none until the first.
  struct LineTimes* lineTimes;
  // Pixels left of the text for the view's column of times (0: none shown).
  LONG textLeft;
};

// The process-wide line limit; 1000000 at start-up.
extern ULONG LinesBetweenClears;
