// Menu mode: one menu bar (or system-menu button) at a time is in use with at
// most one pull-down open. The mouse opens and follows items and chooses on
// release; the keyboard moves with the arrows, opens with Enter or Down, picks
// by mnemonic and closes with Esc; F10 and a lone Alt enter and leave it. A
// choice is posted: WM_COMMAND (or WM_SYSCOMMAND for system items) to the
// menu's owner, which for a frame's menus hands it to the client.
#include <algorithm>

#include "pmwin/core/menu.h"

namespace {

// Holds the state of menu mode, shared by all functions here through the single gMode.
// MenuModeStart sets the bar, MenuModeKey and MenuModeMouse move the selection, and OpenPulldown
// and ClosePulldown keep the open handle in step with what is shown. Choose ends the mode before
// it posts the command. The handles can outlive their windows, so they are looked up again before
// use, and MenuModeWindowGone clears them when a window goes.
struct Mode {
  HWND bar = 0;
  HWND open = 0;  // the pull-down shown
  bool mouseHeld = false;
};

Mode gMode;

HWND OwnerFrame(HWND menu) {
  Window* w = WinPtr(menu);
  return w ? (w->owner ? w->owner : w->parent) : 0;
}

// Moves to the next item that is no separator, wrapping at the ends: with three items, -1 from 0
// gives 2, and +1 from -1 gives 0. If all are separators the start is returned, and an empty menu
// gives -1.
int Step(MenuData* m, int from, int dir) {
  int n = (int)m->items.size();
  if (n == 0) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = ((i + dir) % n + n) % n;
    if (!(m->items[i].style & MIS_SEPARATOR)) return i;
  }
  return from;
}

void ClosePulldown() {
  if (!gMode.open) return;
  HWND sub = gMode.open;
  // Cleared before the window is hidden, so code run by the hiding already sees no open pull-down.
  gMode.open = 0;
  MenuSelect(sub, -1);
  if (WinPtr(sub)) CoreSetWindowPos(sub, 0, 0, 0, 0, 0, SWP_HIDE);
}

void OpenPulldown(int index, bool selectFirst) {
  MenuData* bar = MenuOf(gMode.bar);
  if (!bar || index < 0 || index >= (int)bar->items.size()) return;
  const MenuItem& it = bar->items[index];
  HWND sub = it.sub;
  if (!sub || !(it.style & MIS_SUBMENU) || (it.attr & MIA_DISABLED)) return;
  if (gMode.open == sub) return;
  ClosePulldown();
  // The id is copied because the WM_INITMENU handler may insert or remove items, which would leave
  // the reference dangling. For the same reason the bar, submenu and index are checked again after
  // the send.
  USHORT id = it.id;
  WinSendMsg(OwnerFrame(gMode.bar), WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(sub));
  Window* bw = WinPtr(gMode.bar);
  bar = MenuOf(gMode.bar);
  if (!bw || !bar || !WinPtr(sub) || index >= (int)bar->items.size()) return;
  LONG cx, cy;
  // Measured after WM_INITMENU, so that items the handler changed are counted.
  MenuPulldownSize(sub, &cx, &cy);
  IRect screen = ScreenRect(bw);
  const IRect& r = bar->items[index].rect;
  int H = CoreScreenHeight(), W = CoreScreenWidth();
  int left = screen.x0 + r.x0;
  int topDown = screen.y0 + r.y1 + (MenuIsTitleButton(gMode.bar) ? 0 : 1);
  // A pull-down that would pass the bottom of the screen opens above its item. On a screen 480
  // high, with the item at rows 400 to 420 and cy = 100, 421 + 100 is too much, so the top becomes
  // 300.
  if (topDown + cy > H) topDown = std::max(0, screen.y0 + r.y0 - (int)cy);
  // The inner max keeps the upper limit from going below 0 when the pull-down is wider than the
  // screen; std::clamp requires ordered limits.
  left = std::clamp(left, 0, std::max(0, W - (int)cx));
  // Window positions count from the bottom of the screen: a top of 300 with height 100 on a 480
  // high screen gives y = 80.
  CoreSetWindowPos(sub, HWND_TOP, left, H - (topDown + cy), cx, cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
  MenuLayout(sub);
  gMode.open = sub;
  MenuData* sm = MenuOf(sub);
  sm->selected = -1;
  if (selectFirst) MenuSelect(sub, Step(sm, -1, 1));
  if (Window* sw = WinPtr(sub)) CoreInvalidateAll(sw);
}

void Choose(HWND menu, int index, bool mouse) {
  MenuData* m = MenuOf(menu);
  if (!m || index < 0 || index >= (int)m->items.size()) return;
  // A copy, because the id is still needed after MenuModeEnd has run.
  const MenuItem it = m->items[index];
  if (!MenuItemSelectable(it)) return;
  if (it.style & MIS_SUBMENU) {
    if (menu == gMode.bar) OpenPulldown(index, !mouse);
    return;
  }
  bool system = (it.style & MIS_SYSCOMMAND) || WinQueryWindowUShort(gMode.bar, QWS_ID) == FID_SYSMENU;
  // The owner and the system flag must be read before MenuModeEnd, which clears gMode.bar.
  // Posting, not sending, lets the command run after this input has been handled.
  HWND owner = OwnerFrame(gMode.bar);
  MenuModeEnd();
  WinPostMsg(owner, system ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(it.id), MPFROM2SHORT(2, mouse ? TRUE : FALSE));
}

// The local coordinates are written only when the result is true.
bool Inside(HWND hwnd, int x, int y, int* lx, int* ly) {
  Window* w = WinPtr(hwnd);
  if (!w || !IsShownTree(w)) return false;
  IRect s = ScreenRect(w);
  if (!s.containsPoint(x, y)) return false;
  *lx = x - s.x0;
  *ly = y - s.y0;
  return true;
}

}  // namespace

