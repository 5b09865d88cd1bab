// The console layer's PM shell: start-up and teardown, the main frame with
// its menu bar built item by item, the main client's messages, the activation
// of consoles (check mark, title-bar highlight, cursor), refitting the console
// windows when the main frame changes size, and the title and shut-down
// operations of the hook table.
#include "pm/main_frame.h"

#include "console/registry.h"
#include "pm/console_selection.h"
#include "pm/console_view.h"
#include "pm/find_dialog.h"
#include "pm/keyboard.h"
#include "pm/lines_dialog.h"
#include "pm/menu_commands.h"
#include "pm/pump.h"
#include "pm/time_column.h"

HAB hab = NULLHANDLE;
HMQ hmq = NULLHANDLE;
HWND hwndMainFrame = NULLHANDLE;
HWND hwndMainClient = NULLHANDLE;
HWND hwndWindowsMenu = NULLHANDLE;

namespace {

constexpr ULONG MAIN_FRAME_FLAGS =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST;
static_assert(MAIN_FRAME_FLAGS == 0xC3B, "the main frame has no frame menu: its bar is built by hand");

// The position changes of the main client that move the consoles' room.
constexpr ULONG REFIT_MASK = SWP_SIZE | SWP_NOADJUST | SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE;
static_assert(REFIT_MASK == 0x1C41, "refit on size and state changes");

void InsertMenuItem(HWND menu, SHORT position, USHORT style, USHORT id, HWND submenu, const char* text) {
  MENUITEM item = {};
  item.iPosition = position;
  item.afStyle = style;
  item.afAttribute = 0;
  item.id = id;
  item.hwndSubMenu = submenu;
  item.hItem = 0;
  MRESULT result = WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
  // A menu that cannot be built leaves a program nobody can drive.
  if (static_cast<SHORT>(SHORT1FROMMR(result)) == MIT_ERROR) CrtAbort();
}

void BuildMenus() {
  HWND bar = WinCreateMenu(hwndMainFrame, nullptr);
  WinSetWindowBits(bar, QWL_STYLE, MS_ACTIONBAR, MS_ACTIONBAR);

  HWND file = WinCreateMenu(bar, nullptr);
  InsertMenuItem(file, 0, MIS_TEXT, IDM_SAVE_AS, NULLHANDLE, "Save As...");
  InsertMenuItem(file, 1, MIS_TEXT, IDM_SAVE_WITH_TIMES, NULLHANDLE, "Save ~With Times As...");
  InsertMenuItem(file, 2, MIS_TEXT, IDM_SET_LINES, NULLHANDLE, "Set Lines Between Clears...");
  InsertMenuItem(file, 3, MIS_SEPARATOR, 0, NULLHANDLE, nullptr);
  InsertMenuItem(file, 4, MIS_TEXT, IDM_EXIT, NULLHANDLE, "Exit");
  InsertMenuItem(bar, 0, MIS_TEXT | MIS_SUBMENU, IDM_FILE, file, "~File");

  HWND edit = WinCreateMenu(bar, nullptr);
  InsertMenuItem(edit, 0, MIS_TEXT, IDM_CLEAR, NULLHANDLE, "Clear");
  InsertMenuItem(edit, 1, MIS_TEXT, IDM_COPY, NULLHANDLE, "Copy");
  InsertMenuItem(edit, 2, MIS_SEPARATOR, 0, NULLHANDLE, nullptr);
  InsertMenuItem(edit, 3, MIS_TEXT, IDM_FIND, NULLHANDLE, "Find...\tCtrl+F");
  InsertMenuItem(edit, 4, MIS_TEXT, IDM_FIND_NEXT, NULLHANDLE, "Find Next\tF3");
  InsertMenuItem(edit, 5, MIS_TEXT, IDM_FIND_PREVIOUS, NULLHANDLE, "Find Previous\tShift+F3");
  InsertMenuItem(bar, 1, MIS_SUBMENU, IDM_EDIT, edit, "~Edit");

  // The column of times: one of the three is checked (ShowTimes).
  HWND view = WinCreateMenu(bar, nullptr);
  InsertMenuItem(view, 0, MIS_TEXT, IDM_TIMES_CLOCK, NULLHANDLE, "~Clock Times");
  InsertMenuItem(view, 1, MIS_TEXT, IDM_TIMES_SINCE, NULLHANDLE, "Times ~Since Previous Line");
  InsertMenuItem(view, 2, MIS_TEXT, IDM_TIMES_NONE, NULLHANDLE, "~No Times");
  InsertMenuItem(bar, 2, MIS_SUBMENU, IDM_VIEW, view, "~View");

  hwndWindowsMenu = WinCreateMenu(bar, nullptr);
  InsertMenuItem(bar, 3, MIS_SUBMENU, IDM_WINDOWS, hwndWindowsMenu, "~Windows");

  HWND help = WinCreateMenu(bar, nullptr);
  InsertMenuItem(help, 0, MIS_TEXT, IDM_ABOUT, NULLHANDLE, "About");
  InsertMenuItem(bar, 4, MIS_SUBMENU, IDM_HELP, help, "~Help");
}

void SetWindowsItem(const ConsoleRecord* console, USHORT attribute) {
  MENUITEM item = {};
  item.iPosition = 0;
  item.afStyle = MIS_TEXT;
  item.afAttribute = attribute;
  item.id = WindowsMenuId(console);
  item.hwndSubMenu = NULLHANDLE;
  item.hItem = 0;
  WinSendMsg(hwndWindowsMenu, MM_SETITEM, MPFROM2SHORT(0, FALSE), MPFROMP(&item));
}

void SetTitleHighlight(const ConsoleRecord* console, BOOL on) {
  WinSendMsg(WinWindowFromID(console->frameWindow, FID_TITLEBAR), TBM_SETHILITE, MPFROMSHORT(on), MPVOID);
}

// No window, or one whose top-level window is the main frame.
bool InsideMainFrame(HWND window) {
  while (window && window != hwndMainFrame) {
    HWND parent = WinQueryWindow(window, QW_PARENT);
    if (!parent || parent == HWND_DESKTOP) return false;
    window = parent;
  }
  return true;
}

void RunCommand(USHORT id) {
  if (id >= IDM_WINDOW_BASE) {
    ConsoleRecord* console = FindConsole(static_cast<LONG>(id) - IDM_WINDOW_BASE);
    if (!console) return;
    ActivateConsole(console);
    SWP swp;
    WinQueryWindowPos(console->frameWindow, &swp);
    if (swp.fl & SWP_MINIMIZE)
      WinSetWindowPos(console->frameWindow, swp.hwndInsertBehind, swp.x, swp.y, swp.cx, swp.cy, SWP_RESTORE);
    return;
  }
  ConsoleRecord* active = ActiveConsole();
  switch (id) {
    case IDM_SAVE_AS:
      if (active) SaveConsoleAs(active);
      break;
    case IDM_SAVE_WITH_TIMES:
      if (active) SaveConsoleAs(active, true);
      break;
    case IDM_TIMES_CLOCK: ShowTimes(TIMES_CLOCK); break;
    case IDM_TIMES_SINCE: ShowTimes(TIMES_SINCE); break;
    case IDM_TIMES_NONE: ShowTimes(TIMES_NONE); break;
    case IDM_SET_LINES: RunLinesDialog(); break;
    case IDM_EXIT: WinSendMsg(hwndMainFrame, WM_CLOSE, MPVOID, MPVOID); break;
    case IDM_CLEAR:
      if (active && active->readingInput == 0) ClearConsole(active);
      break;
    case IDM_COPY:
      // What the user selected, as Ctrl+Shift+C copies it; else the text.
      if (active && !CopySelection(active)) CopyConsoleToClipboard(active);
      break;
    case IDM_ABOUT: ShowAbout(hwndMainClient); break;
    case IDM_FIND:
      if (active) OpenFindDialog();
      break;
    case IDM_FIND_NEXT:
    case IDM_FIND_PREVIOUS:
      if (active) FindAgain(id == IDM_FIND_NEXT ? 1 : -1);
      break;
    default: break;
  }
}

}  // namespace

