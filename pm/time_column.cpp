// The column of times: what it shows, its cell in each row, the windows
// growing by it, and going to the lines that came after a gap.
#include "pm/time_column.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/line_store.h"
#include "console/line_times.h"
#include "console/registry.h"
#include "pm/console_view.h"
#include "pm/find_dialog.h"
#include "pm/main_frame.h"

namespace {

constexpr LONG TIME_COLOUR = CLR_DARKGRAY;
constexpr LONG TIME_CELLS = TIME_COLUMN_CELLS - 1;

int shown = TIMES_NONE;

void CheckMenuItems() {
  HWND bar = WinWindowFromID(hwndMainFrame, FID_MENU);
  if (!bar) return;
  const USHORT items[][2] = {
      {IDM_TIMES_CLOCK, TIMES_CLOCK}, {IDM_TIMES_SINCE, TIMES_SINCE}, {IDM_TIMES_NONE, TIMES_NONE}};
  for (const auto& item : items)
    WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(item[0], TRUE),
               MPFROM2SHORT(MIA_CHECKED, item[1] == shown ? MIA_CHECKED : 0));
}

// The window grows (or shrinks) by the change in the column, so that the
// text keeps its cells; kept inside the main client where it can be. A
// maximised or minimised window keeps its size: its text gives way.
void FitWindowToColumn(ConsoleRecord* console) {
  const LONG change = TimeColumnPixels(console) - console->textLeft;
  if (change != 0 && console->frameWindow) {
    SWP swp;
    WinQueryWindowPos(console->frameWindow, &swp);
    if (!(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
      LONG x = swp.x, cx = swp.cx + change;
      SWP room;
      WinQueryWindowPos(hwndMainClient, &room);
      if (change > 0 && x + cx > room.cx) {
        x = std::max<LONG>(room.cx - cx, std::min<LONG>(x, 0));
        if (x + cx > room.cx) cx = room.cx - x;
      }
      WinSetWindowPos(console->frameWindow, NULLHANDLE, x, swp.y, cx, swp.cy, SWP_MOVE | SWP_SIZE);
    }
  }
  // No size came (the window kept its size): the view takes the column now.
  if (console->textLeft != TimeColumnPixels(console) && console->lineHeight > 0)
    ResizeView(console, console->clientWidth, console->clientHeight);
  RepaintRows(console);
  UpdateScrollBar(console);
  WinInvalidateRect(console->clientWindow, nullptr, FALSE);
}

// Says in the Find dialog's status, if it is open, when line n came.
void TellArrival(ConsoleRecord* console, ULONG n) {
  LineClockReading time;
  if (!LineArrival(console, n, &time)) return;
  char clock[LINE_TIME_TEXT], since[LINE_TIME_TEXT];
  FormatClockTime(time.wallMs, clock);
  FormatSincePrevious(SincePreviousLine(console, n), since);
  ShowFindNote("Line " + std::to_string(n) + " came at " + clock + ", " + since + " s after the line before");
}

}  // namespace

int TimesShown() { return shown; }

void ShowTimes(int mode) {
  if (mode != TIMES_CLOCK && mode != TIMES_SINCE) mode = TIMES_NONE;
  const int before = shown;
  shown = mode;
  CheckMenuItems();
  if (mode == before || !ConsoleTable) return;
  for (LONG i = 0; i < ConsoleTable->count; ++i) FitWindowToColumn(ConsoleTable->records[i]);
}

int TimesFromEnvironment() {
  const char* setting = std::getenv("VELLIX_TIMES");
  if (!setting) return TIMES_NONE;
  if (std::strcmp(setting, "clock") == 0) return TIMES_CLOCK;
  if (std::strcmp(setting, "since") == 0) return TIMES_SINCE;
  return TIMES_NONE;
}

LONG TimeColumnPixels(const ConsoleRecord* console) {
  return shown == TIMES_NONE ? 0 : TIME_COLUMN_CELLS * console->charWidth;
}

void DrawTimeCell(ConsoleRecord* console, HPS hps, LONG row) {
  if (console->textLeft <= 0 || row < 1 || row > console->rows) return;
  const LONG lh = console->lineHeight;
  const LONG bottom = console->clientHeight - row * lh;
  RECTL band = {0, bottom, console->textLeft, bottom + lh};
  WinFillRect(hps, &band, console->backColour);

  // A row that goes on with a wrapped line shows no time; nor does the line
  // in progress before its first character has come.
  const int64_t n = static_cast<int64_t>(console->topLine) + row - 1;
  if (n < 1 || n > INT32_MAX) return;
  // (Asked of the times, not of the line: a line just ended is drawn before
  // the store counts it.)
  LineClockReading time;
  if (!LineArrival(console, static_cast<ULONG>(n), &time) || LineContinuesWrapped(console, static_cast<ULONG>(n)))
    return;
  char text[LINE_TIME_TEXT];
  const int length = shown == TIMES_CLOCK
                         ? FormatClockTime(time.wallMs, text)
                         : FormatSincePrevious(SincePreviousLine(console, static_cast<ULONG>(n)), text);
  // Right-aligned, so that the seconds of every row stand in one column.
  const LONG cells = std::min<LONG>(length, TIME_CELLS);
  POINTL at = {(TIME_CELLS - cells) * console->charWidth, bottom + console->descender};
  GpiSetColor(hps, TIME_COLOUR);
  GpiCharStringAt(hps, &at, cells, text);
  GpiSetColor(hps, CLR_DEFAULT);
}

bool GoToTimeGap(ConsoleRecord* console, int direction) {
  if (shown == TIMES_NONE) return false;
  const ULONG from = console->cursorLine > 0 ? static_cast<ULONG>(console->cursorLine) : 0;
  const ULONG n = NextLineAfterGap(console, from, direction, TIME_GAP_MS);
  if (n == 0) {
    ShowFindNote(direction > 0 ? "No gap of more than a second further down"
                               : "No gap of more than a second further up");
    return true;
  }
  console->holdView = 1;  // the view stays on the line while output goes on
  ShowLine(console, static_cast<LONG>(n), TRUE);
  TellArrival(console, n);
  return true;
}
