// The console window view: the console font, the geometry of rows and
// columns, drawing a row and keeping the screen image that mirrors the rows,
// scrolling by a line or a page, jumping to a line, the vertical scroll bar
// with its positions scaled to 16 bits, the text cursor, and the window
// procedure of the layer's one window class.
#include "pm/console_view.h"

#include <algorithm>
#include <cstring>

#include "codepage437.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "console/memory.h"
#include "console/registry.h"
#include "console/text_length.h"
#include "pm/console_cells.h"
#include "pm/console_selection.h"
#include "pm/find_dialog.h"
#include "pm/main_frame.h"
#include "pm/time_column.h"
#include "pm/view_batch.h"

FATTRS ConsoleFont = {};

namespace {

// The scroll bar speaks 16 bits; longer consoles are shown in proportion.
constexpr ULONG SCROLL_SCALE = 32768;

HWND ScrollBarOf(const ConsoleRecord* console) {
  return WinWindowFromID(WinQueryWindow(console->clientWindow, QW_PARENT), FID_VERTSCROLL);
}

// The bytes of a text that fit a row of `columns` cells with room for the
// spaces after them within `room` bytes: whole characters only, a wide one
// that would reach past the last column left out. Puts the cells they take
// into *cells.
size_t FittingBytes(const char* text, size_t length, LONG columns, size_t room, LONG* cells) {
  size_t i = 0;
  LONG used = 0;
  while (i < length) {
    // One-byte characters: a cell each, and room for them whenever there is
    // room for the row's spaces.
    if (static_cast<size_t>(columns) <= room) {
      while (i < length && used < columns && static_cast<unsigned char>(text[i]) < 0x80 && i - used <= room - columns) {
        ++i;
        ++used;
      }
      if (i >= length) break;
    }
    int width;
    const size_t next = static_cast<size_t>(NextCharacter(text + i, length - i, &width));
    if (used + width > columns) break;
    if (i + next + static_cast<size_t>(columns - used - width) > room) break;
    i += next;
    used += width;
  }
  *cells = used;
  return i;
}

// Draws line n in the row, blank when there is no such line.
void DrawLineOrBlank(ConsoleRecord* console, LONG row, LONG n) {
  if (const LineNode* line = FindLine(console, n))
    DrawLine(console, row, line);
  else
    DrawRow(console, row, " ");
}

}  // namespace

LONG PickConsoleFont(const FONTMETRICS* fonts, LONG count) {
  for (LONG i = 0; i < count; ++i)
    if (fonts[i].fsType == FM_TYPE_FIXED && fonts[i].lEmHeight <= 10) return i;
  return 0;
}

void ChooseFont(ConsoleRecord* console) {
  HPS hps = WinGetPS(console->clientWindow);
  LONG wanted = 0;
  LONG count = GpiQueryFonts(hps, QF_PUBLIC, nullptr, &wanted, sizeof(FONTMETRICS), nullptr);
  // With no font at all this asks for zero bytes, which is the out-of-memory stop.
  auto* fonts = static_cast<FONTMETRICS*>(ConsoleAlloc(sizeof(FONTMETRICS) * static_cast<size_t>(count)));
  GpiQueryFonts(hps, QF_PUBLIC, nullptr, &count, sizeof(FONTMETRICS), fonts);

  const FONTMETRICS& chosen = fonts[PickConsoleFont(fonts, count)];
  ConsoleFont = FATTRS{};
  ConsoleFont.usRecordLength = sizeof(FATTRS);
  ConsoleFont.fsSelection = 0;
  ConsoleFont.lMatch = chosen.lMatch;
  std::memcpy(ConsoleFont.szFacename, chosen.szFacename, FACESIZE);
  ConsoleFont.szFacename[FACESIZE - 1] = '\0';

  console->charWidth = chosen.lAveCharWidth;
  console->lineHeight = chosen.lMaxBaselineExt + 2;
  console->descender = chosen.lMaxDescender;

  ConsoleFree(fonts);
  WinReleasePS(hps);
}

void SelectFont(HPS hps) {
  GpiCreateLogFont(hps, nullptr, 1, &ConsoleFont);
  GpiSetCharSet(hps, 1);
}