HWND ConsoleMainClient() { return hwndMainClient; }

void AddWindowsItem(const ConsoleRecord* console, SHORT position, const char* title) {
  InsertMenuItem(hwndWindowsMenu, position, MIS_TEXT, WindowsMenuId(console), NULLHANDLE, title);
}

void RemoveWindowsItem(const ConsoleRecord* console) {
  WinSendMsg(hwndWindowsMenu, MM_DELETEITEM, MPFROM2SHORT(WindowsMenuId(console), FALSE), MPVOID);
}

int InitConsoleLayer() {
  InstallConsoleWindow(ConsoleWindowOps{ConsoleMainClient, ChooseFont, DrawRow, DrawLine, ScrollRows, UpdateScrollBar,
                                        AddWindowsItem, RemoveWindowsItem, ReportOutOfMemory});
  hab = WinInitialize(0);
  if (!hab) return 0;
  hmq = WinCreateMsgQueue(hab, 0);
  if (!hmq) return 0;
  if (!WinRegisterClass(hab, CONSOLE_CLASS, ConsoleWindowProc, CS_SIZEREDRAW, 0)) return 0;
  // The window procedure searches the table for every message of a console
  // window, so it must exist before the first window of the class.
  CreateConsoleTable();

  ULONG frameFlags = MAIN_FRAME_FLAGS;
  HWND client = NULLHANDLE;
  hwndMainFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE | WS_CLIPCHILDREN, &frameFlags, CONSOLE_CLASS, "", 0,
                                     NULLHANDLE, 0, &client);
  if (!hwndMainFrame) return 0;

  HPOINTER icon = WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, TRUE);
  WinSendMsg(hwndMainFrame, WM_SETICON, MPFROMLONG(icon), MPVOID);
  WinSetWindowPos(hwndMainFrame, HWND_TOP, 0, 0, 0, 0, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MAXIMIZE);

  hwndMainClient = client;
  WinUpdateWindow(hwndMainClient);

  BuildMenus();
  ShowTimes(TimesFromEnvironment());
  WinSendMsg(hwndMainFrame, WM_UPDATEFRAME, MPVOID, MPVOID);

  OpenConsole("Standard IO", 0, 1, 2, -1);
  WinUpdateWindow(hwndMainFrame);

  SWP swp;
  WinQueryWindowPos(hwndMainClient, &swp);
  WinSetWindowPos(hwndMainClient, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                  SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_MAXIMIZE);
  return 1;
}

