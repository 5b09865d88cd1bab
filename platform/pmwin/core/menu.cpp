// The menu class (WC_MENU): menu bars (MS_ACTIONBAR), pull-downs and the
// system menu's title button (MS_TITLEBUTTON); WinCreateMenu; the MM_ item
// messages with MENUITEM records, submenus, separators, check marks and "~"
// mnemonics; drawing and layout. Menu mode (opening, keys, choosing) lives in
// menu_mode.cpp.
#include "pmwin/core/menu.h"

#include "pmwin/core/layout_report.h"

#include <algorithm>
#include <cstring>

namespace {

// Gaps and borders, in pixels at scale 1.
int Px(int length) { return DevicePixels(length); }
// Side padding of a bar item's text. MenuLayout reserves it twice in the item's width and
// PaintMenu starts the text after it, so both must use this one value.
int BarPad() { return Px(8); }
// Width of the column left of each pull-down label, where the tick is drawn. PaintMenu indents the
// label by it and MenuPulldownSize adds it to the width.
int CheckRoom() { return Px(20); }
int PullBorder() { return Px(2); }
int SeparatorHeight() { return Px(6); }

// Both MenuLayout and MenuPulldownSize add up these heights. If one used another value, the last
// items would fall outside the window or leave a gap.
int ItemHeight() { return PmTextHeight() + Px(6); }

// Finds an item by id in the menu, or with `deep` in its submenus too.
bool Find(HWND menu, USHORT id, bool deep, HWND* owner, int* index) {
  // The output arguments are written only when the item is found, so callers must test the result
  // before using them.
  MenuData* m = MenuOf(menu);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].id == id) {
      *owner = menu;
      *index = (int)i;
      return true;
    }
  // Submenus are searched depth first and only after all of this menu's own items, so with
  // duplicate ids the item nearest the top wins.
  if (deep)
    for (const MenuItem& it : m->items)
      if (it.sub && Find(it.sub, id, true, owner, index)) return true;
  return false;
}

void Changed(HWND menu) {
  // The rectangles come first because painting and hit testing both read them. A pull-down's
  // window keeps its size here; OpenPulldown measures it afresh each time it is shown.
  MenuLayout(menu);
  if (Window* w = WinPtr(menu)) CoreInvalidateAll(w);
}

void Adopt(HWND menu, HWND sub, USHORT id) {
  Window* s = WinPtr(sub);
  if (!s) return;
  // A pull-down is shown over everything else, so it lives on the desktop.
  WinSetParent(sub, HWND_DESKTOP, FALSE);
  // The owner link replaces the parent as the way back from a pull-down to its menu. ReportMenu
  // follows it to find the item that the pull-down drops from.
  s->owner = menu;
  s->id = id;
  // The pull-down stays hidden until OpenPulldown shows it.
  s->style &= ~WS_VISIBLE;
}

void DrawCheck(const PmCanvas& c, int x, int cy) {
  // A tick: a short stroke down to the right, a long one up.
  const int e = Px(1);
  // With e = 1 the columns x to x+2 start at cy-1, cy and cy+1, and the second stroke takes x+3 to
  // x+8, rising from cy+1 to cy-4. The tick is nine columns wide in all.
  for (int i = 0; i < 3 * e; ++i) PmFill(c, {x + i, cy - e + i, 1, 3 * e}, PM_RGB_TEXT);
  for (int i = 0; i < 6 * e; ++i) PmFill(c, {x + 3 * e + i, cy + e - i, 1, 3 * e}, PM_RGB_TEXT);
}

// An item's text as the report names it: no "~", no accelerator.
std::string ReportLabel(const std::string& text) {
  std::string label;
  for (char c : text) {
    // The accelerator follows the first tab, so "~Open\tF3" is reported as "Open".
    if (c == '\t') break;
    if (c != '~') label += c;
  }
  return label;
}

