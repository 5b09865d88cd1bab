// The console layer's PM shell: start-up and teardown, the main frame and its
// menus, the main client's messages, activation of consoles and refitting.
#pragma once

#include "console/console_window.h"

extern HAB hab;
extern HMQ hmq;
extern HWND hwndMainFrame;
extern HWND hwndMainClient;
extern HWND hwndWindowsMenu;

enum : USHORT {
  IDM_FILE = 101,
  IDM_EDIT = 102,
  IDM_WINDOWS = 103,
  IDM_HELP = 104,
  IDM_VIEW = 105,
  IDM_SAVE_AS = 201,
  IDM_SET_LINES = 202,
  IDM_EXIT = 203,
  IDM_SAVE_WITH_TIMES = 204,
  IDM_CLEAR = 301,
  IDM_COPY = 302,
  IDM_FIND = 303,
  IDM_FIND_NEXT = 304,
  IDM_FIND_PREVIOUS = 305,
  IDM_ABOUT = 401,
  IDM_TIMES_CLOCK = 501,
  IDM_TIMES_SINCE = 502,
  IDM_TIMES_NONE = 503,
};

// Starts the window layer, the console class, the main frame with its menus
// and "Standard IO" on handles 0-2. 0 when any of it cannot be made.
int InitConsoleLayer();
// Destroys the main window and the queue and ends the window layer.
void TermConsoleLayer();
// The console layer's window operations kept by the main frame: the main
// client (parent and owner of every console window, none before start-up)
// and the console's item in the ~Windows menu (a menu that refuses it ends
// the program).
HWND ConsoleMainClient();
void AddWindowsItem(const ConsoleRecord* console, SHORT position, const char* title);
void RemoveWindowsItem(const ConsoleRecord* console);
// The main client's messages (ConsoleWindowProc passes them on).
MRESULT MainClientProc(HWND window, USHORT message, MPARAM mp1, MPARAM mp2);
// Makes the console the active one (CRF_ACTIVE); the marks move to it from
// the console active before (SwitchHighlight).
void ActivateConsole(ConsoleRecord* console);
// Moves the marks of the active console (the checked ~Windows item, the
// title-bar highlight, the cursor) from oldConsole to newConsole; either may
// be none.
void SwitchHighlight(ConsoleRecord* newConsole, ConsoleRecord* oldConsole);
// Fits the console windows into the main client after it changed size.
void RefitConsoles();
// The hook table's title operations and its shut-down.
// Sets the title of the console's frame window; the window call's result.
int SetConsoleTitle(ConsoleRecord* console, const char* text);
// Sets the title of the main frame; the window call's result.
int SetAppTitle(const char* text);
// Minimises the main frame and sends it WM_CLOSE. Gives 0.
int ShutDown();
