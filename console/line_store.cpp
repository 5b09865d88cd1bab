// The line store: turns the bytes written to a console into its list of
// LineNodes and its EditLine (tabs, form feeds, carriage returns, line feeds,
// wrapping at the width limit), counts and clears lines, keeps the top and
// cursor lines, echoes keyboard input and answers which text is line n.
#include "console/line_store.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hooks/console_hooks.h"
#include "pm/console_view.h"

ULONG LinesBetweenClears = 1000000;

namespace {

constexpr ULONG DEFAULT_EDIT_ROOM = 130;  // 129 characters and the terminator
constexpr LONG TAB_WIDTH = 8;

constexpr size_t NODE_HEADER = offsetof(LineNode, text);

// The row in which line `line` is shown; lines that cannot be on screen at
// all map to row 0, which DrawRow ignores.
LONG RowOfLine(const ConsoleRecord* console, int64_t line) {
  int64_t row = line - console->topLine + 1;
  return row >= 1 && row <= INT32_MAX ? static_cast<LONG>(row) : 0;
}

LONG RowOfLineInProgress(const ConsoleRecord* console) {
  return RowOfLine(console, console->lineCount);
}

void ForgetFinger(ConsoleRecord* console) {
  console->fingerLine = nullptr;
  console->fingerNumber = 0;
}

// The most characters a line may hold before it wraps; with a width limit of
// 3 or less every character still ends its line, so the line holds one.
size_t LongestLine(const ConsoleRecord* console) {
  return console->widthLimit > 3 ? static_cast<size_t>(console->widthLimit) - 2 : 1;
}

void GrowEditLine(ConsoleRecord* console, size_t needed) {
  console->editLine =
      static_cast<EditLine*>(ConsoleResize(console->editLine, NODE_HEADER + needed));
  std::memset(console->editLine->text + console->editRoom, 0, needed - console->editRoom);
  console->editRoom = static_cast<ULONG>(needed);
}

// Makes the EditLine hold the longest line the current width limit allows,
// plus its terminator. The view raises the width limit whenever the console
// grows wider, without telling the store, so each write and echo checks it
// on entry, and again before every byte stored: a call out to the view in the
// middle of a write may have raised it.
inline void FitEditRoom(ConsoleRecord* console) {
  size_t needed = LongestLine(console) + 1;
  if (needed > console->editRoom) [[unlikely]]
    GrowEditLine(console, needed);
}

// A new node holding the EditLine's text up to its first zero byte, with
// exactly the room that text and its terminator need.
LineNode* NodeFromEditLine(ConsoleRecord* console) {
  char* text = console->editLine->text;
  text[console->editLength] = '\0';
  size_t length = std::strlen(text);
  auto* node = static_cast<LineNode*>(ConsoleAlloc(NODE_HEADER + length + 1));
  std::memcpy(node->text, text, length + 1);
  return node;
}

// The number of nodes in the list: every complete line below the line count,
// and the line in progress when it is stored as an unfinished last node.
ULONG NodeCount(const ConsoleRecord* console) {
  if (!console->lastLine) return 0;
  return console->lineCount - 1 + (console->lastLine->complete ? 0 : 1);
}

bool IsOrdinary(char c) { return c != '\t' && c != '\n' && c != '\f' && c != '\r'; }

void EndLine(ConsoleRecord* console, LONG& column, bool& lineEnded) {
  CommitLine(console);
  lineEnded = true;
  column = 0;
}

// One character as the store keeps it: at the write column, wrapping when
// the line reaches its longest.
void StoreCharacter(ConsoleRecord* console, char c, LONG& column, bool& lineEnded) {
  FitEditRoom(console);
  console->editLine->text[column] = c;
  ++column;
  if (column > console->editLength) console->editLength = column;
  if (console->editLength >= console->widthLimit - 2) EndLine(console, column, lineEnded);
}

}  // namespace

// Releases every stored line; the list becomes empty.
static void FreeLines(ConsoleRecord* console) {
  LineNode* node = console->firstLine;
  while (node) {
    LineNode* next = node->next;
    ConsoleFree(node);
    node = next;
  }
  console->firstLine = nullptr;
  console->lastLine = nullptr;
  ForgetFinger(console);
}