// Where the menu and its items were painted, when the layout report is asked for.
void ReportMenu(HWND menu) {
  // The setting is tested first, so without a report no strings are built on each paint.
  if (!LayoutReporting() || MenuIsTitleButton(menu)) return;
  const Window* w = WinPtr(menu);
  const MenuData* m = MenuOf(menu);
  if (!w || !m) return;
  const IRect screen = ScreenRect(w);
  const bool bar = MenuIsBar(menu);
  std::string lines;
  if (!bar) {
    std::string from;
    // A pull-down is named after the item of its owner menu that points to it. If the owner is not
    // a menu, or no item matches, the label stays empty.
    if (const MenuData* owner = MenuOf(w->owner))
      for (const MenuItem& it : owner->items)
        if (it.sub == menu) from = ReportLabel(it.text);
    AddLayoutLine(&lines, "pulldown", screen, from);
  }
  for (const MenuItem& it : m->items)
    if (!(it.style & MIS_SEPARATOR))
      AddLayoutLine(&lines, bar ? "bar" : "item", it.rect.offset(screen.x0, screen.y0), ReportLabel(it.text));
  WriteLayoutReport(lines);
}

void PaintMenu(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  MenuData* m = MenuOf(hwnd);
  PmCanvas c;
  if (!PmBeginPaintCanvas(hwnd, &c) || !m) return;
  bool active = MenuModeActive();
  PmFill(c, {0, 0, c.width, c.height}, PM_RGB_FACE);
  if (MenuIsTitleButton(hwnd)) {
    // The button looks pressed only while menu mode is active and its item is selected; the icon
    // then moves one pixel right and down with it.
    bool down = active && m->selected == 0;
    PmBevel(c, {0, 0, c.width, c.height}, !down, down ? 1 : 2);
    Window* f = WinPtr(w->parent);
    int size = std::min(c.width, c.height) - Px(6);
    if (f && f->icon && size >= Px(8)) {
      PmDrawIcon(c, f->icon, (c.width - size) / 2 + (down ? 1 : 0), (c.height - size) / 2 + (down ? 1 : 0), size);
    } else {
      // Without an icon, or with too little room for one, a bar symbol is drawn. In a 20 by 20
      // button with e = 1 the dark part starts at (5, 9), 10 wide and 3 high, and the light strip
      // inside starts at (6, 10), 8 wide and 1 high.
      int bw = std::max(Px(6), c.width / 2), e = Px(1);
      PmFill(c, {(c.width - bw) / 2, c.height / 2 - e, bw, 3 * e}, PM_RGB_TEXT);
      PmFill(c, {(c.width - bw) / 2 + e, c.height / 2, bw - 2 * e, e}, PM_RGB_LIGHT);
    }
    return;
  }
  bool bar = MenuIsBar(hwnd);
  if (bar) {
    PmFill(c, {0, c.height - Px(1), c.width, Px(1)}, PM_RGB_SHADOW);
  } else {
    PmBevel(c, {0, 0, c.width, c.height}, true, 2);
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    const IRect& r = it.rect;
    if (it.style & MIS_SEPARATOR) {
      // A shadow line directly above a light line makes the separator look engraved. It has no
      // text or highlight, so the rest of the loop is skipped.
      int y = (r.y0 + r.y1) / 2;
      const int e = Px(1);
      PmFill(c, {r.x0 + 2 * e, y - e, r.width() - 4 * e, e}, PM_RGB_SHADOW);
      PmFill(c, {r.x0 + 2 * e, y, r.width() - 4 * e, e}, PM_RGB_LIGHT);
      continue;
    }
    // A bar shows its selection only in menu mode, a pull-down whenever one is set. A disabled
    // item can be highlighted too, but it keeps the disabled text colour.
    bool sel = (int)i == m->selected && (active || !bar);
    bool disabled = it.attr & MIA_DISABLED;
    uint32_t ink = disabled ? PM_RGB_DISABLED_TEXT : sel ? PM_RGB_SELECTION_TEXT : PM_RGB_TEXT;
    if (sel) PmFill(c, {r.x0, r.y0, r.width(), r.height()}, PM_RGB_SELECTION);
    int top = r.y0 + (r.height() - PmTextHeight()) / 2;
    std::string label = it.text, accel;
    // The text holds label and accelerator split by a tab, such as "Save\tF2". A bar paints only
    // the label.
    if (size_t tab = label.find('\t'); tab != std::string::npos) {
      accel = label.substr(tab + 1);
      label.resize(tab);
    }
    if (bar) {
      PmText(c, r.x0 + BarPad(), top, label.c_str(), ink, true);
      continue;
    }
    if (it.attr & MIA_CHECKED) {
      if (sel) {
        PmCanvas white = c;
        DrawCheck(white, r.x0 + Px(6), (r.y0 + r.y1) / 2);
      } else {
        DrawCheck(c, r.x0 + Px(6), (r.y0 + r.y1) / 2);
      }
    }
    PmText(c, r.x0 + CheckRoom(), top, label.c_str(), ink, true);
    if (!accel.empty()) {
      // The accelerator is right-aligned, so its width is measured with the same flag it is drawn
      // with.
      int aw = PmTextWidth(accel.c_str(), false);
      PmText(c, r.x1 - Px(10) - aw, top, accel.c_str(), ink, false);
    }
    if (it.style & MIS_SUBMENU) {
      int cy = (r.y0 + r.y1) / 2;
      const int e = Px(1);
      // The submenu arrow is a triangle pointing right. With e = 1 its four columns are 7, 5, 3
      // and 1 pixels high, each starting one pixel lower than the last.
      for (int k = 0; k < 4 * e; ++k) PmFill(c, {r.x1 - Px(12) + k, cy - 3 * e + k, 1, 7 * e - 2 * k}, ink);
    }
  }
  ReportMenu(hwnd);
}

