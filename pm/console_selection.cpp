// Selecting a console's text with the mouse: the selection as places in the
// text (line numbers and cell boundaries), words and lines, the mouse
// messages with the capture and the scrolling while dragging past the window,
// the inverse drawing over the rows, the selected bytes, and handing them to
// the desktop's selection and the clipboard.
#include "pm/console_selection.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codepage437.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "console/memory.h"
#include "pm/console_view.h"
#include "pm/main_frame.h"
#include "pm/menu_commands.h"

namespace {

// The cell boundary past the end of any line: a selection of whole lines
// reaches it.
constexpr LONG LINE_END = INT32_MAX;
constexpr ULONG SCROLL_TIMER = 0x5E1;
constexpr ULONG SCROLL_MILLIS = 50;

bool Before(TextPlace a, TextPlace b) { return a.line < b.line || (a.line == b.line && a.cell < b.cell); }

// The last line that holds text (the unfinished one included), or 1.
ULONG LastLine(ConsoleRecord* console) {
  ULONG last = LinesToShow(console);
  if (last > 1 && !FindLine(console, static_cast<LONG>(last))) --last;
  return last;
}

const char* LineText(ConsoleRecord* console, ULONG line) {
  const LineNode* node = line <= INT32_MAX ? FindLine(console, static_cast<LONG>(line)) : nullptr;
  return node ? node->text : "";
}

// Word characters: letters and digits, characters of several bytes, and the
// punctuation of paths, addresses and options; spaces form runs of their
// own, and every other mark is a class by itself.
int ClassOf(const char* character) {
  const auto byte = static_cast<unsigned char>(character[0]);
  if (byte == ' ' || byte == '\t') return 0;
  if (byte >= 0x80 || (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') ||
      std::strchr("_-./~:@%+#=?&", byte))
    return 1;
  return 2 + byte;
}

// The bytes [*first, *last) of the characters that start in cells [from, to)
// of the text, with the combining marks on them, and the cells they cover.
void CharactersIn(const char* text, size_t length, LONG from, LONG to, size_t* first, size_t* last, LONG* firstCell,
                  LONG* endCell) {
  size_t i = 0;
  LONG cell = 0;
  bool inside = false;
  *first = *last = length;
  *firstCell = *endCell = -1;
  while (i < length) {
    int width;
    const size_t next = static_cast<size_t>(NextTextUnit(text + i, length - i, &width));
    if (width > 0) {
      inside = cell >= from && cell < to;
      if (inside && *firstCell < 0) {
        *first = i;
        *firstCell = cell;
      }
      if (!inside && *firstCell >= 0) {
        *last = i;
        return;
      }
      if (inside) *endCell = cell + width;
    }
    i += next;
    cell += width;
    if (cell > to && !inside) break;
  }
  if (*firstCell < 0) *first = length;
  *last = length;
}

// The cells [*start, *end) of the word (or run of spaces, or mark) in the
// cell `cell` of the text; an empty place past the end of the text.
void WordAt(const char* text, LONG cell, LONG* start, LONG* end) {
  const size_t length = std::strlen(text);
  LONG at = 0, wordStart = -1, wordEnd = -1;
  int kind = -1;
  bool found = false;
  size_t i = 0;
  while (i < length) {
    int width;
    const size_t next = static_cast<size_t>(NextTextUnit(text + i, length - i, &width));
    if (width > 0) {
      const int k = ClassOf(text + i);
      if (!found) {
        if (k != kind) wordStart = at;
        kind = k;
        if (cell >= at && cell < at + width) found = true;
      } else if (k != kind) {
        break;
      }
      wordEnd = at + width;
    }
    i += next;
    at += width;
  }
  if (!found) wordStart = wordEnd = at;
  *start = wordStart;
  *end = wordEnd;
}

// The selection's ends in order: the anchor (a place, or the whole word or
// line first pressed) and the extent.
void Range(const TextSelection& s, TextPlace* from, TextPlace* to) {
  const TextPlace anchorStart{s.anchorLine, s.anchorCell}, anchorEnd{s.anchorEndLine, s.anchorEndCell};
  const TextPlace extent{s.extentLine, s.extentCell};
  if (Before(extent, anchorStart)) {
    *from = extent;
    *to = anchorEnd;
  } else {
    *from = anchorStart;
    *to = Before(anchorEnd, extent) ? extent : anchorEnd;
  }
}

// A place clamped to the lines there are.
TextPlace Clamped(ConsoleRecord* console, TextPlace place) {
  const ULONG last = LastLine(console);
  if (place.line < 1) place.line = 1;
  if (place.line > last) place.line = last;
  if (place.cell < 0) place.cell = 0;
  return place;
}

// Moves the extent to the place, rounded out to the unit of the selection.
void MoveExtent(ConsoleRecord* console, TextPlace place) {
  TextSelection& s = console->selection;
  place = Clamped(console, place);
  const bool backwards = Before(place, TextPlace{s.anchorLine, s.anchorCell});
  if (s.unit == SELECT_WORDS) {
    LONG start, end;
    WordAt(LineText(console, place.line), place.cell, &start, &end);
    place.cell = backwards ? start : end;
  } else if (s.unit == SELECT_LINES) {
    place.cell = backwards ? 0 : LINE_END;
  }
  s.extentLine = place.line;
  s.extentCell = place.cell;
}

// Asks for a repaint of the rows that show lines first to last.
void RedrawLines(ConsoleRecord* console, ULONG first, ULONG last) {
  const int64_t top = console->topLine;
  int64_t firstRow = static_cast<int64_t>(first) - top + 1;
  int64_t lastRow = static_cast<int64_t>(last) - top + 1;
  if (firstRow < 1) firstRow = 1;
  if (lastRow > console->rows - 1) lastRow = console->rows - 1;
  if (firstRow > lastRow) return;
  const LONG h = console->clientHeight, lh = console->lineHeight;
  RECTL band = {console->textLeft, h - static_cast<LONG>(lastRow) * lh,
                console->textLeft + console->columns * console->charWidth, h - static_cast<LONG>(firstRow - 1) * lh};
  WinInvalidateRect(console->clientWindow, &band, FALSE);
}

void RedrawSelection(ConsoleRecord* console) {
  TextPlace from, to;
  Range(console->selection, &from, &to);
  RedrawLines(console, from.line, to.line);
}

// The selection changed from `before` (if it was shown): the rows of both.
void RedrawChange(ConsoleRecord* console, const TextSelection& before) {
  TextPlace from, to;
  if (before.shown) {
    Range(before, &from, &to);
    RedrawLines(console, from.line, to.line);
  }
  if (console->selection.shown) RedrawSelection(console);
}

// The place under a point of the client window (PM coordinates): the gap
// nearest to it for characters, the cell it is in for words and lines.
TextPlace PlaceAt(const ConsoleRecord* console, LONG x, LONG y, bool gap) {
  x -= console->textLeft;  // the column of times holds no text
  const LONG lh = console->lineHeight > 0 ? console->lineHeight : 1;
  const LONG cw = console->charWidth > 0 ? console->charWidth : 1;
  const LONG down = console->clientHeight - 1 - y;
  const LONG row = down >= 0 ? down / lh : -1 - (-down - 1) / lh;  // from 0, floored
  const int64_t line = static_cast<int64_t>(console->topLine) + row;
  LONG cell = gap ? (x + cw / 2) / cw : x / cw;
  if (x < 0) cell = 0;
  return TextPlace{line < 1 ? 0u : static_cast<ULONG>(line > UINT32_MAX ? UINT32_MAX : line), cell};
}

// The desktop's selection gets the text (a middle click elsewhere pastes it).
void OfferSelection(ConsoleRecord* console) {
  const size_t count = SelectedText(console, nullptr);
  if (count == 0) return;
  char* text = static_cast<char*>(ConsoleTryResize(nullptr, count));
  if (!text) return;  // too large for the memory left: the desktop keeps what it had
  SelectedText(console, text);
  WinSetPrimarySelection(hab, text, static_cast<ULONG>(count));
  ConsoleFree(text);
}

// While the pointer is above or below the rows during a drag, the view
// scrolls a line at a time and the extent follows to the row at the edge.
void ScrollTowardsPointer(ConsoleRecord* console) {
  TextSelection& s = console->selection;
  const LONG y = s.pointerY;
  const LONG lh = console->lineHeight;
  if (y >= console->clientHeight) {
    LineUp(console);
    SelectionDrag(console, PlaceAt(console, s.pointerX, console->clientHeight - 1, s.unit == SELECT_CHARACTERS));
  } else if (y < console->clientHeight - (console->rows - 1) * lh) {
    LineDown(console);
    SelectionDrag(console, PlaceAt(console, s.pointerX, console->clientHeight - (console->rows - 1) * lh,
                                   s.unit == SELECT_CHARACTERS));
  }
}

}  // namespace

void SelectionPress(ConsoleRecord* console, TextPlace place, int clicks, bool extend) {
  TextSelection& s = console->selection;
  const TextSelection before = s;
  if (extend && s.anchorLine != 0) {
    // From the anchor of the selection, or of the click before.
    s.dragging = 1;
    MoveExtent(console, place);
    s.shown = s.unit != SELECT_CHARACTERS || s.extentLine != s.anchorLine || s.extentCell != s.anchorCell;
    RedrawChange(console, before);
    return;
  }
  place = Clamped(console, place);
  s.unit = clicks >= 3 ? SELECT_LINES : clicks == 2 ? SELECT_WORDS : SELECT_CHARACTERS;
  s.anchorLine = s.anchorEndLine = place.line;
  s.anchorCell = s.anchorEndCell = place.cell;
  if (s.unit == SELECT_WORDS) {
    WordAt(LineText(console, place.line), place.cell, &s.anchorCell, &s.anchorEndCell);
  } else if (s.unit == SELECT_LINES) {
    s.anchorCell = 0;
    s.anchorEndCell = LINE_END;
  }
  s.extentLine = s.anchorLine;
  s.extentCell = s.anchorCell;
  // A press alone selects nothing; a word or a line is selected at once.
  s.shown = s.unit != SELECT_CHARACTERS && (s.unit == SELECT_LINES || s.anchorCell < s.anchorEndCell);
  s.dragging = 1;
  RedrawChange(console, before);
}

void SelectionDrag(ConsoleRecord* console, TextPlace place) {
  TextSelection& s = console->selection;
  if (!s.dragging) return;
  const TextSelection before = s;
  MoveExtent(console, place);
  if (s.unit == SELECT_CHARACTERS)
    s.shown = s.extentLine != s.anchorLine || s.extentCell != s.anchorCell;
  else
    s.shown = 1;
  RedrawChange(console, before);
}

bool SelectionRelease(ConsoleRecord* console) {
  TextSelection& s = console->selection;
  s.dragging = 0;
  if (!s.shown) return false;
  OfferSelection(console);
  return true;
}

void EndSelection(ConsoleRecord* console) {
  TextSelection& s = console->selection;
  if (!s.shown) return;
  RedrawSelection(console);
  s.shown = 0;
}

void SelectSpan(ConsoleRecord* console, TextPlace from, TextPlace to) {
  TextSelection& s = console->selection;
  const TextSelection before = s;
  s.unit = SELECT_CHARACTERS;
  s.anchorLine = s.anchorEndLine = from.line;
  s.anchorCell = s.anchorEndCell = from.cell;
  s.extentLine = to.line;
  s.extentCell = to.cell;
  s.dragging = 0;
  s.shown = Before(from, to) ? 1 : 0;
  RedrawChange(console, before);
  if (s.shown) OfferSelection(console);
}

size_t SelectedText(ConsoleRecord* console, char* out) {
  const TextSelection& s = console->selection;
  if (!s.shown) return 0;
  TextPlace from, to;
  Range(s, &from, &to);
  size_t count = 0;
  for (ULONG line = from.line; line <= to.line && line != 0; ++line) {
    const char* text = LineText(console, line);
    const LONG c0 = line == from.line ? from.cell : 0;
    const LONG c1 = line == to.line ? to.cell : LINE_END;
    size_t first, last;
    LONG firstCell, endCell;
    CharactersIn(text, std::strlen(text), c0, c1, &first, &last, &firstCell, &endCell);
    // The text as shown: without its control sequences.
    if (out)
      count += StripControlSequences(text + first, last - first, out + count);
    else
      count += last - first - SequenceBytes(text + first, last - first);
    if (line == to.line || line == UINT32_MAX) break;
    // A line the store wrapped goes on without a break, as it was written.
    const LineNode* next = FindLine(console, static_cast<LONG>(line + 1));
    if (next && next->continues) continue;
    if (out) out[count] = '\n';
    ++count;
  }
  return count;
}

bool CopySelection(ConsoleRecord* console) {
  const size_t count = SelectedText(console, nullptr);
  if (!console->selection.shown) return false;
  PVOID block = nullptr;
  if (count + 1 > UINT32_MAX ||
      DosAllocSharedMem(&block, nullptr, static_cast<ULONG>(count + 1), PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE)) {
    ShowNotice(NULLHANDLE, "Copy to Clipboard Error", "Out of Memory");
    return true;
  }
  char* text = static_cast<char*>(block);
  SelectedText(console, text);
  text[count] = '\0';
  if (!WinOpenClipbrd(hab)) {
    DosFreeMem(block);  // never handed over: still ours to release
    return true;
  }
  WinEmptyClipbrd(hab);
  WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(block), CF_TEXT, CFI_POINTER);
  WinCloseClipbrd(hab);
  return true;
}