void InitLineStore(ConsoleRecord* console) {
  console->firstLine = nullptr;
  console->lastLine = nullptr;
  console->lineCount = 1;
  console->cursorLine = 1;
  console->topLine = 1;
  console->editLength = 0;
  console->echoPending = 0;
  console->editLine = static_cast<EditLine*>(ConsoleAlloc(NODE_HEADER + DEFAULT_EDIT_ROOM));
  console->editRoom = DEFAULT_EDIT_ROOM;
  ForgetFinger(console);
}

void ReleaseLineStore(ConsoleRecord* console) {
  FreeLines(console);
  if (console->editLine) ConsoleFree(console->editLine);
  console->editLine = nullptr;
  console->editRoom = 0;
}

size_t EditLineRoom(const ConsoleRecord* console) { return console->editRoom; }

void WriteText(ConsoleRecord* console, const char* bytes, ULONG count) {
  if (count == 0) return;
  FitEditRoom(console);

  LONG column = 0;
  LineNode* last = console->lastLine;
  if (last && !last->complete) {
    // Continue the unfinished line on display. It came from the EditLine, so
    // it fits the room the EditLine has.
    size_t length = std::strlen(last->text);
    std::memcpy(console->editLine->text, last->text, length);
    column = static_cast<LONG>(length);
    if (console->editLength < column) console->editLength = column;
  }
  if (console->flags & CRF_CR_PENDING) column = 0;

  bool lineEnded = false;
  for (ULONG k = 0; k < count; ++k) {
    char c = bytes[k];
    console->flags &= static_cast<UCHAR>(~CRF_CR_PENDING);
    switch (c) {
      case '\t': {
        LONG spaces = TAB_WIDTH - console->editLength % TAB_WIDTH;
        for (LONG s = 0; s < spaces; ++s) {
          lineEnded = false;
          StoreCharacter(console, ' ', column, lineEnded);
        }
        break;
      }
      case '\f': {
        LONG feeds = console->rows;
        for (LONG r = 0; r < feeds; ++r) {
          lineEnded = false;
          EndLine(console, column, lineEnded);
        }
        break;
      }
      case '\r':
        lineEnded = false;
        console->flags |= CRF_CR_PENDING;
        column = 0;
        break;
      case '\n':
        lineEnded = false;
        EndLine(console, column, lineEnded);
        break;
      default: {
        // Ordinary bytes are stored as a run, up to the next byte handled
        // apart or the column at which the line wraps.
        LONG wrapAt = console->widthLimit - 2;
        ULONG end = k + 1;
        if (console->editLength < wrapAt) {
          uint64_t most = uint64_t(k) + uint64_t(wrapAt - column);
          while (end < count && end < most && IsOrdinary(bytes[end])) ++end;
        }
        FitEditRoom(console);
        std::memcpy(console->editLine->text + column, bytes + k, end - k);
        column += static_cast<LONG>(end - k);
        if (column > console->editLength) console->editLength = column;
        lineEnded = false;
        if (console->editLength >= wrapAt) EndLine(console, column, lineEnded);
        k = end - 1;
        break;
      }
    }
  }
  if (!lineEnded) ShowPartialLine(console);
}

void CommitLine(ConsoleRecord* console) {
  LineNode* last = console->lastLine;
  if (last && !last->complete) {
    ReplaceLastNode(console);
    console->lastLine->complete = 1;
    console->editLength = 0;
  } else {
    AppendCompleteNode(console);
  }
  console->echoPending = 0;
  CountLine(console);
}

void AppendNode(ConsoleRecord* console) {
  LineNode* node = NodeFromEditLine(console);
  console->editLength = 0;
  node->previous = console->lastLine;
  if (console->lastLine)
    console->lastLine->next = node;
  else
    console->firstLine = node;
  console->lastLine = node;
  ForgetFinger(console);
}

void ReplaceLastNode(ConsoleRecord* console) {
  LineNode* old = console->lastLine;
  LineNode* node = NodeFromEditLine(console);
  node->previous = old->previous;
  if (old->previous)
    old->previous->next = node;
  else
    console->firstLine = node;
  console->lastLine = node;
  ConsoleFree(old);
  ForgetFinger(console);
  DrawRow(console, RowOfLineInProgress(console), node->text);
}

