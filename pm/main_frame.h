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
  IDM_SAVE_AS = 201,
  IDM_SET_LINES = 202,
  IDM_EXIT = 203,
  IDM_CLEAR = 301,
  IDM_COPY = 302,
  IDM_ABOUT = 401,
};

int InitConsoleLayer();
void TermConsoleLayer();
MRESULT MainClientProc(HWND window, USHORT message, MPARAM mp1, MPARAM mp2);
void ActivateConsole(ConsoleRecord* console);
void SwitchHighlight(ConsoleRecord* newConsole, ConsoleRecord* oldConsole);
void RefitConsoles();
int SetConsoleTitle(ConsoleRecord* console, const char* text);
int SetAppTitle(const char* text);
int ShutDown();