void DrawRowSelection(ConsoleRecord* console, HPS hps, LONG row) {
  const TextSelection& s = console->selection;
  if (!s.shown || !console->screenImage.block || row < 1 || row >= console->rows) return;
  const int64_t line = static_cast<int64_t>(console->topLine) + row - 1;
  TextPlace from, to;
  Range(s, &from, &to);
  if (line < from.line || line > to.line) return;
  const LONG c0 = line == from.line ? from.cell : 0;
  const LONG c1 = line == to.line ? to.cell : LINE_END;
  const char* text = ImageRowText(&console->screenImage, row);
  size_t first, last;
  LONG firstCell, endCell;
  CharactersIn(text, static_cast<size_t>(console->screenImage.stride), c0,
               c1 < console->columns ? c1 : console->columns, &first, &last, &firstCell, &endCell);
  if (firstCell < 0) return;
  // A selection that goes on past this line covers the rest of its row.
  if (c1 == LINE_END || line < to.line) endCell = console->columns;
  const LONG cw = console->charWidth, lh = console->lineHeight;
  const LONG bottom = RowBottom(console, row);
  const LONG left = console->textLeft + firstCell * cw;
  RECTL band = {left, bottom, console->textLeft + endCell * cw, bottom + lh};
  WinFillRect(hps, &band, console->textColour);
  GpiSetColor(hps, console->backColour);
  POINTL at = {left, bottom + console->descender};
  GpiCharStringAt(hps, &at, static_cast<LONG>(last - first), text + first);
}