void AppendCompleteNode(ConsoleRecord* console) {
  AppendNode(console);
  console->lastLine->complete = 1;
  DrawRow(console, RowOfLineInProgress(console), console->lastLine->text);
}

void ShowPartialLine(ConsoleRecord* console) {
  if (!console->lastLine || console->lastLine->complete) {
    LONG length = console->editLength;
    AppendCompleteNode(console);
    console->editLength = length;
  } else {
    ReplaceLastNode(console);
  }
  console->lastLine->complete = 0;
}

void CountLine(ConsoleRecord* console) {
  ++console->lineCount;
  if (console->lineCount > LinesBetweenClears) {
    ClearLines(console);
    return;
  }
  int64_t d = static_cast<int64_t>(console->lineCount) - console->topLine;
  if (d < console->rows) {
    ++console->cursorLine;
    if (d == console->rows - 1) {
      ++console->topLine;
      ScrollRows(console, 1);
    }
  }
  UpdateScrollBar(console);
}

void ClearLines(ConsoleRecord* console) {
  FreeLines(console);
  console->editLength = 0;
  console->lineCount = 1;
  console->topLine = 1;
  console->cursorLine = 1;
  UpdateScrollBar(console);
}

LineNode* FindLine(ConsoleRecord* console, LONG n) {
  if (n < 1) return nullptr;
  ULONG wanted = static_cast<ULONG>(n);
  if (wanted == console->lineCount && console->echoPending) return console->editLine;
  ULONG count = NodeCount(console);
  if (wanted > count) return nullptr;

  // Walk from whichever known node is nearest: the first line, the last line
  // or the line found last time. Paging and repainting ask for lines next to
  // each other, so the walk is usually a step or two.
  LineNode* node = console->firstLine;
  ULONG number = 1;
  ULONG distance = wanted - 1;
  if (count - wanted < distance) {
    node = console->lastLine;
    number = count;
    distance = count - wanted;
  }
  if (console->fingerLine) {
    ULONG finger = console->fingerNumber;
    ULONG fromFinger = finger > wanted ? finger - wanted : wanted - finger;
    if (fromFinger < distance) {
      node = console->fingerLine;
      number = finger;
    }
  }
  while (number < wanted) {
    node = node->next;
    ++number;
  }
  while (number > wanted) {
    node = node->previous;
    --number;
  }
  console->fingerLine = node;
  console->fingerNumber = wanted;
  return node;
}

ULONG LinesToShow(const ConsoleRecord* console) {
  return console->lineCount + (console->echoPending ? 1 : 0);
}

LONG EchoInput(ConsoleRecord* console, const char* bytes, LONG count, int commit) {
  FitEditRoom(console);
  console->echoPending = 1;
  LONG i = console->editLength;
  bool wrappedNow = false;
  bool wrappedAtAll = false;
  for (LONG k = 0; k < count; ++k) {
    wrappedNow = false;
    if (i >= console->widthLimit - 2) {
      console->editLine->text[i] = '\0';
      console->editLength = i;
      CommitLine(console);
      i = 0;
      wrappedNow = true;
      wrappedAtAll = true;
    }
    FitEditRoom(console);
    console->editLine->text[i] = bytes[k];
    ++i;
  }
  console->editLine->text[i] = '\0';
  if (!commit || wrappedNow) {
    DrawRow(console, RowOfLineInProgress(console), console->editLine->text);
    return wrappedAtAll ? i : -1;
  }
  console->editLength = i;
  CommitLine(console);
  return i;
}

void FitCursorLine(ConsoleRecord* console, LONG newRows) {
  // Wrapping 32-bit arithmetic: a cursor line above the top line counts as
  // far off, like one below the bottom.
  uint32_t offset = static_cast<uint32_t>(console->cursorLine) - static_cast<uint32_t>(console->topLine);
  if (offset >= static_cast<uint32_t>(newRows))
    console->cursorLine = static_cast<LONG>(static_cast<uint32_t>(console->topLine) +
                                            static_cast<uint32_t>(newRows) - 1u);
}
