// The window layer's display: opened when the first window is created.
#pragma once

#include <string>

#include "display/driver.h"
#include "os2def.h"

// Opens the display on first use; false (and the reason) when there is none.
bool PmDisplayAvailable();
const std::string& PmDisplayError();
// Why the first window could not be made (the first cause noted wins), for
// WinQueryStartFailure.
void PmNoteStartFailure(ULONG kind, const std::string& text);
// The driver in use, or null before the display is open or without one.
const DisplayDriver* PmDisplayDriver();
// Composes every damaged area, presents it and flushes the driver now (the
// layer does this by itself before it sleeps; tests call it before reading
// the screen).
void PmDisplayFlush();
// Scrolls presented as moves of what is shown (the default, unless
// OS2_SCROLL_MOVES=0), or by composing the scrolled area afresh (false):
// the two give the same frames; tests compare them.
void PmSetScrollMoves(bool on);