void ResizeView(ConsoleRecord* console, LONG width, LONG height) {
  // A size that reaches the client before its font is chosen is followed by
  // the placement of the frame, which brings the size again.
  if (console->lineHeight <= 0 || console->charWidth <= 0) return;
  // The noted work is in terms of the old rows and image.
  CarryOutViewBatch(console);
  const LONG rows = (height + 1) / console->lineHeight + 1;
  // The column of times, when shown, stands left of the text.
  const LONG textLeft = TimeColumnPixels(console);
  const LONG textWidth = width > textLeft ? width - textLeft : 0;
  const LONG columns = (textWidth + 1) / console->charWidth + 1;
  FitCursorLine(console, rows);
  console->textLeft = textLeft;
  console->clientWidth = width;
  console->clientHeight = height;
  console->columns = columns;
  console->rows = rows;

  AllocateScreenImage(&console->screenImage, columns, rows);

  if (columns > console->widthLimit) console->widthLimit = columns;
}

namespace {

// Draws `shown` bytes of the row's image (its cells' characters and spaces).
void PaintRow(ConsoleRecord* console, LONG row, size_t shown) {
  const LONG columns = console->columns;
  const char* rowText = ImageRowText(&console->screenImage, row);
  HPS hps = WinGetPS(console->clientWindow);
  SelectFont(hps);
  const LONG bottom = RowBottom(console, row);
  DrawTimeCell(console, hps, row);
  const LONG left = console->textLeft;
  RECTL band = {left, bottom, left + columns * console->charWidth, bottom + console->lineHeight};
  WinFillRect(hps, &band, console->backColour);
  GpiSetColor(hps, console->textColour);
  if (ImageRowStyles(&console->screenImage, row)->styled) {
    DrawStyledCells(console, hps, row, 0, shown, 0);
  } else {
    POINTL at = {left, bottom + console->descender};
    GpiCharStringAt(hps, &at, static_cast<LONG>(shown), rowText);
  }
  DrawRowMatches(console, hps, row);
  DrawRowSelection(console, hps, row);
  WinReleasePS(hps);
}

}  // namespace

namespace {

// Spaces in bytes `from` to `to` of a row whose bytes from `known` on were
// spaces already (the row's text, written before, ends at `from`): the
// bytes there are not written again.
inline void FillRowSpaces(char* rowText, size_t from, size_t to, LONG known) {
  const size_t end = std::min(to, std::max(from, static_cast<size_t>(known)));
  if (end > from) std::memset(rowText + from, ' ', end - from);
}

// Draws a text on the row: built into the image (its characters, and the
// colours of its cells when it has any), then drawn in one string when it
// has no colours, in runs of its styles when it has. `start` is the state
// it starts in; none for a text without sequences in the default state.
[[gnu::always_inline]] inline void DrawTextRow(ConsoleRecord* console, LONG row, const char* text,
                                               const TextStyle* start) {
  if (row < 1 || row >= console->rows) return;
  const bool noted = ViewBatchRecording(console);
  if (!noted) CarryOutViewBatch(console);
  const LONG columns = console->columns;
  const size_t stride = static_cast<size_t>(console->screenImage.stride);

  // The row is built in its place in the image: the characters that fit its
  // cells, then a space for every cell left.
  const LONG spacesBefore = ImageRowSpacesFrom(&console->screenImage, row);
  char* rowText = ImageRow(&console->screenImage, row);
  const size_t length = TextLength(text);
  if (start) {
    const size_t shown = BuildImageRow(console, row, text, *start);
    if (noted)
      NoteDrawnRow(console, row);
    else
      PaintRow(console, row, shown);
    return;
  }
  // (Most rows have no colours to clear: the mark is read here.)
  if (ImageRowStyles(&console->screenImage, row)->styled) ClearImageRowStyles(&console->screenImage, row);
  if (length <= static_cast<size_t>(columns)) {
    // No character takes more cells than it has bytes, so the whole text
    // fits, and as many spaces as there are columns cover the cells left
    // without counting them (and end the walks over the row, as below).
    std::memcpy(rowText, text, length);
    const size_t spaces = std::min(stride, length + static_cast<size_t>(columns) + 1);
    FillRowSpaces(rowText, length, spaces, spacesBefore);
    SetImageRowSpaces(&console->screenImage, row, spacesBefore, length, spaces);
    if (noted)
      NoteDrawnRow(console, row);
    else
      DrawImageRow(console, row);
    return;
  }
  LONG cells;
  const size_t kept = FittingBytes(text, length, columns, stride, &cells);
  std::memcpy(rowText, text, kept);
  const size_t shown = kept + static_cast<size_t>(columns - cells);
  // A space after the row's cells ends the walks over it; what lies beyond
  // is never read.
  const size_t spaces = shown < stride ? shown + 1 : stride;
  FillRowSpaces(rowText, kept, spaces, spacesBefore);
  SetImageRowSpaces(&console->screenImage, row, spacesBefore, kept, spaces);

  if (noted)
    NoteDrawnRow(console, row);
  else
    PaintRow(console, row, shown);
}

}  // namespace

