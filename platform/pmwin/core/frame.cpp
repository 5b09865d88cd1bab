// Frame windows: WinCreateStdWindow, the frame controls made from FCF_ flags
// (system menu, title bar, min/max buttons, vertical scroll bar) and their
// layout (again on WM_UPDATEFRAME once a menu bar is there), the border and
// its sizing by mouse, the minimised icon at the bottom of the parent, the
// maximised frame filling its parent, system commands, and the desktop.
#include <algorithm>
#include <new>

#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

// Builds a frame as a window whose title row, menu bar, scroll bar and client are children found
// by FID_ id. WinCreateStdWindow makes the frame hidden, WM_CREATE adds the controls at zero size,
// and the client follows; PmLayoutFrame then gives each its place. Later size changes come back as
// WM_SIZE and run the layout again. System commands, from the menu or a double click, go through
// SysCommand to CoreSetWindowPos, the tracking code or menu mode. Sends and moves can run handlers
// that destroy windows, so code that goes on afterwards looks its Window up again.
void RegisterFrameControlClasses();  // frame_controls.cpp

namespace {

constexpr uint32_t kDesktopRgb = 0x3F7A8C;
// A minimised frame's tile, in pixels at scale 1.
constexpr int kIconTileCx = 84, kIconTileCy = 64, kIconGap = 4;

// A top-level frame that is a window of the desktop's own: the window
// manager draws its border, title bar and buttons.
bool FramedByWindowManager(const Window* w) { return w->parent == HWND_DESKTOP && CoreSeparateWindows(); }

// Zero under the window manager whatever the style says, which also turns off border painting,
// mouse sizing and the overhang of a maximised frame. Otherwise the sizing border wins over the
// dialog border, and that over the thin one.
int BorderOf(const Window* w) {
  if (FramedByWindowManager(w)) return 0;
  if (w->style & FS_SIZEBORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
  if (w->style & FS_DLGBORDER) return DevicePixels(3);
  if (w->style & FS_BORDER) return DevicePixels(1);
  return 0;
}

// Also the side of the square title buttons, the reach of the sizing corners and the base of a
// frame's minimum size.
int TitleHeight() { return WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR); }

// Sizes below zero, as a frame too small for its controls gives, become zero. A child already in
// place is left alone, so repeating a layout moves nothing.
void Place(HWND child, LONG x, LONG y, LONG cx, LONG cy) {
  Window* c = WinPtr(child);
  if (!c) return;
  cx = std::max<LONG>(cx, 0);
  cy = std::max<LONG>(cy, 0);
  if (c->x == x && c->y == y && c->cx == cx && c->cy == cy) return;
  CoreSetWindowPos(child, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
}

void CreateControls(HWND frame, ULONG fcf) {
  Window* f = WinPtr(frame);
  if (!f) return;
  // Kept because the system menu's greying, the minimum size and the task list title read the
  // flags later.
  f->fcf = fcf;
  if (fcf & FCF_SIZEBORDER)
    f->style |= FS_SIZEBORDER;
  else if (fcf & FCF_DLGBORDER)
    f->style |= FS_DLGBORDER;
  else if (fcf & FCF_BORDER)
    f->style |= FS_BORDER;
  // Copied before any child is made: f is not used after this, so nothing below depends on the
  // frame surviving the creations and messages.
  std::string title = f->text;
  if (fcf & FCF_SYSMENU) {
    HWND sys = WinCreateWindow(frame, WC_MENU, nullptr, WS_VISIBLE | MS_TITLEBUTTON, 0, 0, 0, 0, frame, HWND_TOP,
                               FID_SYSMENU, nullptr, nullptr);
    // The pull-down is filled first, then hung under the single SC_SYSMENU item of the title
    // button.
    HWND pull = WinCreateMenu(sys, nullptr);
    struct Item {
      USHORT id;
      const char* text;
      USHORT style;
    };
    const Item items[] = {{SC_RESTORE, "~Restore\tAlt+F5", MIS_TEXT},    {SC_MOVE, "~Move\tAlt+F7", MIS_TEXT},
                          {SC_SIZE, "~Size\tAlt+F8", MIS_TEXT},          {SC_MINIMIZE, "Mi~nimize\tAlt+F9", MIS_TEXT},
                          {SC_MAXIMIZE, "Ma~ximize\tAlt+F10", MIS_TEXT}, {0, nullptr, MIS_SEPARATOR},
                          {SC_CLOSE, "~Close\tAlt+F4", MIS_TEXT}};
    for (const Item& it : items) {
      // MIT_END appends, so the array's order is the menu's order. MIS_SYSCOMMAND makes a choice
      // arrive as WM_SYSCOMMAND, which the frame handles itself; as WM_COMMAND it would go to the
      // client.
      MENUITEM mi{MIT_END, (USHORT)(it.style | (it.style == MIS_TEXT ? MIS_SYSCOMMAND : 0)), 0, it.id, 0, 0};
      WinSendMsg(pull, MM_INSERTITEM, &mi, (MPARAM)it.text);
    }
    MENUITEM top{0, MIS_SUBMENU | MIS_SYSCOMMAND | MIS_BITMAP, 0, SC_SYSMENU, pull, 0};
    WinSendMsg(sys, MM_INSERTITEM, &top, nullptr);
  }
  if (fcf & FCF_TITLEBAR)
    WinCreateWindow(frame, WC_TITLEBAR, title.c_str(), WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP, FID_TITLEBAR, nullptr,
                    nullptr);
  if (fcf & (FCF_MINBUTTON | FCF_MAXBUTTON)) {
    // Bit 1 is the minimise button, bit 2 the maximise button. PmLayoutFrame counts these style
    // bits for the width: both give 3, hence two title heights.
    ULONG which = ((fcf & FCF_MINBUTTON) ? 1 : 0) | ((fcf & FCF_MAXBUTTON) ? 2 : 0);
    WinCreateWindow(frame, (PCSZ)(uintptr_t)(0xffff0000U | PM_CLASS_MINMAX), nullptr, WS_VISIBLE | which, 0, 0, 0, 0,
                    frame, HWND_TOP, FID_MINMAX, nullptr, nullptr);
  }
  if (fcf & FCF_VERTSCROLL)
    WinCreateWindow(frame, WC_SCROLLBAR, nullptr, WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, frame, HWND_TOP, FID_VERTSCROLL,
                    nullptr, nullptr);
}

// Which border edges a point of the frame (PM terms) lies on: 1 left, 2 right, 4 bottom, 8 top.
int EdgesAt(const Window* f, int x, int y) {
  int b = BorderOf(f);
  if (!(f->style & FS_SIZEBORDER) || b == 0) return 0;
  const int corner = TitleHeight();
  int e = 0;
  if (x < b) e |= 1;
  if (x >= f->cx - b) e |= 2;
  if (y < b) e |= 4;
  if (y >= f->cy - b) e |= 8;
  // Near a corner, a hit on one edge takes the other edge too. With a border of 4, a corner of 20
  // and a frame 200 by 100, point (2, 90) starts as 1 and becomes 9, the top left corner; (2, 50)
  // stays 1. Points inside the border give 0 even close to a corner.
  if (e & (1 | 2)) {
    if (y < corner) e |= 4;
    if (y >= f->cy - corner) e |= 8;
  }
  if (e & (4 | 8)) {
    if (x < corner) e |= 1;
    if (x >= f->cx - corner) e |= 2;
  }
  return e;
}

// Canvas rows count down from the top, unlike the PM coordinates of EdgesAt and PmLayoutFrame. A
// minimised frame is painted as a tile with icon and title; its children have no size then.
void PaintFrame(HWND hwnd) {
  Window* f = WinPtr(hwnd);
  PmCanvas c;
  if (!PmBeginPaintCanvas(hwnd, &c)) return;
  SurfaceRect all{0, 0, c.width, c.height};
  PmFill(c, all, PM_RGB_FACE);
  if (f->state == FrameState::Minimized) {
    PmBevel(c, all, true, 1);
    int size = DevicePixels(32), gap = DevicePixels(6);
    PmDrawIcon(c, f->icon ? f->icon : WinQuerySysPointer(HWND_DESKTOP, SPTR_APPICON, FALSE), (c.width - size) / 2, gap,
               size);
    // The title under the icon, cut to the tile.
    std::string label = f->text;
    while (!label.empty() && PmTextWidth(label.c_str(), false) > c.width - gap) label.pop_back();
    // A title that was cut gives up its last two characters for dots: "Spreads" left of
    // "Spreadsheet" shows as "Sprea..". Two characters or fewer stay without dots.
    if (label.size() < f->text.size() && label.size() > 2) label = label.substr(0, label.size() - 2) + "..";
    int tw = PmTextWidth(label.c_str(), false);
    PmText(c, (c.width - tw) / 2, gap + size + DevicePixels(4), label.c_str(), PM_RGB_TEXT, false);
    return;
  }
  int b = BorderOf(f), e = DevicePixels(1);
  // At scale 1 a dialog border of 3 gets one bevel at the outer edge and the opposite one at
  // offset 2, on the border's innermost pixel. A thin border gets four dark strips, and a zero
  // border nothing.
  if (b >= 3 * e) {
    PmBevel(c, all, true, 1);
    PmBevel(c, {b - e, b - e, c.width - 2 * (b - e), c.height - 2 * (b - e)}, false, 1);
  } else if (b > 0) {
    PmFill(c, {0, 0, c.width, e}, PM_RGB_DARK);
    PmFill(c, {0, c.height - e, c.width, e}, PM_RGB_DARK);
    PmFill(c, {0, 0, e, c.height}, PM_RGB_DARK);
    PmFill(c, {c.width - e, 0, e, c.height}, PM_RGB_DARK);
  }
}

void SysCommand(HWND hwnd, USHORT cmd) {
  Window* f = WinPtr(hwnd);
  if (!f) return;
  switch (cmd) {
    case SC_MINIMIZE: CoreSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE); break;
    case SC_MAXIMIZE: CoreSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE); break;
    case SC_RESTORE: CoreSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE); break;
    case SC_CLOSE: WinSendMsg(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MOVE:
      if (f->state == FrameState::Normal) CoreBeginTracking(hwnd, false, 0, true);
      break;
    case SC_SIZE:
      // Keyboard sizing starts with the right and bottom edges (2 | 4). Like moving, it is ignored
      // while the frame is minimised or maximised.
      if (f->state == FrameState::Normal && (f->style & FS_SIZEBORDER)) CoreBeginTracking(hwnd, true, 2 | 4, true);
      break;
    case SC_APPMENU:
      if (HWND bar = FrameMenuBar(hwnd)) MenuModeStart(bar, 0, false);
      break;
    case SC_SYSMENU:
      if (HWND sys = WinWindowFromID(hwnd, FID_SYSMENU)) MenuModeStart(sys, 0, true, true);
      break;
    default: break;
  }
}