bool SelectionMouseMessage(ConsoleRecord* console, ULONG message, MPARAM mp1, MPARAM mp2) {
  TextSelection& s = console->selection;
  const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  const bool shift = (SHORT2FROMMP(mp2) & KC_SHIFT) != 0;
  switch (message) {
    case WM_BUTTON1DOWN: {
      // A press soon after a double click, where it was, is the third click.
      const ULONG now = WinQueryMsgTime(hab);
      const bool third = s.doubleClickTime != 0 &&
                         now - s.doubleClickTime <= static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) &&
                         std::abs(x - s.pointerX) <= 4 && std::abs(y - s.pointerY) <= 4;
      s.doubleClickTime = 0;
      const int clicks = third ? 3 : 1;
      SelectionPress(console, PlaceAt(console, x, y, clicks == 1), clicks, shift);
      break;
    }
    case WM_BUTTON1DBLCLK:
      s.doubleClickTime = WinQueryMsgTime(hab);
      if (s.doubleClickTime == 0) s.doubleClickTime = 1;
      SelectionPress(console, PlaceAt(console, x, y, false), 2, false);
      break;
    case WM_MOUSEMOVE:
      if (!s.dragging) return false;
      s.pointerX = x;
      s.pointerY = y;
      SelectionDrag(console, PlaceAt(console, x, y, s.unit == SELECT_CHARACTERS));
      if (y >= console->clientHeight || y < console->clientHeight - (console->rows - 1) * console->lineHeight)
        WinStartTimer(hab, console->clientWindow, SCROLL_TIMER, SCROLL_MILLIS);
      else
        WinStopTimer(hab, console->clientWindow, SCROLL_TIMER);
      return true;
    case WM_BUTTON1UP:
      if (!s.dragging) return false;
      WinStopTimer(hab, console->clientWindow, SCROLL_TIMER);
      WinSetCapture(HWND_DESKTOP, NULLHANDLE);
      SelectionRelease(console);
      return true;
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) != SCROLL_TIMER) return false;
      if (s.dragging)
        ScrollTowardsPointer(console);
      else
        WinStopTimer(hab, console->clientWindow, SCROLL_TIMER);
      return true;
    default: return false;
  }
  // A press: the window keeps the mouse until the button comes up.
  s.pointerX = x;
  s.pointerY = y;
  WinSetCapture(HWND_DESKTOP, console->clientWindow);
  return true;
}