void DrawRow(ConsoleRecord* console, LONG row, const char* text) {
  const TextStyle plain{};
  DrawTextRow(console, row, text, std::strchr(text, ESCAPE) ? &plain : nullptr);
}

void DrawLine(ConsoleRecord* console, LONG row, const LineNode* line) {
  // The store marks the lines whose text its sequences or start state colour.
  if (!(line->styled | line->escapes)) return DrawTextRow(console, row, line->text, nullptr);
  const TextStyle start = LineStartStyle(line);
  DrawTextRow(console, row, line->text, &start);
}

void DrawImageRow(ConsoleRecord* console, LONG row) {
  if (!console->screenImage.block || row < 1 || row > console->rows) return;
  const size_t stride = static_cast<size_t>(console->screenImage.stride);
  LONG cells;
  const size_t shown = FittingBytes(ImageRowText(&console->screenImage, row), stride, console->columns, stride, &cells);
  PaintRow(console, row, shown + static_cast<size_t>(console->columns - cells));
}

void RepaintRows(ConsoleRecord* console) {
  LONG n = console->topLine;
  LineNode* line = FindLine(console, n);
  for (LONG row = 1; row < console->rows; ++row) {
    if (line) {
      DrawLine(console, row, line);
      ++n;
      line = FindLine(console, n);
    } else {
      DrawRow(console, row, " ");
    }
  }
}

void BlankWindow(ConsoleRecord* console) {
  CarryOutViewBatch(console);
  BlankScreenImage(&console->screenImage);
  RECTL rect;
  WinQueryWindowRect(console->clientWindow, &rect);
  HPS hps = WinGetPS(console->clientWindow);
  WinFillRect(hps, &rect, CLR_WHITE);
  WinReleasePS(hps);
}

void ScrollWindowPixels(ConsoleRecord* console, LONG n, bool invalidate) {
  RECTL clip;
  WinQueryWindowRect(console->clientWindow, &clip);
  WinScrollWindow(console->clientWindow, 0, n * console->lineHeight, nullptr, &clip, NULLHANDLE, nullptr,
                  invalidate ? SW_INVALIDATERGN : 0);
}

void ScrollRows(ConsoleRecord* console, LONG n) {
  // The output's one-row scrolls in a console write are noted; any other
  // scroll carries out what is noted first.
  const bool noted = ViewBatchRecording(console) && n == 1;
  if (noted) {
    NoteScrolledRow(console);
  } else {
    CarryOutViewBatch(console);
    ScrollWindowPixels(console, n, true);
  }

  // The image follows the pixels; rows that receive nothing keep their
  // bytes until the paint of the uncovered band or the next DrawRow
  // replaces them.
  ScrollScreenImage(&console->screenImage, n);
}

void UpdateScrollBar(ConsoleRecord* console) {
  if (ViewBatchRecording(console)) {
    NoteScrollBar(console);
    return;
  }
  CarryOutViewBatch(console);
  ShowScrollBar(console);
}

void ShowScrollBar(ConsoleRecord* console) {
  const ULONG n = LinesToShow(console);
  ULONG position = static_cast<ULONG>(console->topLine);
  ULONG end = n;
  if (n > SCROLL_SCALE) {
    end = SCROLL_SCALE;
    position = static_cast<ULONG>(static_cast<uint64_t>(position) * SCROLL_SCALE / n);
  }
  // The range stops a screenful short of the end, so that the slider sits at
  // the bottom while the view follows the output.
  if (end > static_cast<ULONG>(console->rows)) end -= static_cast<ULONG>(console->rows);
  WinSendMsg(ScrollBarOf(console), SBM_SETSCROLLBAR, MPFROMSHORT(position), MPFROM2SHORT(1, end));
}

LONG ScrollBarToLine(ConsoleRecord* console, USHORT position) {
  const ULONG n = LinesToShow(console);
  if (n > SCROLL_SCALE) return static_cast<LONG>(static_cast<uint64_t>(position) * n / SCROLL_SCALE);
  return position;
}

