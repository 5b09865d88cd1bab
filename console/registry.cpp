// The console registry: the table of consoles in creation order, the cascade
// that places new console windows, creation of a console with its frame and
// its ~Windows item, the lookups by handle, by window and as the active one,
// taking closed handles away, and removal when a console window is destroyed.
#include "console/registry.h"

#include <cstdio>
#include <cstring>

#include "console/console_window.h"
#include "console/line_store.h"
#include "console/memory.h"

ConsoleTableData* ConsoleTable = nullptr;
ConsolePlacementState ConsolePlacement = {0, 79, 0, 27};
LONG UntitledCount = 0;

namespace {

constexpr ULONG CONSOLE_FRAME_FLAGS =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_VERTSCROLL;
static_assert(CONSOLE_FRAME_FLAGS == 0x7B, "a console frame has no menu, task list or shell position");

LONG IndexOfConsole(const ConsoleRecord* console) {
  if (!ConsoleTable) return -1;
  for (LONG i = 0; i < ConsoleTable->count; ++i)
    if (ConsoleTable->records[i] == console) return i;
  return -1;
}

}  // namespace

void CreateConsoleTable() { ConsoleTable = static_cast<ConsoleTableData*>(ConsoleAlloc(sizeof(ConsoleTableData))); }

ConsoleCells NextConsolePlacement(const char* title, char* titleBuffer) {
  if (title) {
    std::strncpy(titleBuffer, title, CONSOLE_TITLE_SIZE - 1);
    titleBuffer[CONSOLE_TITLE_SIZE - 1] = '\0';
  } else {
    ++UntitledCount;
    std::snprintf(titleBuffer, CONSOLE_TITLE_SIZE, "Console %d", static_cast<int>(UntitledCount));
  }

  ConsolePlacementState& p = ConsolePlacement;
  ConsoleCells cells = {p.nextColumn, p.nextWidth, p.nextRow, p.nextHeight};
  p.nextColumn += 2;
  p.nextWidth -= 2;
  p.nextRow += 2;
  p.nextHeight -= 2;
  // The two axes wrap on their own, so the cascade does not repeat every five.
  if (p.nextColumn > 26) {
    p.nextColumn = 0;
    p.nextWidth = 79;
  }
  if (p.nextRow > 9) {
    p.nextRow = 0;
    p.nextHeight = 27;
  }
  return cells;
}

ConsoleRecord* NewConsoleRecord(HWND clientWindow, va_list handles) {
  auto* console = static_cast<ConsoleRecord*>(ConsoleAlloc(sizeof(ConsoleRecord)));

  // Registered before anything else, so that messages sent to the new windows
  // from here on find their console.
  ConsoleTable->records = static_cast<ConsoleRecord**>(
      ConsoleResize(ConsoleTable->records, sizeof(ConsoleRecord*) * (ConsoleTable->count + 1)));
  ConsoleTable->records[ConsoleTable->count] = console;
  ++ConsoleTable->count;

  InitLineStore(console);
  console->cursorType = 2;  // no cursor until a console read asks for one
  console->clientWindow = clientWindow;

  LONG count = 0;
  for (LONG handle = va_arg(handles, LONG); handle != -1; handle = va_arg(handles, LONG)) {
    console->handles = static_cast<LONG*>(ConsoleResize(console->handles, sizeof(LONG) * (count + 1)));
    console->handles[count] = handle;
    ++count;
  }
  console->handleCount = count;
  return console;
}

int OpenConsole(const char* title, ...) {
  char titleBuffer[CONSOLE_TITLE_SIZE];
  const ConsoleCells cells = NextConsolePlacement(title, titleBuffer);

  ULONG frameFlags = CONSOLE_FRAME_FLAGS;
  HWND client = NULLHANDLE;
  const HWND mainClient = ConsoleWindow.MainClient();
  HWND frame = WinCreateStdWindow(mainClient, WS_VISIBLE | WS_CLIPSIBLINGS, &frameFlags, CONSOLE_CLASS, titleBuffer, 0,
                                  NULLHANDLE, 0, &client);
  if (!frame) return 0;

  // Keys the console window leaves alone travel on to the main client.
  WinSetOwner(client, mainClient);

  va_list handles;
  va_start(handles, title);
  ConsoleRecord* console = NewConsoleRecord(client, handles);
  va_end(handles);
  console->backColour = CLR_WHITE;
  console->textColour = CLR_BLACK;
  console->frameWindow = frame;

  HPOINTER icon = WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, TRUE);
  WinSendMsg(frame, WM_SETICON, MPFROMLONG(icon), MPVOID);
  WinSetWindowBits(WinWindowFromID(frame, FID_VERTSCROLL), QWL_STYLE, SBS_AUTOTRACK, SBS_AUTOTRACK);

  ConsoleWindow.ChooseFont(console);
  ConsoleWindow.UpdateScrollBar(console);

  // Cells count from the main client's top edge; PM's y counts up from its bottom.
  RECTL mainRect;
  WinQueryWindowRect(mainClient, &mainRect);
  const LONG mainHeight = mainRect.yTop - mainRect.yBottom;
  const LONG w = console->charWidth;
  const LONG h = console->lineHeight;
  WinSetWindowPos(frame, HWND_TOP, cells.column * w, mainHeight - (cells.row + cells.height) * h, cells.width * w,
                  cells.height * h, SWP_SIZE | SWP_MOVE | SWP_ZORDER);

  ConsoleWindow.AddWindowsItem(console, static_cast<SHORT>(IndexOfConsole(console)), titleBuffer);

  // A console offers no Close of its own: its window lives as long as the
  // handles say (or until the program ends).
  MENUITEM sysMenu = {};
  HWND sysMenuWindow = WinWindowFromID(frame, FID_SYSMENU);
  WinSendMsg(sysMenuWindow, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), MPFROMP(&sysMenu));
  if (sysMenu.hwndSubMenu) WinSendMsg(sysMenu.hwndSubMenu, MM_DELETEITEM, MPFROM2SHORT(SC_CLOSE, TRUE), MPVOID);

  WinUpdateWindow(client);
  // The focus change that follows makes the new console the active one.
  WinSetFocus(HWND_DESKTOP, client);
  return 1;
}

