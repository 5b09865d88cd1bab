// Keyboard input: the main client's WM_CHAR handling (scrolling keys, the
// break keys, everything else into the key queue), the key queue itself, and
// the console read operations with the line editor behind ReadLine.
#include "pm/keyboard.h"

#include <cstring>

#include "console/line_store.h"
#include "console/memory.h"
#include "console/registry.h"
#include "pm/console_selection.h"
#include "pm/console_view.h"
#include "pm/find_dialog.h"
#include "pm/main_frame.h"
#include "pm/pump.h"
#include "pm/time_column.h"

KeyQueueData KeyQueue = {};

namespace {

constexpr UCHAR VIRTUAL_KEY_SCAN = 0xFF;
constexpr USHORT CTRL_C_CHARACTER = 99;  // 'c': Ctrl+Shift+C (67) is an ordinary key
constexpr int LITERAL_NEXT_KEY = 22;
constexpr int CARET_OVERWRITE = 0;
constexpr int CARET_INSERT = 1;
constexpr int CARET_NONE = 2;

void MakeActive(ConsoleRecord* console) {
  if (ActiveConsole() != console) ActivateConsole(console);
}

void WaitForKey() {
  while (!KeyReady()) {
  }
}

// The line being edited: its text lives in the caller's buffer.
struct InputEdit {
  char* text;
  int length;
  int cursor;
  int limit;  // characters the edit text may still grow to
  bool insert;
  bool literalNext;
};

// Places an ordinary character (or the literal-next placeholder) at the
// cursor. False when there is no room and the key is ignored.
bool PlaceCharacter(ConsoleRecord* console, InputEdit* edit, char c) {
  if (edit->insert) {
    if (edit->length >= edit->limit || edit->length >= console->widthLimit - 2) return false;
    std::memmove(edit->text + edit->cursor + 1, edit->text + edit->cursor, (size_t)(edit->length - edit->cursor));
    edit->text[edit->cursor] = c;
    ++edit->length;
  } else if (edit->cursor == edit->length) {
    if (edit->length >= edit->limit) return false;
    edit->text[edit->length++] = c;
  } else {
    edit->text[edit->cursor] = c;
  }
  return true;
}

void DeleteBeforeCursor(InputEdit* edit) {
  if (edit->cursor == 0) return;
  std::memmove(edit->text + edit->cursor - 1, edit->text + edit->cursor, (size_t)(edit->length - edit->cursor));
  --edit->length;
  --edit->cursor;
}

enum class EditStep { Echo, Ignore, Finish };

EditStep EditWithVirtualKey(ConsoleRecord* console, InputEdit* edit, int key) {
  if (key >= 128) key -= 128;
  switch (key) {
    case VK_HOME: edit->cursor = 0; return EditStep::Echo;
    case VK_END: edit->cursor = edit->length; return EditStep::Echo;
    case VK_LEFT:
      if (edit->cursor > 0) --edit->cursor;
      return EditStep::Echo;
    case VK_RIGHT:
      if (edit->cursor < edit->length) ++edit->cursor;
      return EditStep::Echo;
    case VK_INSERT:
      edit->insert = !edit->insert;
      SetCursorShape(console, edit->insert ? CARET_INSERT : CARET_OVERWRITE);
      return EditStep::Echo;
    case VK_DELETE:
      if (edit->cursor < edit->length) ++edit->cursor;
      DeleteBeforeCursor(edit);
      return EditStep::Echo;
    case VK_BACKSPACE: DeleteBeforeCursor(edit); return EditStep::Echo;
    case VK_NEWLINE: return EditStep::Finish;
    default: return EditStep::Ignore;
  }
}

}  // namespace

USHORT KeyFromCharMessage(MPARAM mp1, MPARAM mp2) {
  USHORT flags = SHORT1FROMMP(mp1);
  USHORT virtualKey = SHORT2FROMMP(mp2);
  if ((flags & KC_VIRTUALKEY) && virtualKey != VK_SPACE) return virtualKey;
  return (USHORT)(SHORT1FROMMP(mp2) & 0xFF);
}