bool MenuModeActive() { return gMode.bar && WinPtr(gMode.bar); }

void MenuModeStart(HWND menuBar, int item, bool open, bool keyboard) {
  if (!MenuOf(menuBar)) return;
  if (gMode.bar && gMode.bar != menuBar) MenuModeEnd();
  gMode.bar = menuBar;
  // Opening with the mouse means the button is still down, so the coming release may choose an
  // item.
  gMode.mouseHeld = open && !keyboard;
  MenuData* m = MenuOf(menuBar);
  if (item < 0 || item >= (int)m->items.size()) item = m->items.empty() ? -1 : 0;
  MenuSelect(menuBar, item);
  // The bar's look depends on whether the mode is active, not only on the selection, so it is
  // repainted even if MenuSelect changed nothing.
  if (Window* w = WinPtr(menuBar)) CoreInvalidateAll(w);
  // Opened from the keyboard the pull-down shows its first item highlighted,
  // so Enter chooses it and the arrows move from there.
  if (open) OpenPulldown(item, keyboard);
}

void MenuModeEnd() {
  HWND bar = gMode.bar;
  ClosePulldown();
  // The mode is reset before the bar is repainted, and the local copy of the handle is what still
  // reaches it.
  gMode = Mode{};
  if (MenuOf(bar)) {
    MenuSelect(bar, -1);
    if (Window* w = WinPtr(bar)) CoreInvalidateAll(w);
  }
}

void MenuModeWindowGone(HWND hwnd) {
  if (gMode.bar == hwnd) {
    // The bar is forgotten first and its pull-down then hidden. When the pull-down itself goes,
    // only its handle is dropped, as there is nothing left to hide.
    gMode.bar = 0;
    ClosePulldown();
    gMode = Mode{};
  } else if (gMode.open == hwnd) {
    gMode.open = 0;
  }
}

void CoreResetMenus() { gMode = Mode{}; }