MRESULT EXPENTRY MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  MenuData* m = MenuOf(hwnd);
  switch (msg) {
    // The deleter is handed over together with the new MenuData, so the control data can be freed
    // without its type being known.
    case WM_CREATE: PmSetControlData(hwnd, new MenuData, [](void* p) { delete (MenuData*)p; }); return 0;
    case WM_DESTROY: {
      // A menu's pull-downs go with it.
      if (!m) return 0;
      // The handles are copied first, so that no loop over the items is running while window
      // procedures handle the destruction.
      std::vector<HWND> subs;
      for (const MenuItem& it : m->items)
        if (it.sub) subs.push_back(it.sub);
      for (HWND s : subs) WinDestroyWindow(s);
      return 0;
    }
    case WM_SIZE: MenuLayout(hwnd); return 0;
    case WM_PAINT: PaintMenu(hwnd); return 0;
    case MM_INSERTITEM: {
      const MENUITEM* mi = (const MENUITEM*)mp1;
      if (!m || !mi) return MRFROMSHORT(MIT_ERROR);
      MenuItem it;
      it.style = mi->afStyle;
      it.attr = mi->afAttribute;
      it.id = mi->id;
      // A submenu handle is kept only if the style asks for one and the window exists; otherwise
      // the item has none.
      it.sub = (mi->afStyle & MIS_SUBMENU) && WinPtr(mi->hwndSubMenu) ? mi->hwndSubMenu : 0;
      it.handle = mi->hItem;
      // The text is copied into the item, so the caller's buffer need not outlive the call.
      // Separators and bitmap items ignore mp2.
      if (mp2 && !(mi->afStyle & (MIS_SEPARATOR | MIS_BITMAP))) it.text = (const char*)mp2;
      SHORT pos = mi->iPosition;
      // MIT_END and any position out of range append. With three items, both -5 and 7 become 3,
      // and that final position is returned.
      if (pos == MIT_END || pos < 0 || pos > (SHORT)m->items.size()) pos = (SHORT)m->items.size();
      m->items.insert(m->items.begin() + pos, it);
      if (it.sub) Adopt(hwnd, it.sub, it.id);
      Changed(hwnd);
      return MRFROMSHORT(pos);
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
      HWND owner;
      int index;
      if (!Find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), &owner, &index))
        return MRFROMSHORT(m ? m->items.size() : 0);
      MenuData* om = MenuOf(owner);
      HWND sub = om->items[index].sub;
      om->items.erase(om->items.begin() + index);
      // Removing the last item while it is selected would leave the index past the end: with three
      // items and 2 selected, two remain, so the selection is cleared.
      if (om->selected >= (int)om->items.size()) om->selected = -1;
      Changed(owner);
      // Only MM_DELETEITEM destroys the submenu; after MM_REMOVEITEM its window lives on for the
      // caller. The item is already gone by now, so the menu no longer refers to the window being
      // destroyed.
      if (sub && msg == MM_DELETEITEM) WinDestroyWindow(sub);
      // The menu is looked up again because destroying the submenu ran window procedures.
      MenuData* now = MenuOf(hwnd);
      return MRFROMSHORT(now ? now->items.size() : 0);
    }
    case MM_QUERYITEM:
    case MM_SETITEM: {
      MENUITEM* mi = (MENUITEM*)mp2;
      if (!mi) return (MRESULT)FALSE;
      // A query names the item in mp1, a set in the record itself. The upper half of mp1 says for
      // both whether submenus are searched.
      USHORT id = msg == MM_QUERYITEM ? SHORT1FROMMP(mp1) : mi->id;
      HWND owner;
      int index;
      if (!Find(hwnd, id, SHORT2FROMMP(mp1), &owner, &index)) return (MRESULT)FALSE;
      MenuItem& it = MenuOf(owner)->items[index];
      if (msg == MM_QUERYITEM) {
        *mi = MENUITEM{(SHORT)index, it.style, it.attr, it.id, it.sub, it.handle};
        return (MRESULT)TRUE;
      }
      // The record's position is not used, and its id only serves to find the item; the text stays
      // as it was.
      it.style = mi->afStyle;
      it.attr = mi->afAttribute;
      it.handle = mi->hItem;
      HWND sub = (mi->afStyle & MIS_SUBMENU) && WinPtr(mi->hwndSubMenu) ? mi->hwndSubMenu : 0;
      // A submenu that is already attached is not adopted again, so its parent and visibility are
      // left alone.
      if (sub != it.sub) {
        it.sub = sub;
        if (sub) Adopt(owner, sub, it.id);
      }
      Changed(owner);
      return (MRESULT)TRUE;
    }
    case MM_QUERYITEMCOUNT: return MRFROMSHORT(m ? m->items.size() : 0);
    case MM_SETITEMATTR:
    case MM_QUERYITEMATTR: {
      HWND owner;
      int index;
      if (!Find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), &owner, &index)) return 0;
      MenuItem& it = MenuOf(owner)->items[index];
      USHORT mask = SHORT1FROMMP(mp2);
      if (msg == MM_QUERYITEMATTR) return MRFROMSHORT(it.attr & mask);
      // Only bits in the mask change. With attributes 5, mask 4 and value 0 the result is 1. If
      // nothing changes, layout and repaint are skipped.
      USHORT next = (USHORT)((it.attr & ~mask) | (SHORT2FROMMP(mp2) & mask));
      if (next != it.attr) {
        it.attr = next;
        Changed(owner);
      }
      return (MRESULT)TRUE;
    }
    case MM_SETITEMTEXT: {
      HWND owner;
      int index;
      // The text messages always search submenus, since the upper half of mp1 is no flag here;
      // MM_QUERYITEMTEXT passes the buffer size in it.
      if (!Find(hwnd, SHORT1FROMMP(mp1), true, &owner, &index)) return (MRESULT)FALSE;
      MenuOf(owner)->items[index].text = mp2 ? (const char*)mp2 : "";
      Changed(owner);
      return (MRESULT)TRUE;
    }
    case MM_QUERYITEMTEXT:
    case MM_QUERYITEMTEXTLENGTH: {
      HWND owner;
      int index;
      if (!Find(hwnd, SHORT1FROMMP(mp1), true, &owner, &index)) return 0;
      const std::string& t = MenuOf(owner)->items[index].text;
      if (msg == MM_QUERYITEMTEXTLENGTH) return MRFROMSHORT(t.size());
      LONG max = SHORT2FROMMP(mp1);
      char* buf = (char*)mp2;
      if (!buf || max <= 0) return 0;
      // The size includes the terminating zero. A text of 10 characters with size 6 gives 5
      // characters and the zero, and 5 is returned.
      LONG n = std::min<LONG>((LONG)t.size(), max - 1);
      memcpy(buf, t.data(), n);
      buf[n] = 0;
      return MRFROMSHORT(n);
    }
    case MM_ITEMPOSITIONFROMID: {
      HWND owner;
      int index;
      if (!Find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), &owner, &index)) return MRFROMSHORT(MIT_NONE);
      return MRFROMSHORT(index);
    }
    case MM_ITEMIDFROMPOSITION: {
      SHORT pos = (SHORT)SHORT1FROMMP(mp1);
      if (!m || pos < 0 || pos >= (SHORT)m->items.size()) return MRFROMSHORT(MIT_ERROR);
      return MRFROMSHORT(m->items[pos].id);
    }
    case MM_SELECTITEM: {
      HWND owner;
      int index;
      if (!Find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), &owner, &index)) return (MRESULT)FALSE;
      MenuSelect(owner, index);
      return (MRESULT)TRUE;
    }
    case MM_QUERYSELITEMID: return MRFROMSHORT(m && m->selected >= 0 ? m->items[m->selected].id : MIT_NONE);
    case MM_STARTMENUMODE: MenuModeStart(hwnd, 0, SHORT1FROMMP(mp1)); return (MRESULT)TRUE;
    case MM_ENDMENUMODE: MenuModeEnd(); return (MRESULT)TRUE;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      // Outside menu mode a press on a bar item opens it; menu mode takes the rest.
      if (!MenuIsBar(hwnd)) return (MRESULT)TRUE;
      // Mouse positions count up from the bottom edge, item rectangles down from the top. In a
      // window 20 high, y = 19 becomes row 0.
      int y = (int)w->cy - 1 - (SHORT)SHORT2FROMMP(mp1);
      int index = MenuIsTitleButton(hwnd) ? 0 : MenuItemAt(hwnd, (SHORT)SHORT1FROMMP(mp1), y);
      if (index >= 0) MenuModeStart(hwnd, index, true);
      return (MRESULT)TRUE;
    }
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MenuData* MenuOf(HWND menu) {
  Window* w = WinPtr(menu);
  // Control data is a MenuData only in windows of the menu class, so the class is checked before
  // the cast. Callers must expect null for any other window.
  if (!w || !w->cls || w->cls->builtinIndex != BUILTIN_MENU_CLASS) return nullptr;
  return (MenuData*)w->controlData;
}