// The system menu's items follow the frame's state when it opens.
void InitSysMenu(HWND frame, HWND pull) {
  Window* f = WinPtr(frame);
  if (!f) return;
  // A maximised frame with both buttons gets Restore and Minimize enabled, and Move, Size and
  // Maximize greyed. Close is never touched. The mask limits each change to MIA_DISABLED, so other
  // attributes stay.
  bool normal = f->state == FrameState::Normal, min = f->state == FrameState::Minimized,
       max = f->state == FrameState::Maximized;
  auto set = [&](USHORT id, bool enabled) {
    WinSendMsg(pull, MM_SETITEMATTR, MPFROM2SHORT(id, FALSE), MPFROM2SHORT(MIA_DISABLED, enabled ? 0 : MIA_DISABLED));
  };
  set(SC_RESTORE, !normal);
  set(SC_MOVE, normal);
  set(SC_SIZE, normal && (f->style & FS_SIZEBORDER));
  set(SC_MINIMIZE, !min && (f->fcf & FCF_MINBUTTON));
  set(SC_MAXIMIZE, !max && (f->fcf & FCF_MAXBUTTON));
}

HWND Client(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }

MRESULT EXPENTRY DesktopProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_PAINT) {
    PmCanvas c;
    if (PmBeginPaintCanvas(hwnd, &c)) PmFill(c, {0, 0, c.width, c.height}, kDesktopRgb);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void FrameMinimizedRect(Window* f, LONG* x, LONG* y, LONG* cx, LONG* cy) {
  Window* p = WinPtr(f->parent);
  int pcx = p ? (int)p->cx : CoreScreenWidth();
  const int tileCx = DevicePixels(kIconTileCx), tileCy = DevicePixels(kIconTileCy), gap = DevicePixels(kIconGap);
  // At least one per row, or a narrow parent would make the divisions below divide by zero. At
  // scale 1 a parent 640 wide holds (640 - 4) / 88 = 7, so slot 8 lies at x 92, y 72: second
  // column, second row from the bottom.
  int perRow = std::max(1, (pcx - gap) / (tileCx + gap));
  // A slot once taken is kept while iconSlot stays at zero or above, so asking again gives the
  // same slot even if siblings have come or gone.
  if (f->iconSlot < 0) {
    // The lowest place no other minimised sibling holds.
    std::vector<bool> used;
    if (p)
      for (HWND c : p->children)
        if (Window* s = WinPtr(c); s && s != f && s->state == FrameState::Minimized && s->iconSlot >= 0) {
          if ((size_t)s->iconSlot >= used.size()) used.resize(s->iconSlot + 1, false);
          used[s->iconSlot] = true;
        }
    // With siblings in slots 0 and 2 this stops at 1; with no gap it ends one past the highest
    // slot held.
    int slot = 0;
    while ((size_t)slot < used.size() && used[slot]) ++slot;
    f->iconSlot = slot;
  }
  *x = gap + (f->iconSlot % perRow) * (tileCx + gap);
  *y = gap + (f->iconSlot / perRow) * (tileCy + gap);
  *cx = tileCx;
  *cy = tileCy;
}

// With a border of 4 in a parent of 640 by 480 this gives (-4, -4) and 648 by 488, so the area
// inside the border fills the parent exactly.
void FrameMaximizedRect(Window* f, LONG* x, LONG* y, LONG* cx, LONG* cy) {
  Window* p = WinPtr(f->parent);
  LONG pcx = p ? p->cx : CoreScreenWidth(), pcy = p ? p->cy : CoreScreenHeight();
  // The border lies just outside the parent, as PM does it.
  int b = BorderOf(f);
  *x = -b;
  *y = -b;
  *cx = pcx + 2 * b;
  *cy = pcy + 2 * b;
}

HWND FrameMenuBar(HWND frame) {
  // A minimised frame shows no menu bar, so the keyboard opens none of it.
  if (Window* f = WinPtr(frame); !f || f->state == FrameState::Minimized) return 0;
  HWND bar = WinWindowFromID(frame, FID_MENU);
  if (!bar) return 0;
  // A FID_MENU child counts only when it has the action bar style.
  return (WinQueryWindowULong(bar, QWL_STYLE) & MS_ACTIONBAR) ? bar : 0;
}

void FrameInitSysMenu(HWND frame, HWND pull) { InitSysMenu(frame, pull); }

bool FrameMenuMnemonic(HWND frame, char ch) {
  HWND bar = FrameMenuBar(frame);
  if (!bar) return false;
  if (ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
  LONG count = LONGFROMMR(WinSendMsg(bar, MM_QUERYITEMCOUNT, 0, 0));
  // Items are asked for by position, since MenuModeStart wants the position and not the id. If two
  // items share a mnemonic, the first one opens.
  for (LONG i = 0; i < count; ++i) {
    USHORT id = SHORT1FROMMR(WinSendMsg(bar, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), 0));
    char text[128];
    WinSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), text);
    if (PmMnemonic(text) == ch) {
      MenuModeStart(bar, (int)i, true, true);
      return true;
    }
  }
  return false;
}

