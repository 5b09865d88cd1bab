// A report of where things are on the screen, for scripts that drive the
// program with real pointer clicks: OS2_LAYOUT_REPORT=FILE appends, each time
// a menu or a scroll bar is painted, one line per part:
//   KIND <TAB> x <TAB> y <TAB> width <TAB> height <TAB> LABEL
// in device pixels of the desktop, from its top-left corner. Menus give
// "bar" and "item" (the label is the item's text without "~" and its
// accelerator) and "pulldown" (labelled with the bar item it drops from);
// scroll bars give "scrollbar", "arrowup", "pageup", "slider", "pagedown" and
// "arrowdown" (labelled with the title of the window they belong to).
// Without the setting nothing is opened or written.
#pragma once

#include <string>

#include "pmwin/core/region.h"

// The setting asks for the report (read once).
bool LayoutReporting();
// Adds one line for a part at a rectangle of the screen.
void AddLayoutLine(std::string* lines, const char* kind, const IRect& screen, const std::string& label);
// Writes the lines of one window at once, so that a reader never sees half.
void WriteLayoutReport(const std::string& lines);