bool MenuModeKey(const QMSG& q) {
  USHORT fs = SHORT1FROMMP(q.mp1);
  // Releases are used up as well. Every path here returns true, so no key reaches the windows
  // during menu mode.
  if (fs & KC_KEYUP) return true;
  USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(q.mp2) : 0;
  char ch = (fs & KC_CHAR) ? (char)CHAR1FROMMP(q.mp2) : 0;
  MenuData* bar = MenuOf(gMode.bar);
  if (!bar) return true;
  MenuData* sub = gMode.open ? MenuOf(gMode.open) : nullptr;
  bool titleButton = MenuIsTitleButton(gMode.bar);
  switch (vk) {
    case VK_ESC:
      // With a bar, the first Esc closes the pull-down and a second ends the mode. A title button
      // has no neighbours to move to, so one Esc ends it.
      if (sub && !titleButton) {
        ClosePulldown();
      } else {
        MenuModeEnd();
      }
      return true;
    case VK_F10:
    case VK_ALT: MenuModeEnd(); return true;
    case VK_LEFT:
    case VK_RIGHT: {
      if (titleButton) return true;
      int next = Step(bar, bar->selected, vk == VK_LEFT ? -1 : 1);
      // Remembered before closing, so that the neighbour's pull-down opens only if one was
      // showing.
      bool wasOpen = sub != nullptr;
      ClosePulldown();
      MenuSelect(gMode.bar, next);
      if (wasOpen) OpenPulldown(next, true);
      return true;
    }
    case VK_DOWN:
    case VK_UP:
      if (!sub) {
        OpenPulldown(bar->selected, true);
        // Opening highlights the first item; one step back from index 0 then wraps to the last.
        if (vk == VK_UP && gMode.open) MenuSelect(gMode.open, Step(MenuOf(gMode.open), 0, -1));
      } else {
        MenuSelect(gMode.open, Step(sub, sub->selected, vk == VK_UP ? -1 : 1));
      }
      return true;
    case VK_NEWLINE:
    case VK_ENTER:
      if (sub && sub->selected >= 0)
        Choose(gMode.open, sub->selected, false);
      else
        Choose(gMode.bar, bar->selected, false);
      return true;
    default: break;
  }
  if (ch && !(fs & KC_CTRL)) {
    if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
    // An open pull-down takes the letters; the bar's mnemonics work only while none is open.
    HWND menu = gMode.open ? gMode.open : gMode.bar;
    MenuData* m = MenuOf(menu);
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (PmMnemonic(m->items[i].text.c_str()) != ch) continue;
      if (menu == gMode.bar) {
        MenuSelect(gMode.bar, (int)i);
        if (m->items[i].style & MIS_SUBMENU)
          OpenPulldown((int)i, true);
        else
          Choose(gMode.bar, (int)i, false);
      } else {
        MenuSelect(menu, (int)i);
        Choose(menu, (int)i, false);
      }
      return true;
    }
  }
  return true;
}

bool MenuModeMouse(ULONG msg, int x, int y) {
  MenuData* bar = MenuOf(gMode.bar);
  if (!bar) return false;
  int lx, ly;
  // The pull-down is tested before the bar, so it wins where the two overlap.
  bool inSub = gMode.open && Inside(gMode.open, x, y, &lx, &ly);
  int subItem = inSub ? MenuItemAt(gMode.open, lx, ly) : -1;
  bool inBar = !inSub && Inside(gMode.bar, x, y, &lx, &ly);
  int barItem = inBar ? (MenuIsTitleButton(gMode.bar) ? 0 : MenuItemAt(gMode.bar, lx, ly)) : -1;
  bool press = msg == WM_BUTTON1DOWN || msg == WM_BUTTON1DBLCLK || msg == WM_BUTTON2DOWN || msg == WM_BUTTON3DOWN;
  bool release = msg == WM_BUTTON1UP;
  if (msg == WM_MOUSEMOVE) {
    if (inSub) {
      MenuSelect(gMode.open, subItem);
    } else if (barItem >= 0 && barItem != bar->selected && (gMode.open || gMode.mouseHeld)) {
      MenuSelect(gMode.bar, barItem);
      ClosePulldown();
      OpenPulldown(barItem, false);
    } else if (gMode.open && !inBar) {
      MenuSelect(gMode.open, -1);
    }
    return true;
  }
  if (press) {
    gMode.mouseHeld = msg != WM_BUTTON2DOWN && msg != WM_BUTTON3DOWN;
    if (inSub) {
      MenuSelect(gMode.open, subItem);
      return true;
    }
    if (barItem >= 0) {
      if (barItem == bar->selected && gMode.open) {
        MenuModeEnd();  // a second press on the open item closes it
      } else {
        MenuSelect(gMode.bar, barItem);
        ClosePulldown();
        OpenPulldown(barItem, false);
        // An item without a pull-down is chosen by the release, which requires this flag.
        if (!(bar->items[barItem].style & MIS_SUBMENU)) gMode.mouseHeld = true;
      }
      return true;
    }
    MenuModeEnd();  // a press anywhere else ends menu mode and is used up
    return true;
  }
  if (release) {
    // A release over a bar item with a submenu chooses nothing, so a plain click leaves the
    // pull-down open for a second click.
    bool held = gMode.mouseHeld;
    gMode.mouseHeld = false;
    if (inSub && subItem >= 0) {
      Choose(gMode.open, subItem, true);
    } else if (held && barItem >= 0 && !(bar->items[barItem].style & MIS_SUBMENU)) {
      Choose(gMode.bar, barItem, true);
    }
    return true;
  }
  return true;
}