void LineUp(ConsoleRecord* console) {
  if (console->topLine == 1) return;
  --console->cursorLine;
  --console->topLine;
  ScrollRows(console, -1);
  DrawLineOrBlank(console, 1, console->topLine);
  UpdateScrollBar(console);
}

void LineDown(ConsoleRecord* console) {
  const LONG n = static_cast<LONG>(LinesToShow(console));
  if (console->cursorLine == n) return;
  const LONG bottom = console->topLine + console->rows - 1;
  if (bottom >= n) return;
  ScrollRows(console, 1);
  // The top line moves first, so that the row drawn knows its line.
  ++console->cursorLine;
  ++console->topLine;
  if (LineNode* line = FindLine(console, bottom)) DrawLine(console, console->rows - 1, line);
  UpdateScrollBar(console);
}

void PageUp(ConsoleRecord* console) {
  console->cursorLine -= console->rows - 1;
  console->topLine -= console->rows - 1;
  if (console->cursorLine < 1) console->cursorLine = 1;
  if (console->topLine < 1) console->topLine = 1;
  UpdateScrollBar(console);
  RepaintRows(console);
}

void PageDown(ConsoleRecord* console) {
  const LONG n = static_cast<LONG>(LinesToShow(console));
  console->cursorLine += console->rows - 1;
  console->topLine += console->rows - 1;
  if (console->cursorLine > n) {
    console->cursorLine = n;
    console->topLine = n - console->rows / 2;
    if (console->topLine < 1) console->topLine = 1;
  }
  UpdateScrollBar(console);
  RepaintRows(console);
}

void ShowLine(ConsoleRecord* console, LONG line, int centre) {
  const LONG n = static_cast<LONG>(LinesToShow(console));
  const LONG rows = console->rows;
  const LONG lastShown = console->topLine + rows - 2;  // the line in row rows - 1

  if (console->topLine <= line && line <= lastShown && !centre) return;
  if (centre || lastShown < n) {
    console->topLine = line - (rows - 2) / 2;
  } else if (line < n) {
    console->topLine = line - rows + 2;
  }
  if (console->topLine < 1) console->topLine = 1;
  console->cursorLine = line;
  UpdateScrollBar(console);
  RepaintRows(console);
}

void PaintFromImage(ConsoleRecord* console, const TopDownRect* rect, HPS hps) {
  const LONG lh = console->lineHeight;
  const LONG cw = console->charWidth;
  if (!console->screenImage.block || lh <= 0 || cw <= 0) return;

  // Every row (from 1) and column (from 0) the rectangle reaches, also when
  // it lies within the first of them.
  LONG firstRow = (rect->y1 > 0 ? rect->y1 / lh : 0) + 1;
  LONG lastRow = (rect->y2 + lh - 1) / lh;
  if (lastRow > console->rows) lastRow = console->rows;
  if (rect->left < console->textLeft)
    for (LONG r = firstRow; r <= lastRow; ++r) DrawTimeCell(console, hps, r);
  // The text's columns start right of the column of times.
  const LONG left = rect->left - console->textLeft, right = rect->right - console->textLeft;
  LONG firstColumn = left > 0 ? left / cw : 0;
  LONG lastColumn = (right + cw - 1) / cw - 1;
  if (lastColumn > console->columns - 1) lastColumn = console->columns - 1;
  if (firstRow > lastRow || firstColumn > lastColumn) return;

  const size_t stride = static_cast<size_t>(console->screenImage.stride);
  for (LONG r = firstRow; r <= lastRow; ++r) {
    const char* row = ImageRowText(&console->screenImage, r);
    // Whole characters: from the one that covers the first column (a wide
    // character may start a cell before it) to the last one that starts
    // within the range, with the combining marks drawn on it.
    size_t i = 0, start = 0, end = stride;
    LONG cell = 0, startCell = -1;
    while (i < stride) {
      int width;
      const size_t length = static_cast<size_t>(NextCharacter(row + i, stride - i, &width));
      if (width > 0 && cell > lastColumn) {
        end = i;
        break;
      }
      if (startCell < 0 && (width > 0 ? cell + width > firstColumn : cell == 0 && firstColumn == 0)) {
        start = i;
        startCell = cell;
      }
      i += length;
      cell += width;
    }
    if (startCell < 0) continue;
    if (ImageRowStyles(&console->screenImage, r)->styled) {
      DrawStyledCells(console, hps, r, start, end, startCell);
      continue;
    }
    POINTL at = {console->textLeft + startCell * cw, RowBottom(console, r) + console->descender};
    GpiCharStringAt(hps, &at, static_cast<LONG>(end - start), row + start);
  }
  for (LONG r = firstRow; r <= lastRow; ++r) {
    DrawRowMatches(console, hps, r);
    DrawRowSelection(console, hps, r);
  }
}

