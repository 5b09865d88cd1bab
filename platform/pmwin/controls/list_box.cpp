// The list box (WC_LISTBOX): a column of text items in a sunken well with a
// vertical scroll bar, one selected item, moved by the arrows, Page Up/Down,
// Home/End and the first letter, chosen with a click; Enter and a double
// click report LN_ENTER, a change of selection LN_SELECT (WM_CONTROL to the
// owner).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

// The sunken edge, two pixels at scale 1.
int Border() { return DevicePixels(2); }
constexpr USHORT kScrollBarId = 0x7F01;

// selected is -1 or an index into items, so each insert and delete has to adjust it. top is the
// index of the first row drawn and shares its scale with the scroll bar's position.
struct ListState {
  std::vector<std::string> items;
  int selected = -1;
  int top = 0;
  HWND scrollBar = NULLHANDLE;
};

// The helpers below, except LayoutScrollBar, use the result without a null test, so their callers
// must know that the state exists.
ListState* StateOf(HWND hwnd) { return static_cast<ListState*>(PmControlData(hwnd)); }

int ItemHeight() { return PmTextHeight() + 2; }

void SizeOf(HWND hwnd, int* width, int* height) {
  RECTL rect;
  WinQueryWindowRect(hwnd, &rect);
  *width = rect.xRight - rect.xLeft;
  *height = rect.yTop - rect.yBottom;
}

int ScrollBarWidth() {
  LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  return cx > 0 ? static_cast<int>(cx) : 16;
}

// Counts whole rows only: a window 100 high with a border of 2 and rows of 18 gives 96 / 18 = 5.
// The floor of 1 keeps paging and scrolling arithmetic meaningful in a window too small for one
// row.
int VisibleRows(HWND hwnd) {
  int width, height;
  SizeOf(hwnd, &width, &height);
  return std::max(1, (height - 2 * Border()) / ItemHeight());
}

// The message is sent, not posted, so the owner's handler runs before this returns and may change
// or destroy the list. Code that goes on afterwards must check the window again.
void Notify(HWND hwnd, USHORT code) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (owner) WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
}

// Must run after any change to the item count, top or the window's height. With 12 items and 5
// visible rows the range is 0 to 7, since top 7 already shows the last item; when everything fits,
// the range is empty and the bar is disabled.
void UpdateScrollBar(HWND hwnd) {
  ListState* state = StateOf(hwnd);
  if (!state->scrollBar) return;
  int rows = VisibleRows(hwnd);
  int last = std::max(0, static_cast<int>(state->items.size()) - rows);
  WinSendMsg(state->scrollBar, SBM_SETSCROLLBAR, MPFROMSHORT(state->top), MPFROM2SHORT(0, last));
  WinSendMsg(state->scrollBar, SBM_SETTHUMBSIZE, MPFROM2SHORT(rows, state->items.size()), MPVOID);
  WinEnableWindow(state->scrollBar, last > 0);
}

void SetTop(HWND hwnd, int top) {
  ListState* state = StateOf(hwnd);
  int last = std::max(0, static_cast<int>(state->items.size()) - VisibleRows(hwnd));
  top = std::clamp(top, 0, last);
  if (top != state->top) {
    state->top = top;
    WinInvalidateRect(hwnd, nullptr, FALSE);
  }
  // Runs even if top did not move, because callers also come here after the item count has
  // changed.
  UpdateScrollBar(hwnd);
}

// Scrolls by the least that brings the item into view. With top 3 and 5 rows, item 9 gives top 9 -
// 5 + 1 = 5, so it becomes the bottom row; an item above the view becomes the top row.
void ShowItem(HWND hwnd, int index) {
  ListState* state = StateOf(hwnd);
  int rows = VisibleRows(hwnd);
  if (index < state->top)
    SetTop(hwnd, index);
  else if (index >= state->top + rows)
    SetTop(hwnd, index - rows + 1);
}

// Out-of-range requests are pulled in so that key handling can pass plain sums: with 10 items, 12
// becomes 9. The value -1 means no selection, and an empty list accepts nothing else.
void Select(HWND hwnd, int index, bool notify) {
  ListState* state = StateOf(hwnd);
  int count = static_cast<int>(state->items.size());
  if (count == 0)
    index = -1;
  else if (index >= count)
    index = count - 1;
  else if (index < -1)
    index = 0;
  // Choosing the selected item again ends here, so the owner hears LN_SELECT only for a real
  // change.
  if (index == state->selected) return;
  state->selected = index;
  if (index >= 0) ShowItem(hwnd, index);
  WinInvalidateRect(hwnd, nullptr, FALSE);
  // Stays last, since the owner may destroy the window, and the state with it, while handling the
  // notification.
  if (notify) Notify(hwnd, LN_SELECT);
}

