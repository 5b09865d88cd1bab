// The frame creation flags of the program's two kinds of frame, for the window
// layer's tests that build frames like them.
#pragma once

#include "os2.h"

// The main frame: no frame menu (its bar is built by hand), in the task list.
constexpr ULONG MAIN_FRAME_FCF =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST;
// A console frame: a vertical scroll bar, no menu, task list or shell position.
constexpr ULONG CONSOLE_FRAME_FCF =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_VERTSCROLL;
static_assert(MAIN_FRAME_FCF == 0xC3B && CONSOLE_FRAME_FCF == 0x7B);