MRESULT MainClientChar(HWND window, MPARAM mp1, MPARAM mp2) {
  ConsoleRecord* console = ActiveConsole();
  const USHORT key = KeyFromCharMessage(mp1, mp2);
  const USHORT flags = SHORT1FROMMP(mp1);
  if (flags & KC_KEYUP) return (MRESULT)TRUE;

  const USHORT virtualKey = SHORT2FROMMP(mp2);
  UCHAR scan;
  if (flags & KC_VIRTUALKEY) {
    scan = VIRTUAL_KEY_SCAN;
    if (virtualKey == VK_BREAK) {
      CrtRaise(CRT_SIGBREAK);
      return WinDefWindowProc(window, WM_CHAR, mp1, mp2);
    }
  } else {
    scan = CHAR4FROMMP(mp1);
    if ((flags & KC_CTRL) && key == CTRL_C_CHARACTER) {
      CrtRaise(CRT_SIGINT);
      return WinDefWindowProc(window, WM_CHAR, mp1, mp2);
    }
  }

  // With text selected, Ctrl+Shift+C and Ctrl+Insert copy it.
  const bool copyKey =
      (flags & KC_CTRL) && (((flags & KC_SHIFT) && !(flags & KC_VIRTUALKEY) && (key == 'C' || key == 'c')) ||
                            ((flags & KC_VIRTUALKEY) && virtualKey == VK_INSERT));
  if (copyKey && console && CopySelection(console)) return (MRESULT)TRUE;

  // Find: Ctrl+F opens the dialog, F3 and Shift+F3 find the next and the
  // previous match.
  if (console && !console->readingInput) {
    if ((flags & KC_CTRL) && !(flags & (KC_VIRTUALKEY | KC_ALT)) && (key == 'f' || key == 'F' || key == 6)) {
      OpenFindDialog();
      return (MRESULT)TRUE;
    }
    if ((flags & KC_VIRTUALKEY) && virtualKey == VK_F3 && !(flags & (KC_CTRL | KC_ALT))) {
      FindAgain((flags & KC_SHIFT) ? -1 : 1);
      return (MRESULT)TRUE;
    }
  }

  if (!console || console->readingInput) {
    QueueKey(key, scan);
    return WinDefWindowProc(window, WM_CHAR, mp1, mp2);
  }

  WinShowPointer(HWND_DESKTOP, FALSE);
  switch (virtualKey) {
    case VK_PAGEUP: PageUp(console); break;
    case VK_PAGEDOWN: PageDown(console); break;
    case VK_END:
      console->holdView = 0;  // back to following the output
      ShowLine(console, (LONG)LinesToShow(console), 1);
      break;
    case VK_HOME: ShowLine(console, 1, 1); break;
    case VK_UP:
      // Ctrl: to the line before, after a gap in the output (times shown).
      if (!(flags & KC_CTRL) || !GoToTimeGap(console, -1)) LineUp(console);
      break;
    case VK_DOWN:
      if (!(flags & KC_CTRL) || !GoToTimeGap(console, 1)) LineDown(console);
      break;
    default: QueueKey(key, scan); break;
  }
  WinShowPointer(HWND_DESKTOP, TRUE);
  return (MRESULT)TRUE;
}

// The ring keeps one slot free: a full queue drops the new key rather than
// wrapping round and reading as empty, which would lose every waiting key.
void QueueKey(USHORT key, UCHAR scan) {
  int next = (KeyQueue.writeIndex + 1) % KEY_QUEUE_SLOTS;
  if (next == KeyQueue.readIndex) return;
  KeyQueue.keys[KeyQueue.writeIndex] = (UCHAR)(key & 0xFF);
  KeyQueue.scans[KeyQueue.writeIndex] = scan;
  KeyQueue.writeIndex = next;
}

bool KeyReady() {
  if (KeyQueue.writeIndex != KeyQueue.readIndex) return true;
  PumpMessages(1);
  return KeyQueue.writeIndex != KeyQueue.readIndex;
}