ConsoleRecord* FindConsole(LONG handle) {
  if (!ConsoleTable) return nullptr;
  for (LONG i = 0; i < ConsoleTable->count; ++i) {
    ConsoleRecord* console = ConsoleTable->records[i];
    for (LONG k = 0; k < console->handleCount; ++k)
      if (console->handles[k] == handle) return console;
  }
  return nullptr;
}

ConsoleRecord* ConsoleOfWindow(HWND window) {
  if (!ConsoleTable) return nullptr;
  for (LONG i = 0; i < ConsoleTable->count; ++i)
    if (ConsoleTable->records[i]->clientWindow == window) return ConsoleTable->records[i];
  return nullptr;
}

ConsoleRecord* ActiveConsole() {
  if (!ConsoleTable) return nullptr;
  for (LONG i = 0; i < ConsoleTable->count; ++i)
    if (ConsoleTable->records[i]->flags & CRF_ACTIVE) return ConsoleTable->records[i];
  return nullptr;
}

void RemoveHandle(LONG handle) {
  if (!ConsoleTable) return;
  for (LONG i = 0; i < ConsoleTable->count; ++i) {
    ConsoleRecord* console = ConsoleTable->records[i];
    // After a removal the walk goes on at the next index; the storage stays,
    // so a console without handles keeps its last first handle for its
    // ~Windows id.
    for (LONG k = 0; k < console->handleCount; ++k) {
      if (console->handles[k] != handle) continue;
      --console->handleCount;
      std::memmove(console->handles + k, console->handles + k + 1,
                   sizeof(LONG) * static_cast<size_t>(console->handleCount - k));
    }
  }
}

int MarkDeleteOnClose(ConsoleRecord* console) {
  console->flags |= CRF_DELETE_ON_CLOSE;
  return 1;
}

int CloseMarkedConsole(ConsoleRecord* console) {
  if (console->flags & CRF_DELETE_ON_CLOSE) WinSendMsg(console->clientWindow, WM_CLOSE, MPVOID, MPVOID);
  return 0;
}

void DestroyConsole(ConsoleRecord* console) {
  ConsoleWindow.RemoveWindowsItem(console);

  const LONG index = IndexOfConsole(console);
  if (index < 0) return;
  --ConsoleTable->count;
  std::memmove(ConsoleTable->records + index, ConsoleTable->records + index + 1,
               sizeof(ConsoleRecord*) * static_cast<size_t>(ConsoleTable->count - index));
  ConsoleFree(console->handles);
  // Everything else the console owns goes with it, so closing consoles leaks nothing.
  ReleaseLineStore(console);
  FreeScreenImage(&console->screenImage);
  ConsoleFree(console);
}

USHORT WindowsMenuId(const ConsoleRecord* console) {
  const LONG first = console->handles ? console->handles[0] : 0;
  return static_cast<USHORT>(IDM_WINDOW_BASE + first);
}

void ResetConsoleRegistry() {
  if (ConsoleTable) {
    for (LONG i = 0; i < ConsoleTable->count; ++i) {
      ConsoleRecord* console = ConsoleTable->records[i];
      ConsoleFree(console->handles);
      ReleaseLineStore(console);
      FreeScreenImage(&console->screenImage);
      ConsoleFree(console);
    }
    ConsoleFree(ConsoleTable->records);
    ConsoleFree(ConsoleTable);
  }
  ConsoleTable = nullptr;
  ConsolePlacement = {0, 79, 0, 27};
  UntitledCount = 0;
}