void SetCursorShape(ConsoleRecord* console, int type) {
  if (console->flags & CRF_CURSOR) {
    WinDestroyCursor(console->clientWindow);
    console->flags &= static_cast<UCHAR>(~CRF_CURSOR);
  }
  if (type == 3) return;  // hidden: the shape is kept for when the marks return
  console->cursorType = static_cast<UCHAR>(type);
  if (type == 0 || type == 1) {
    WinCreateCursor(console->clientWindow, 0, 0, type == 0 ? 0 : 4, console->lineHeight - 2, CURSOR_FLASH, nullptr);
    console->flags |= CRF_CURSOR;
  }
}

void PlaceCursor(ConsoleRecord* console) {
  // The cell after the last character before the caret: the line so far and
  // the typed input up to the caret's place in it.
  size_t bytes = static_cast<size_t>(console->editLength + console->inputOffset);
  if (bytes + 1 > EditLineRoom(console)) bytes = EditLineRoom(console) - 1;
  const LONG x =
      console->textLeft + console->charWidth * static_cast<LONG>(TextUnitCells(console->editLine->text, bytes)) + 1;
  const LONG y =
      console->clientHeight - console->lineHeight * (static_cast<LONG>(console->lineCount) - console->topLine + 1);
  WinCreateCursor(console->clientWindow, x, y, 0, 0, CURSOR_SETPOS, nullptr);
  WinShowCursor(console->clientWindow, TRUE);
}

MRESULT EXPENTRY ConsoleWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  if (hwndMainClient && window == hwndMainClient) return MainClientProc(window, static_cast<USHORT>(message), mp1, mp2);

  ConsoleRecord* console = ConsoleOfWindow(window);
  if (!console) return WinDefWindowProc(window, message, mp1, mp2);

  switch (message) {
    case WM_SIZE:
      ResizeView(console, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
      RepaintRows(console);
      // The range depends on the rows, and a view that follows the output may
      // have a new top line.
      UpdateScrollBar(console);
      break;

    case WM_PAINT: {
      // Before the paint begins, whose presentation space is clipped to the
      // update region: the noted rows may lie outside it.
      CarryOutViewBatch(console);
      RECTL update;
      HPS hps = WinBeginPaint(window, NULLHANDLE, &update);
      SelectFont(hps);
      WinFillRect(hps, &update, CLR_WHITE);
      const LONG h = console->clientHeight;
      TopDownRect area = {update.xLeft, h - update.yTop, update.xRight, h - update.yBottom};
      PaintFromImage(console, &area, hps);
      WinEndPaint(hps);
      break;
    }

    case WM_VSCROLL:
      WinShowPointer(HWND_DESKTOP, FALSE);
      switch (SHORT2FROMMP(mp2)) {
        case SB_LINEUP: LineUp(console); break;
        case SB_LINEDOWN: LineDown(console); break;
        case SB_PAGEUP: PageUp(console); break;
        case SB_PAGEDOWN: PageDown(console); break;
        case SB_SLIDERPOSITION: ShowLine(console, ScrollBarToLine(console, SHORT1FROMMP(mp2)), TRUE); break;
        default: break;  // tracking moves nothing until the slider is let go
      }
      WinShowPointer(HWND_DESKTOP, TRUE);
      break;

    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON1UP:
    case WM_MOUSEMOVE:
    case WM_TIMER:
      if (SelectionMouseMessage(console, message, mp1, mp2)) return MRFROMLONG(TRUE);
      break;

    case WM_FOCUSCHANGE: ActivateConsole(console); break;

    case WM_CLOSE: WinDestroyWindow(console->frameWindow); return MRFROMLONG(0);

    case WM_DESTROY:
      FindConsoleGone(console);
      DestroyConsole(console);
      return MRFROMLONG(0);

    default: break;
  }
  return WinDefWindowProc(window, message, mp1, mp2);
}