void TermConsoleLayer() {
  if (hwndMainClient) WinDestroyWindow(hwndMainClient);
  if (hmq) WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  hwndMainClient = NULLHANDLE;
  hwndMainFrame = NULLHANDLE;
  hwndWindowsMenu = NULLHANDLE;
  hmq = NULLHANDLE;
  hab = NULLHANDLE;
}

MRESULT MainClientProc(HWND window, USHORT message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_SETFOCUS: {
      // Only the marks come and go with the application's focus; the active
      // console stays the same.
      ConsoleRecord* active = ActiveConsole();
      if (!active) return MRFROMLONG(0);
      if (SHORT1FROMMP(mp2))
        SwitchHighlight(active, nullptr);
      else
        SwitchHighlight(nullptr, active);
      return MRFROMLONG(0);
    }

    case WM_COMMAND: RunCommand(SHORT1FROMMP(mp1)); break;

    case WM_PAINT: {
      RECTL update;
      HPS hps = WinBeginPaint(window, NULLHANDLE, &update);
      WinFillRect(hps, &update, CLR_DARKGRAY);
      WinEndPaint(hps);
      break;
    }

    case WM_WINDOWPOSCHANGED: {
      const SWP* newPosition = static_cast<const SWP*>(PVOIDFROMMP(mp1));
      if (newPosition && (newPosition->fl & 0xFFFF & REFIT_MASK)) RefitConsoles();
      break;
    }

    case WM_CHAR: return MainClientChar(window, mp1, mp2);

    default: break;
  }
  return WinDefWindowProc(window, message, mp1, mp2);
}