void PmLayoutFrame(HWND frame) {
  Window* f = WinPtr(frame);
  if (!f || !f->isFrame) return;
  // A copy, because moving a child can run handlers that change the frame's list; Place skips
  // handles that have died.
  std::vector<HWND> kids = f->children;
  if (f->state == FrameState::Minimized) {
    for (HWND c : kids) Place(c, 0, 0, 0, 0);
    return;
  }
  int b = BorderOf(f);
  // y grows upwards, so rows are taken off `top` and the client gets what remains. For a frame of
  // 400 by 300 with border 4, title 20, menu 18 and scroll bar 16, `top` goes 296, 276, 258, and
  // the client lands at (4, 4) with 376 by 254.
  LONG x0 = b, y0 = b, x1 = f->cx - b, top = f->cy - b;
  // Under the window manager the title controls still exist but get zero height, which leaves
  // their row to the menu and client.
  int th = FramedByWindowManager(f) ? 0 : TitleHeight();
  HWND sys = WinWindowFromID(frame, FID_SYSMENU), title = WinWindowFromID(frame, FID_TITLEBAR),
       minmax = WinWindowFromID(frame, FID_MINMAX), menu = WinWindowFromID(frame, FID_MENU),
       vscroll = WinWindowFromID(frame, FID_VERTSCROLL), client = Client(frame);
  if (sys || title || minmax) {
    LONG x = x0, right = x1;
    if (sys) {
      Place(sys, x, top - th, th, th);
      x += th;
    }
    if (minmax) {
      Window* mm = WinPtr(minmax);
      int buttons = ((mm->style & 1) ? 1 : 0) + ((mm->style & 2) ? 1 : 0);
      right -= buttons * th;
      Place(minmax, right, top - th, buttons * th, th);
    }
    if (title) Place(title, x, top - th, right - x, th);
    top -= th;
  }
  if (menu) {
    int mh = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    Place(menu, x0, top - mh, x1 - x0, mh);
    top -= mh;
  }
  LONG right = x1;
  if (vscroll) {
    int w = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
    Place(vscroll, x1 - w, y0, w, top - y0);
    right -= w;
  }
  if (client) Place(client, x0, y0, right - x0, top - y0);
}

