// Showing what Find found: the match becomes the selection (drawn in inverse,
// copied by Ctrl+Shift+C, offered as the desktop's selection) and its line
// is brought into view, and every other match in the rows shown is drawn in
// a second colour, from the row's line as written, so that a match that
// crosses a wrap is drawn on both rows.
#include <cstring>

#include "codepage437.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "pm/console_selection.h"
#include "pm/console_view.h"
#include "pm/find_dialog.h"

namespace {

constexpr LONG HIGHLIGHT_COLOUR = CLR_YELLOW;

// Stored line n, never the EditLine.
const LineNode* StoredLine(ConsoleRecord* console, ULONG n) {
  if (n < 1 || n > INT32_MAX) return nullptr;
  const LineNode* node = FindLine(console, static_cast<LONG>(n));
  return node == console->editLine ? nullptr : node;
}

LONG CellOf(ConsoleRecord* console, ULONG line, size_t byte) {
  const LineNode* node = StoredLine(console, line);
  if (!node) return 0;
  const size_t length = std::strlen(node->text);
  return static_cast<LONG>(TextUnitCells(node->text, byte < length ? byte : length));
}

// The bytes of an image row that hold the characters starting in cells
// [from, to), and the cell the first starts in.
bool ImageBytes(const char* row, size_t stride, LONG from, LONG to, size_t* first, size_t* last, LONG* firstCell) {
  size_t i = 0;
  LONG cell = 0;
  *first = *last = stride;
  *firstCell = -1;
  while (i < stride) {
    int width;
    const size_t next = static_cast<size_t>(NextCharacter(row + i, stride - i, &width));
    if (width > 0 && cell >= to) break;
    if (width > 0 && cell >= from && *firstCell < 0) {
      *first = i;
      *firstCell = cell;
    }
    i += next;
    cell += width;
    if (*firstCell >= 0) *last = i;
  }
  return *firstCell >= 0;
}

}  // namespace

void ShowFoundMatch(ConsoleRecord* console, LineSearch* search, const SearchMatch& match) {
  ShownLine shown;
  if (!ShowLineAsWritten(console, match.line, search->matcher.foldCase != 0, &shown)) return;
  const StoredSpan span = SpanInStore(shown, match.start, match.end);
  console->holdView = 1;
  const LONG lastShown = console->topLine + console->rows - 2;
  const auto line = static_cast<LONG>(span.startLine);
  if (line < console->topLine || line > lastShown)
    ShowLine(console, line, 1);
  else
    WinInvalidateRect(console->clientWindow, nullptr, FALSE);  // the other matches
  SelectSpan(console, TextPlace{span.startLine, CellOf(console, span.startLine, span.startByte)},
             TextPlace{span.endLine, CellOf(console, span.endLine, span.endByte)});
}

void DrawRowMatches(ConsoleRecord* console, HPS hps, LONG row) {
  LineSearch* search = HighlightedSearch(console);
  if (!search || !console->screenImage.block || row < 1 || row >= console->rows) return;
  const int64_t number = static_cast<int64_t>(console->topLine) + row - 1;
  if (number < 1 || number > INT32_MAX) return;
  const auto line = static_cast<ULONG>(number);
  const LineNode* node = StoredLine(console, line);
  if (!node) return;
  static ShownLine shown;
  static std::vector<SearchMatch> matches;
  MatchesInLine(search, line, &shown, &matches);
  const SearchMatch* current = CurrentFindMatch();
  const size_t length = std::strlen(node->text);
  const LONG cw = console->charWidth, lh = console->lineHeight;
  const LONG bottom = RowBottom(console, row);
  const char* image = ImageRowText(&console->screenImage, row);
  for (const SearchMatch& m : matches) {
    if (m.end == m.start) continue;
    if (current && current->line == m.line && current->start == m.start && current->end == m.end) continue;
    const StoredSpan span = SpanInStore(shown, m.start, m.end);
    if (span.startLine > line || span.endLine < line) continue;
    const size_t b0 = span.startLine == line ? span.startByte : 0;
    const size_t b1 = span.endLine == line ? span.endByte : length;
    const LONG c0 = static_cast<LONG>(TextUnitCells(node->text, b0 < length ? b0 : length));
    LONG c1 = static_cast<LONG>(TextUnitCells(node->text, b1 < length ? b1 : length));
    if (c1 > console->columns) c1 = console->columns;
    size_t first, last;
    LONG firstCell;
    if (c0 >= c1 ||
        !ImageBytes(image, static_cast<size_t>(console->screenImage.stride), c0, c1, &first, &last, &firstCell))
      continue;
    const LONG left = console->textLeft + firstCell * cw;
    RECTL band = {left, bottom, console->textLeft + c1 * cw, bottom + lh};
    WinFillRect(hps, &band, HIGHLIGHT_COLOUR);
    GpiSetColor(hps, console->textColour);
    POINTL at = {left, bottom + console->descender};
    GpiCharStringAt(hps, &at, static_cast<LONG>(last - first), image + first);
  }
}