// Window coordinates grow upwards while rows count downwards, so y is flipped first. With height
// 100, border 2, rows of 18 and y 61, fromTop is 36 and the result is top + 2. Points below the
// last item give -1.
int ItemAt(HWND hwnd, int y) {
  int width, height;
  SizeOf(hwnd, &width, &height);
  int fromTop = height - 1 - y - Border();
  // Needed before the division, which rounds towards zero and would turn a click on the upper
  // border into a hit on the first row.
  if (fromTop < 0) return -1;
  int index = StateOf(hwnd)->top + fromTop / ItemHeight();
  return index < static_cast<int>(StateOf(hwnd)->items.size()) ? index : -1;
}

void Paint(HWND hwnd) {
  PmCanvas canvas;
  if (!PmBeginPaintCanvas(hwnd, &canvas) || !canvas.surface) return;
  ListState* state = StateOf(hwnd);
  bool focused = WinQueryFocus(HWND_DESKTOP) == hwnd;
  int textRight = canvas.width - Border() - (state->scrollBar ? ScrollBarWidth() : 0);
  PmFill(canvas, {0, 0, canvas.width, canvas.height}, PM_RGB_WINDOW);
  PmBevel(canvas, {0, 0, canvas.width, canvas.height}, false, 2);
  // A second canvas whose clip is the update area cut down to the well, so long texts and a
  // partial last row cannot paint over the bevel or the scroll bar. The canvas counts y from the
  // top, unlike the window.
  PmCanvas inner = canvas;
  int clipRight = std::min(canvas.clip.x + canvas.clip.width, textRight);
  int clipBottom = std::min(canvas.clip.y + canvas.clip.height, canvas.height - Border());
  inner.clip.x = std::max(canvas.clip.x, Border());
  inner.clip.y = std::max(canvas.clip.y, Border());
  inner.clip.width = std::max(0, clipRight - inner.clip.x);
  inner.clip.height = std::max(0, clipBottom - inner.clip.y);
  // One more than the whole rows, to draw the item that is partly visible at the bottom; the clip
  // trims it.
  int rows = VisibleRows(hwnd) + 1;
  for (int row = 0; row < rows; ++row) {
    int index = state->top + row;
    if (index >= static_cast<int>(state->items.size())) break;
    int y = Border() + row * ItemHeight();
    SurfaceRect line{Border(), y, textRight - Border(), ItemHeight()};
    bool selected = index == state->selected;
    if (selected) PmFill(inner, line, PM_RGB_SELECTION);
    PmText(inner, Border() + DevicePixels(4), y + DevicePixels(1), state->items[index].c_str(),
           selected ? PM_RGB_SELECTION_TEXT : PM_RGB_TEXT, false);
    if (selected && focused) {
      // The focus mark is a dotted line along the top and bottom of the row, one pixel in two.
      for (int i = 0; i < line.width; i += 2) {
        PmFill(inner, {line.x + i, line.y, 1, 1}, PM_RGB_SELECTION_TEXT);
        PmFill(inner, {line.x + i, line.y + line.height - 1, 1, 1}, PM_RGB_SELECTION_TEXT);
      }
    }
  }
}

// Runs at creation and on each WM_SIZE, and does nothing while there is no state or no bar. The
// range is refreshed last because a new height changes the number of visible rows.
void LayoutScrollBar(HWND hwnd) {
  ListState* state = StateOf(hwnd);
  if (!state || !state->scrollBar) return;
  int width, height;
  SizeOf(hwnd, &width, &height);
  int cx = ScrollBarWidth();
  WinSetWindowPos(state->scrollBar, NULLHANDLE, width - Border() - cx, Border(), cx, std::max(0, height - 2 * Border()),
                  SWP_MOVE | SWP_SIZE);
  UpdateScrollBar(hwnd);
}