MRESULT EXPENTRY PmFrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* f = WinPtr(hwnd);
  if (!f) return 0;
  switch (msg) {
    // mp1 is the control data, the flags WinCreateStdWindow passes; a frame created without any
    // gets no controls.
    case WM_CREATE: CreateControls(hwnd, mp1 ? *(const ULONG*)mp1 : 0); return 0;
    case WM_SIZE:
    case WM_UPDATEFRAME:
      PmLayoutFrame(hwnd);
      // The layout may have run handlers that destroyed the frame, hence the new lookup.
      if ((f = WinPtr(hwnd))) CoreInvalidateAll(f);
      return (MRESULT)TRUE;
    case WM_PAINT: PaintFrame(hwnd); return 0;
    case WM_SETWINDOWPARAMS: {
      if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR)) WinSetWindowText(title, (PCSZ)mp1);
      if (!(f = WinPtr(hwnd))) return (MRESULT)TRUE;
      // A minimised frame draws its title itself, so the tile must be painted again.
      if (f->state == FrameState::Minimized) CoreInvalidateAll(f);
      const DisplayDriver* d = CoreDisplayOpen() ? PmDisplayDriver() : nullptr;
      if (d && f->parent == HWND_DESKTOP && (f->fcf & FCF_TASKLIST)) d->setTitle(f->text.c_str());
      if (f->parent == HWND_DESKTOP) CoreSyncTopWindow(hwnd);
      return (MRESULT)TRUE;
    }
    case WM_ACTIVATE:
      if (HWND title = WinWindowFromID(hwnd, FID_TITLEBAR))
        WinSendMsg(title, TBM_SETHILITE, MPFROMSHORT(SHORT1FROMMP(mp1) ? TRUE : FALSE), 0);
      return 0;
    case WM_SETICON:
      f->icon = (HPOINTER)LONGFROMMP(mp1);
      CoreInvalidateAll(f);
      if (HWND sys = WinWindowFromID(hwnd, FID_SYSMENU)) WinInvalidateRect(sys, nullptr, FALSE);
      return (MRESULT)TRUE;
    case WM_QUERYICON: return MRFROMLONG(f->icon);
    case WM_CLOSE:
      // The client decides about closing: passing WM_CLOSE on to WinDefWindowProc posts WM_QUIT.
      // Without a client the frame's own default does that.
      if (HWND client = Client(hwnd)) return WinSendMsg(client, WM_CLOSE, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
    case WM_HELP:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_CONTROL:
    case WM_MENUSELECT:
    case WM_MENUEND:
      if (HWND client = Client(hwnd)) return WinSendMsg(client, msg, mp1, mp2);
      return 0;
    case WM_INITMENU: {
      HWND sys = WinWindowFromID(hwnd, FID_SYSMENU);
      if (SHORT1FROMMP(mp1) == SC_SYSMENU && sys) InitSysMenu(hwnd, HWNDFROMMP(mp2));
      if (HWND client = Client(hwnd)) return WinSendMsg(client, msg, mp1, mp2);
      return 0;
    }
    // Handled here and not forwarded: the client's default sends system commands up to the frame,
    // so handing them back could go round for ever.
    case WM_SYSCOMMAND: SysCommand(hwnd, SHORT1FROMMP(mp1)); return 0;
    case WM_ADJUSTWINDOWPOS: {
      SWP* swp = (SWP*)mp1;
      // The caller's SWP is changed in place. With border 4 and title 20 the least size is 88 by
      // 28. Only normal frames are held to it, so a minimised tile keeps its own size, and a
      // request for 0 by 0 passes unchanged.
      if (swp && f->state == FrameState::Normal && (swp->fl & SWP_SIZE)) {
        // Enough room for the border, the title row and its buttons.
        int b = BorderOf(f), th = (f->fcf & (FCF_TITLEBAR | FCF_SYSMENU)) ? TitleHeight() : 0;
        LONG minCx = 2 * b + (th ? 4 * th : 0), minCy = 2 * b + th;
        if (swp->cx > 0 || swp->cy > 0) {
          swp->cx = std::max(swp->cx, minCx);
          swp->cy = std::max(swp->cy, minCy);
        }
      }
      return 0;
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      char ch = (char)CHAR1FROMMP(mp2);
      // Key releases are left out, so one press opens a menu once. A letter that matches no item
      // goes on to the default handling.
      if ((fs & KC_ALT) && !(fs & KC_KEYUP) && ch && FrameMenuMnemonic(hwnd, ch)) return (MRESULT)TRUE;
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (f->state == FrameState::Minimized) {
        if (msg == WM_BUTTON1DBLCLK) SysCommand(hwnd, SC_RESTORE);
        return (MRESULT)TRUE;
      }
      // The casts to SHORT keep the sign of negative coordinates.
      int edges = EdgesAt(f, (SHORT)SHORT1FROMMP(mp1), (SHORT)SHORT2FROMMP(mp1));
      if (edges && f->state == FrameState::Normal) CoreBeginTracking(hwnd, true, edges, false);
      return (MRESULT)TRUE;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE, ULONG, PHWND phwndClient) try {
  if (phwndClient) *phwndClient = 0;
  ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
  // Created without WS_VISIBLE and shown only at the end, so the frame does not appear before its
  // client and layout are there.
  HWND frame =
      WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP, 0, &fcf, nullptr);
  if (!frame) return 0;
  HWND client = 0;
  // A predefined class is a number with 0xffff above its low word, not a real pointer; that test
  // must come first, or the dereference would read a bad address.
  if (pszClientClass && (((uintptr_t)pszClientClass >> 16) == 0xffff || *pszClientClass)) {
    // The frame is parent and owner, so keys the client passes to WinDefWindowProc reach the
    // frame, where Alt with a letter finds the menu.
    client = WinCreateWindow(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                             FID_CLIENT, nullptr, nullptr);
    if (!client) {
      WinDestroyWindow(frame);
      return 0;
    }
  }
  if (phwndClient) *phwndClient = client;
  Window* f = WinPtr(frame);
  if (!f) return 0;
  if (fcf & FCF_SHELLPOSITION) {
    // The shell's place: cascaded from the top left, five eighths of the screen.
    static int cascade = 0;
    Window* p = WinPtr(f->parent);
    LONG pcx = p ? p->cx : 640, pcy = p ? p->cy : 480;
    LONG cx = pcx * 5 / 8, cy = pcy * 5 / 8;
    // In a parent of 640 by 480 the frame is 400 by 300, first at (24, 156), then (48, 132). The
    // eighth step gives y = -12, raised to 0 below, and the ninth starts over.
    LONG x = 24 + 24 * (cascade % 8), y = pcy - cy - 24 - 24 * (cascade % 8);
    ++cascade;
    CoreSetWindowPos(frame, 0, x, std::max<LONG>(y, 0), cx, cy, SWP_MOVE | SWP_SIZE);
  } else {
    // Nothing is moved here, so no WM_SIZE would bring the layout about.
    PmLayoutFrame(frame);
  }
  if (flStyle & WS_VISIBLE) CoreSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_SHOW);
  return frame;
} catch (const std::bad_alloc&) {
  PmNoteStartFailure(PMSF_MEMORY, "memory ran out");
  return 0;
}

void RegisterFrameClasses() {
  // The index must equal BUILTIN_FRAME_CLASS, the low word of WC_FRAME.
  PmRegisterBuiltinClass(1, PmFrameWindowProc, CS_FRAME | CS_CLIPCHILDREN, 0);
  PmRegisterBuiltinClass(PM_CLASS_DESKTOP, DesktopProc, CS_CLIPCHILDREN, 0);
  RegisterFrameControlClasses();
}