// A title button counts as a bar too, so code that treats the two differently must ask
// MenuIsTitleButton first, as MenuLayout does.
bool MenuIsBar(HWND menu) { return WinQueryWindowULong(menu, QWL_STYLE) & (MS_ACTIONBAR | MS_TITLEBUTTON); }
bool MenuIsTitleButton(HWND menu) { return WinQueryWindowULong(menu, QWL_STYLE) & MS_TITLEBUTTON; }

// This decides what can be chosen, not what can be highlighted: keyboard movement skips separators
// but does stop on disabled items.
bool MenuItemSelectable(const MenuItem& it) {
  return !(it.style & (MIS_SEPARATOR | MIS_STATIC | MIS_BUTTONSEPARATOR)) && !(it.attr & MIA_DISABLED);
}

void MenuLayout(HWND menu) {
  MenuData* m = MenuOf(menu);
  Window* w = WinPtr(menu);
  if (!m || !w) return;
  if (MenuIsTitleButton(menu)) {
    for (MenuItem& it : m->items) it.rect = IRect{0, 0, (int)w->cx, (int)w->cy};
    return;
  }
  if (MenuIsBar(menu)) {
    // Items stand side by side without gaps or wrapping. At scale 1, texts 30 and 40 pixels wide
    // give items from 2 to 48 and from 48 to 104.
    int x = Px(2);
    for (MenuItem& it : m->items) {
      int width = PmTextWidth(it.text.c_str(), true) + 2 * BarPad();
      it.rect = IRect{x, Px(1), x + width, (int)w->cy - Px(2)};
      x += width;
    }
    return;
  }
  // Rows start one pixel, at scale 1, inside the border. MenuPulldownSize counts that pixel at top
  // and bottom, so changes here belong there too.
  int y = PullBorder() + Px(1);
  for (MenuItem& it : m->items) {
    int h = (it.style & MIS_SEPARATOR) ? SeparatorHeight() : ItemHeight();
    it.rect = IRect{PullBorder(), y, (int)w->cx - PullBorder(), y + h};
    y += h;
  }
}