int TakeKey(UCHAR* scan) {
  int key = KeyQueue.keys[KeyQueue.readIndex];
  if (scan) *scan = KeyQueue.scans[KeyQueue.readIndex];
  KeyQueue.readIndex = (KeyQueue.readIndex + 1) % KEY_QUEUE_SLOTS;
  return key;
}

int ReadLine(ConsoleRecord* console, char* buffer, int size) {
  if (!console) return 0;
  MakeActive(console);
  int n = EditInputLine(console, buffer, size);
  if (n + 2 < size) {
    buffer[n] = '\r';
    buffer[n + 1] = '\n';
    buffer[n + 2] = '\0';
    return n + 2;
  }
  return n;
}

int KeyWaiting(ConsoleRecord* console) {
  if (!console) return 0;
  MakeActive(console);
  return KeyReady() ? 1 : 0;
}

int GetKey(ConsoleRecord* console) {
  if (!console) return 0;
  MakeActive(console);
  WaitForKey();
  int key = TakeKey(nullptr);
  return key > 128 ? key - 128 : key;
}

int GetKeyEcho(ConsoleRecord* console) {
  if (!console) return 0;
  int key = GetKey(console);
  PutChar(console, key == '\r' ? '\n' : key);
  return key;
}

int EditInputLine(ConsoleRecord* console, char* buffer, int size) {
  if (!console || !buffer || size < 1) return 0;

  // What wrapping has already committed to the console, ahead of the edit text.
  char* committed = (char*)ConsoleAlloc((size_t)size + 1);
  int committedLength = 0;
  ShowLine(console, (LONG)LinesToShow(console), 0);
  SetCursorShape(console, CARET_OVERWRITE);
  console->readingInput = 1;

  InputEdit edit = {buffer, 0, 0, size - 1, false, false};
  buffer[0] = '\0';

  for (;;) {
    console->inputOffset = edit.cursor;
    PlaceCursor(console);
    WaitForKey();
    UCHAR scan = 0;
    int key = TakeKey(&scan);
    WinShowCursor(console->clientWindow, FALSE);

    EditStep step;
    if (edit.literalNext) {
      edit.text[edit.cursor++] = (char)key;  // over the placeholder
      edit.literalNext = false;
      step = EditStep::Echo;
    } else if (key == LITERAL_NEXT_KEY || scan != VIRTUAL_KEY_SCAN) {
      bool literal = key == LITERAL_NEXT_KEY;
      // The placeholder stands at the cursor until the next key replaces it;
      // when it finds no room, literal-next stays off.
      if (!PlaceCharacter(console, &edit, literal ? '^' : (char)key)) continue;
      if (literal)
        edit.literalNext = true;
      else
        ++edit.cursor;
      step = EditStep::Echo;
    } else {
      step = EditWithVirtualKey(console, &edit, key);
    }

    if (step == EditStep::Ignore) continue;
    if (step == EditStep::Finish) break;

    LONG r = EchoInput(console, edit.text, edit.length, 0);
    if (r < 0) continue;
    // The line wrapped: all but the last r characters now stand committed on
    // the console, and the edit goes on with those r.
    if (r > edit.length) r = edit.length;
    int moved = edit.length - (int)r;
    std::memcpy(committed + committedLength, edit.text, (size_t)moved);
    committedLength += moved;
    std::memmove(edit.text, edit.text + moved, (size_t)r);
    edit.limit -= edit.length + 1;
    int placeholder = edit.cursor - moved;
    edit.cursor = edit.length = (int)r;
    // A placeholder waiting for its literal key keeps the cursor on it; if it
    // went out with the committed part, it stays there as typed.
    if (edit.literalNext) {
      if (placeholder >= 0)
        edit.cursor = placeholder;
      else
        edit.literalNext = false;
    }
  }

  edit.text[edit.length] = '\0';
  SetCursorShape(console, CARET_NONE);
  EchoInput(console, edit.text, edit.length, 1);
  console->readingInput = 0;
  std::memmove(buffer + committedLength, edit.text, (size_t)edit.length + 1);
  std::memcpy(buffer, committed, (size_t)committedLength);
  ConsoleFree(committed);
  return committedLength + edit.length;
}