void ActivateConsole(ConsoleRecord* console) {
  ConsoleRecord* previous = nullptr;
  if (ConsoleTable) {
    for (LONG i = 0; i < ConsoleTable->count; ++i) {
      ConsoleRecord* c = ConsoleTable->records[i];
      if (c->flags & CRF_ACTIVE) {
        c->flags &= static_cast<UCHAR>(~CRF_ACTIVE);
        previous = c;
        break;
      }
    }
  }
  console->flags |= CRF_ACTIVE;
  if (previous == console) previous = nullptr;
  SwitchHighlight(console, previous);
}

void SwitchHighlight(ConsoleRecord* newConsole, ConsoleRecord* oldConsole) {
  if (oldConsole) {
    SetWindowsItem(oldConsole, 0);
    if (oldConsole->cursorType != 2) SetCursorShape(oldConsole, 3);
    SetTitleHighlight(oldConsole, FALSE);
    // The main client asks for the focus, but not back from a window outside
    // the main frame that is taking it right now (a dialog or box being
    // shown): the focus must be able to leave the application's frame.
    if (InsideMainFrame(WinQueryFocus(HWND_DESKTOP))) WinSetFocus(HWND_DESKTOP, hwndMainClient);
  }
  if (!newConsole) return;
  // The main frame ends as the active top-level window.
  WinSetActiveWindow(HWND_DESKTOP, newConsole->frameWindow);
  WinSetActiveWindow(HWND_DESKTOP, hwndMainClient);
  SetWindowsItem(newConsole, MIA_CHECKED);
  if (newConsole->cursorType != 2) {
    SetCursorShape(newConsole, newConsole->cursorType);
    PlaceCursor(newConsole);
  }
  SetTitleHighlight(newConsole, TRUE);
}

void RefitConsoles() {
  SWP mainPosition;
  WinQueryWindowPos(hwndMainFrame, &mainPosition);
  const LONG W = mainPosition.cx;
  // The height consoles are fitted to is the main client's, below the menu
  // bar (and the title bar, where the frame draws its own): fitted to the
  // whole frame, a console could keep its top under the menu bar, its title
  // bar out of reach of the mouse.
  SWP clientPosition;
  WinQueryWindowPos(hwndMainClient, &clientPosition);
  const LONG H = clientPosition.cy;

  LONG shift = 0;  // in character widths
  LONG gap = 3;    // in line heights
  bool moved = false;
  if (!ConsoleTable) return;
  for (LONG i = 0; i < ConsoleTable->count; ++i) {
    ConsoleRecord* console = ConsoleTable->records[i];
    SWP swp;
    WinQueryWindowPos(console->frameWindow, &swp);
    const LONG w = console->charWidth;
    const LONG h = console->lineHeight;
    if (swp.fl & SWP_MAXIMIZE) {
      // Through the minimised state and back, so it takes the new room.
      WinSetWindowPos(console->frameWindow, NULLHANDLE, swp.x, swp.y, swp.cx, swp.cy, SWP_MINIMIZE);
      WinSetWindowPos(console->frameWindow, NULLHANDLE, swp.x, swp.y, swp.cx, swp.cy, SWP_MAXIMIZE);
      continue;
    }
    if (swp.fl & SWP_MINIMIZE) continue;

    LONG x = swp.x, y = swp.y, cx = swp.cx, cy = swp.cy;
    if (x + cx > W) {
      x = shift * w - 4;
      cx = W - shift * w + 4;
      moved = true;
    }
    if (y + cy > H) {
      y = 0;
      cy = H - gap * h;
      moved = true;
    }
    // Once one console has moved, every later one is placed again and the
    // cascade grows, so moved consoles do not land on top of each other.
    if (moved) {
      WinSetWindowPos(console->frameWindow, NULLHANDLE, x, y, cx, cy, SWP_RESTORE | SWP_MOVE | SWP_SIZE);
      shift += 4;
      gap += 4;
    }
  }
}

int SetConsoleTitle(ConsoleRecord* console, const char* text) {
  return static_cast<int>(WinSetWindowText(console->frameWindow, text));
}

int SetAppTitle(const char* text) { return static_cast<int>(WinSetWindowText(hwndMainFrame, text)); }

int ShutDown() {
  WinSetWindowPos(hwndMainFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
  WinSendMsg(hwndMainFrame, WM_CLOSE, MPVOID, MPVOID);
  return 0;
}
