// What the dialog manager, the message box and the file dialog share with the
// control classes (static text, button, entry field, list box).
#pragma once

#include <string>
#include <vector>

#include "os2win.h"
#include "pmwin/core/pmwin_internal.h"

// WM_COMMAND's mp2 low short: where the command came from.
#define CMDSRC_OTHER 0
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3

// List box extras of ours: the top item and the item under a point.
#define LIT_SORTASCENDING (-2)
#define LM_SETTOPINDEX 0x016A
#define LM_QUERYTOPINDEX 0x016B

// The window procedures, entered into the core's class table by control_classes.cpp.
MRESULT EXPENTRY StaticTextWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ButtonWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY EntryFieldWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ListBoxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The predefined classes of the controls (WC_* low 16 bits).
enum : USHORT { PM_CLASS_BUTTON = 3, PM_CLASS_STATIC = 5, PM_CLASS_ENTRYFIELD = 6, PM_CLASS_LISTBOX = 7 };

// Which class a window belongs to, as far as the dialog manager asks.
bool PmIsPushButton(HWND hwnd);  // a WC_BUTTON that is not a check box
bool PmIsCheckBox(HWND hwnd);
inline bool PmIsEntryField(HWND hwnd) { return PmIsOfBuiltinClass(hwnd, PM_CLASS_ENTRYFIELD); }
inline bool PmIsStaticText(HWND hwnd) { return PmIsOfBuiltinClass(hwnd, PM_CLASS_STATIC); }

// Breaks text into lines no wider than `width` pixels in the system font:
// at line feeds, and where a line would pass the width, at the blanks before
// the word that does not fit (those blanks go with the break); every other
// blank is kept, leading ones and runs included. A word wider than the line
// is broken between characters. Carriage returns are dropped.
std::vector<std::string> PmWrapText(const std::string& text, int width, bool mnemonic);

// The button's "pushed" look and the click it sends (as when the user
// released the mouse over it, or pressed Enter or Space on it); a check box
// is clicked as by the space bar.
void PmButtonClick(HWND button);