// Returns true when the key is used up; false lets the window procedure pass it to
// WinDefWindowProc. Movements go through Select, which limits the index and notifies the owner.
bool HandleKey(HWND hwnd, USHORT flags, USHORT character, USHORT vk) {
  ListState* state = StateOf(hwnd);
  int count = static_cast<int>(state->items.size());
  int rows = VisibleRows(hwnd);
  int current = state->selected;
  if (flags & KC_ALT) return false;
  if (flags & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_UP: Select(hwnd, current < 0 ? 0 : current - 1, true); return true;
      case VK_DOWN: Select(hwnd, current + 1, true); return true;
      // A page moves by one row less than is visible, so one row of context remains: with 5 rows,
      // item 10 leads to item 6.
      case VK_PAGEUP: Select(hwnd, std::max(0, current - rows + 1), true); return true;
      case VK_PAGEDOWN: Select(hwnd, current < 0 ? rows - 1 : current + rows - 1, true); return true;
      case VK_HOME: Select(hwnd, 0, true); return true;
      case VK_END: Select(hwnd, count - 1, true); return true;
      case VK_NEWLINE:
      case VK_ENTER:
        // With nothing selected, Enter is left to the default handling.
        if (current >= 0) Notify(hwnd, LN_ENTER);
        return current >= 0;
      case VK_SPACE: break;
      default: return false;
    }
  }
  // The test for an empty list also protects the remainder by count below.
  if (!(flags & KC_CHAR) || (flags & KC_CTRL) || character <= 0x20 || character > 0xFF || count == 0) return false;
  // The next item (after the selected one, wrapping) that starts with the letter.
  char wanted = static_cast<char>(std::tolower(character));
  // Running up to count itself puts the selected item last: with 4 items and item 2 selected the
  // order is 3, 0, 1, 2. With no selection it starts at 0.
  for (int step = 1; step <= count; ++step) {
    int index = (std::max(current, -1) + step) % count;
    const std::string& item = state->items[index];
    // Both sides go through unsigned char, because tolower is undefined for negative values other
    // than EOF and a plain char may be signed.
    if (!item.empty() && std::tolower(static_cast<unsigned char>(item[0])) == static_cast<unsigned char>(wanted)) {
      Select(hwnd, index, true);
      break;
    }
  }
  // A letter that matches no item still counts as handled.
  return true;
}