void MenuPulldownSize(HWND menu, LONG* cx, LONG* cy) {
  MenuData* m = MenuOf(menu);
  int width = Px(80), height = 2 * PullBorder() + Px(2);
  if (m)
    for (const MenuItem& it : m->items) {
      std::string label = it.text, accel;
      if (size_t tab = label.find('\t'); tab != std::string::npos) {
        accel = label.substr(tab + 1);
        label.resize(tab);
      }
      // At scale 1 a label of 50 pixels with an accelerator of 30 needs 20 + 50 + 24 + 30 + 16 =
      // 140, and 144 with the borders. The widest item decides, with 80 as the minimum.
      int wdt = CheckRoom() + PmTextWidth(label.c_str(), true) + Px(24);
      if (!accel.empty()) wdt += PmTextWidth(accel.c_str(), false) + Px(16);
      width = std::max(width, wdt + 2 * PullBorder());
      height += (it.style & MIS_SEPARATOR) ? SeparatorHeight() : ItemHeight();
    }
  *cx = width;
  *cy = height;
}

// Separators and disabled items are found as well, so callers that choose an item must still check
// it with MenuItemSelectable.
int MenuItemAt(HWND menu, int x, int y) {
  MenuData* m = MenuOf(menu);
  if (!m) return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].rect.containsPoint(x, y)) return (int)i;
  return -1;
}

void MenuSelect(HWND menu, int index) {
  MenuData* m = MenuOf(menu);
  // An unchanged selection causes no repaint, so moving the mouse within one item costs nothing.
  // The index is not range checked: callers pass a valid one, or -1 to clear.
  if (!m || m->selected == index) return;
  m->selected = index;
  if (Window* w = WinPtr(menu)) CoreInvalidateAll(w);
}

HWND WinCreateMenu(HWND hwndParent, PVOID) {
  if (!hwndParent) hwndParent = HWND_DESKTOP;
  Window* p = WinPtr(hwndParent);
  if (!p) return 0;
  // A menu made for a frame is its menu bar; any other starts as a hidden pull-down.
  bool forFrame = p->isFrame;
  // The window is created with no size, and its parent is also its owner, which is where
  // OwnerFrame looks first for the receiver of commands.
  return WinCreateWindow(hwndParent, WC_MENU, nullptr, forFrame ? WS_VISIBLE : 0, 0, 0, 0, 0, hwndParent, HWND_TOP,
                         forFrame ? FID_MENU : 0, nullptr, nullptr);
}

void RegisterMenuClass() { PmRegisterBuiltinClass(4, MenuProc, 0, 0); }
