// Inside the menu class: the items of a menu window and their layout, shared
// by the class procedure (menu.cpp) and menu mode (menu_mode.cpp).
#pragma once

#include <string>
#include <vector>

#include "pmwin/core/core.h"

struct MenuItem {
  USHORT style = 0;
  USHORT attr = 0;
  USHORT id = 0;
  HWND sub = 0;
  ULONG handle = 0;
  std::string text;
  IRect rect;  // window-local, top-down, set by the layout
};

struct MenuData {
  std::vector<MenuItem> items;
  int selected = -1;  // highlighted item while in menu mode
};

MenuData* MenuOf(HWND menu);
bool MenuIsBar(HWND menu);  // MS_ACTIONBAR or MS_TITLEBUTTON
bool MenuIsTitleButton(HWND menu);
void MenuLayout(HWND menu);  // item rectangles for the window's size
// The size a pull-down needs to show all its items.
void MenuPulldownSize(HWND menu, LONG* cx, LONG* cy);
int MenuItemAt(HWND menu, int x, int y);  // window-local top-down; -1 for none
bool MenuItemSelectable(const MenuItem& item);
void MenuSelect(HWND menu, int index);  // highlight (repaints)