// Orders bytes without regard to case, a prefix before the longer text. Texts that differ only in
// case are equal, so sorted insertion keeps them in order of arrival.
bool LessFolded(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

// Cases that break out of the switch end in WinDefWindowProc; the others answer the message
// themselves.
MRESULT EXPENTRY ListBoxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  ListState* state = StateOf(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto* fresh = new ListState;
      // The state is attached before the scroll bar is made, because LayoutScrollBar looks it up
      // through the window. The window's control data owns it from here and frees it with the
      // given deleter.
      PmSetControlData(hwnd, fresh, [](void* p) { delete static_cast<ListState*>(p); });
      fresh->scrollBar = WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd, HWND_TOP,
                                         kScrollBarId, nullptr, nullptr);
      LayoutScrollBar(hwnd);
      return MRFROMLONG(0);
    }
    case WM_SIZE: LayoutScrollBar(hwnd); break;
    case WM_PAINT: Paint(hwnd); return MRFROMLONG(0);
    case WM_SETFOCUS:
    case WM_ENABLE:
      // The focus dots depend on who has the focus, so both gaining and losing it need a repaint.
      WinInvalidateRect(hwnd, nullptr, FALSE);
      if (msg == WM_SETFOCUS) return MRFROMLONG(0);
      break;
    case WM_VSCROLL: {
      if (!state) break;
      int rows = VisibleRows(hwnd);
      switch (SHORT2FROMMP(mp2)) {
        case SB_LINEUP: SetTop(hwnd, state->top - 1); break;
        case SB_LINEDOWN: SetTop(hwnd, state->top + 1); break;
        case SB_PAGEUP: SetTop(hwnd, state->top - rows); break;
        case SB_PAGEDOWN: SetTop(hwnd, state->top + rows); break;
        case SB_SLIDERTRACK:
        case SB_SLIDERPOSITION: SetTop(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp2))); break;
        default: break;
      }
      return MRFROMLONG(0);
    }
    case WM_MOUSEWHEEL:
      // Three rows for each wheel unit, positive towards the start: from top 10, +1 gives 7 and -1
      // gives 13. The cast to SHORT restores the sign.
      if (state) SetTop(hwnd, state->top - 3 * static_cast<SHORT>(SHORT1FROMMP(mp2)));
      return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!state || !WinIsWindowEnabled(hwnd)) return MRFROMLONG(1);
      WinSetFocus(HWND_DESKTOP, hwnd);
      // Moving the focus can run other handlers that destroy this window, so it is checked before
      // the state is used again.
      if (!WinIsWindow(NULLHANDLE, hwnd)) return MRFROMLONG(1);
      int index = ItemAt(hwnd, static_cast<SHORT>(SHORT2FROMMP(mp1)));
      if (index >= 0) {
        Select(hwnd, index, true);
        // The LN_SELECT sent by Select may have destroyed the window, hence the second check.
        if (msg == WM_BUTTON1DBLCLK && WinIsWindow(NULLHANDLE, hwnd)) Notify(hwnd, LN_ENTER);
      }
      return MRFROMLONG(1);
    }
    case WM_CHAR:
      if (!state || (SHORT1FROMMP(mp1) & KC_KEYUP)) break;
      if (HandleKey(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) return MRFROMLONG(TRUE);
      break;
    case LM_INSERTITEM: {
      if (!state) break;
      const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
      std::string item = text ? text : "";
      SHORT where = static_cast<SHORT>(SHORT1FROMMP(mp1));
      auto& items = state->items;
      size_t at;
      // Tested before the negative values, which otherwise mean the end of the list. The search
      // expects items already in LessFolded order and inserts after equals: "b" into "a", "B", "c"
      // lands at 2.
      if (where == LIT_SORTASCENDING)
        at = std::upper_bound(items.begin(), items.end(), item, LessFolded) - items.begin();
      else if (where < 0 || static_cast<size_t>(where) > items.size())
        at = items.size();
      else
        at = static_cast<size_t>(where);
      items.insert(items.begin() + static_cast<long>(at), item);
      // Keeps the same item selected when the new one goes in at or above it: selected 3 and
      // insertion at 3 give 4. A selection of -1 is never shifted, and no LN_SELECT is sent.
      if (state->selected >= static_cast<int>(at)) ++state->selected;
      WinInvalidateRect(hwnd, nullptr, FALSE);
      UpdateScrollBar(hwnd);
      return MRFROMLONG(at);
    }
    case LM_DELETEITEM: {
      if (!state) break;
      SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (index < 0 || index >= static_cast<SHORT>(state->items.size())) return MRFROMLONG(state->items.size());
      state->items.erase(state->items.begin() + index);
      // Deleting the selected item clears the selection without notifying the owner; deleting one
      // above it moves the index down by one.
      if (state->selected == index)
        state->selected = -1;
      else if (state->selected > index)
        --state->selected;
      // Passing the current top limits it to the shorter list and refreshes the bar. The explicit
      // repaint is still needed, since SetTop invalidates only when top changes.
      SetTop(hwnd, state->top);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return MRFROMLONG(state->items.size());
    }
    case LM_DELETEALL:
      if (!state) break;
      state->items.clear();
      state->selected = -1;
      state->top = 0;
      WinInvalidateRect(hwnd, nullptr, FALSE);
      UpdateScrollBar(hwnd);
      return MRFROMLONG(TRUE);
    case LM_QUERYITEMCOUNT:
      if (!state) break;
      return MRFROMLONG(state->items.size());
    case LM_SELECTITEM: {
      if (!state) break;
      SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      // A zero mp2 asks to deselect, which has an effect only if that item is the selected one;
      // LIT_NONE clears whatever is selected.
      if (index == LIT_NONE || !LONGFROMMP(mp2)) {
        if (index == LIT_NONE || index == state->selected) Select(hwnd, -1, true);
        return MRFROMLONG(TRUE);
      }
      if (index < 0 || index >= static_cast<SHORT>(state->items.size())) return MRFROMLONG(FALSE);
      Select(hwnd, index, true);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION:
      if (!state) break;
      return MRFROMLONG(static_cast<ULONG>(static_cast<LONG>(state->selected)));
    case LM_QUERYITEMTEXT: {
      if (!state) break;
      SHORT index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      USHORT max = SHORT2FROMMP(mp1);
      char* buffer = static_cast<char*>(PVOIDFROMMP(mp2));
      if (index < 0 || index >= static_cast<SHORT>(state->items.size()) || !buffer || max == 0) return MRFROMLONG(0);
      const std::string& item = state->items[index];
      // One byte is kept for the terminator: a buffer of 5 receives "Wind" from "Window" and the
      // answer is 4, the length without the terminator. The max == 0 test above keeps max - 1 from
      // going negative.
      size_t n = std::min<size_t>(item.size(), max - 1);
      std::memcpy(buffer, item.data(), n);
      buffer[n] = '\0';
      return MRFROMLONG(n);
    }
    case LM_SETTOPINDEX:
      if (!state) break;
      SetTop(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX:
      if (!state) break;
      return MRFROMLONG(state->top);
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
