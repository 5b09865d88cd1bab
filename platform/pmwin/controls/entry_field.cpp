// The single-line entry field (WC_ENTRYFIELD): text with a caret and a
// selection, a text limit (32 unless the control data or EM_SETTEXTLIMIT say
// otherwise), left, centred or right alignment, scrolling to keep the caret in
// view, and cut, copy and paste through the clipboard. ES_MARGIN draws a
// sunken border around the text area the window was made with (the window
// grows by the border), so the text lines up with static text beside it.
// Keys it does not use (Tab, Enter, Esc, up and down, ...) go on to the owner.
#include <algorithm>
#include <string>

#include "pmwin/controls/clipboard_state.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

constexpr int kMargin = 3;  // border (2) and a pixel of air
constexpr size_t kDefaultLimit = 32;

// Per-window state, created in WM_CREATE and deleted by the deleter given to PmSetControlData.
// Caret and anchor are byte offsets that must stay within 0..text.size(), since the word scans,
// Copy and ReplaceSelection index the text with them unchecked.
struct EntryState {
  std::string text;
  size_t caret = 0;
  // Equal to caret when nothing is selected; it may lie on either side of it, so code that needs
  // an ordered range goes through SelMin and SelMax.
  size_t anchor = 0;  // the selection runs between anchor and caret
  size_t limit = kDefaultLimit;
  int scroll = 0;  // pixels of text hidden at the left
  bool changed = false;
  bool overwrite = false;
  bool selecting = false;  // the mouse is dragging a selection
  // Set just before a click takes the focus, so that WM_SETFOCUS keeps the selection as it is;
  // that handler clears it again.
  bool focusByMouse = false;
};

EntryState* StateOf(HWND hwnd) { return static_cast<EntryState*>(PmControlData(hwnd)); }
ULONG StyleOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }
bool HasFocus(HWND hwnd) { return WinQueryFocus(HWND_DESKTOP) == hwnd; }

// Must use the same kMargin as WM_CREATE, which grows the window by it; otherwise the text area
// would no longer have the size asked for.
int MarginOf(HWND hwnd) { return (StyleOf(hwnd) & ES_MARGIN) ? DevicePixels(kMargin) : 0; }

// Layout recomputed from the window size, style and text on each call, so nothing has to be
// refreshed when one of them changes.
struct Geometry {
  int areaX, areaWidth;     // text area, window-local pixels
  int areaTop, areaHeight;  // top-down
  int textTop;
  int originX;  // x of the first character, before scrolling
};

int WidthOf(const std::string& text, size_t count) {
  std::string prefix = text.substr(0, count);
  return PmTextWidth(prefix.c_str(), false);
}

Geometry GeometryOf(HWND hwnd, const EntryState& state) {
  RECTL rect;
  WinQueryWindowRect(hwnd, &rect);
  int width = rect.xRight - rect.xLeft, height = rect.yTop - rect.yBottom;
  int m = MarginOf(hwnd);
  Geometry g;
  g.areaX = m;
  g.areaWidth = std::max(0, width - 2 * m);
  g.areaTop = m;
  g.areaHeight = std::max(0, height - 2 * m);
  g.textTop = g.areaTop + (g.areaHeight - PmTextHeight()) / 2;
  int total = WidthOf(state.text, state.text.size());
  ULONG style = StyleOf(hwnd);
  g.originX = g.areaX;
  // Alignment applies while the text is narrower than the area; longer text starts at the left
  // edge and is scrolled. With areaX 3, width 100 and text 40 wide, ES_RIGHT gives 62 (a pixel
  // stays free at the right for the caret) and ES_CENTER gives 33.
  if (total < g.areaWidth) {
    if (style & ES_RIGHT)
      g.originX = g.areaX + g.areaWidth - total - 1;
    else if (style & ES_CENTER)
      g.originX = g.areaX + (g.areaWidth - total) / 2;
  }
  return g;
}

// Window-local x of the boundary before character `index`, with scrolling taken off; negative when
// that boundary is hidden far enough to the left.
int CaretX(HWND hwnd, const EntryState& state, size_t index) {
  Geometry g = GeometryOf(hwnd, state);
  return g.originX + WidthOf(state.text, index) - state.scroll;
}

void Redraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

// Keeps the caret inside the text area and moves the system caret.
void PlaceCaret(HWND hwnd) {
  EntryState* state = StateOf(hwnd);
  Geometry g = GeometryOf(hwnd, *state);
  int total = WidthOf(state->text, state->text.size());
  if (total < g.areaWidth) {
    state->scroll = 0;
  } else {
    int x = g.originX + WidthOf(state->text, state->caret) - state->scroll;
    // Jumps a quarter of the area beyond the edge, so that the next few moves need no scrolling.
    // With areaX 0 and width 100, a caret at x -10 lowers scroll by 35 and lands at 25; one at 110
    // raises it by 37 and lands at 73.
    if (x < g.areaX) state->scroll -= g.areaX - x + g.areaWidth / 4;
    if (x > g.areaX + g.areaWidth - 2) state->scroll += x - (g.areaX + g.areaWidth - 2) + g.areaWidth / 4;
    // The extra 2 pixels leave room for the caret behind the last character: text 300 wide in an
    // area of 100 scrolls at most 202, which puts the end at x 98.
    state->scroll = std::clamp(state->scroll, 0, std::max(0, total - g.areaWidth + 2));
  }
  if (HasFocus(hwnd)) {
    RECTL rect;
    WinQueryWindowRect(hwnd, &rect);
    int x = CaretX(hwnd, *state, state->caret);
    // The geometry counts from the top but the cursor position from the window's bottom: height
    // 20, textTop 2 and text height 16 give 2.
    int yBottom = (rect.yTop - rect.yBottom) - g.textTop - PmTextHeight();
    WinCreateCursor(hwnd, x, yBottom, 0, 0, CURSOR_SETPOS, nullptr);
  }
  Redraw(hwnd);
}

void Notify(HWND hwnd, USHORT code) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  // WinSendMsg returns after the owner has handled the message, so the owner's code runs in the
  // middle of the caller. Callers therefore notify last and leave the state alone afterwards.
  if (owner) WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
}

void TextChanged(HWND hwnd) {
  EntryState* state = StateOf(hwnd);
  state->changed = true;
  // Stored before the notification, so that an owner reacting to EN_CHANGE finds the new text
  // already in place.
  PmStoreWindowText(hwnd, state->text.c_str());
  PlaceCaret(hwnd);
  Notify(hwnd, EN_CHANGE);
}

size_t SelMin(const EntryState& s) { return std::min(s.anchor, s.caret); }
size_t SelMax(const EntryState& s) { return std::max(s.anchor, s.caret); }

bool ReadOnly(HWND hwnd) { return StyleOf(hwnd) & ES_READONLY; }

// Replaces the selection with `insert`, cut to what the limit allows.
bool ReplaceSelection(HWND hwnd, std::string insert) {
  EntryState* state = StateOf(hwnd);
  if (ReadOnly(hwnd)) return false;
  size_t from = SelMin(*state), to = SelMax(*state);
  // Overwrite mode takes in the character after the caret: typing X at 1 in "abcd" gives "aXcd".
  // At the end of the text there is nothing to take, so the character is inserted.
  if (from == to && state->overwrite && !insert.empty() && to < state->text.size()) to = from + 1;
  size_t remaining = state->text.size() - (to - from);
  // Text given at creation or by SetText is not cut to the limit, so it can exceed it; the
  // comparison keeps the unsigned subtraction from wrapping. Limit 32 with 30 characters remaining
  // leaves room for 2; with 40 remaining, for none.
  size_t room = state->limit > remaining ? state->limit - remaining : 0;
  if (insert.size() > room) insert.resize(room);
  // An empty insert with a selection is a deletion and goes on; with no selection nothing would
  // change, so no EN_CHANGE is sent.
  if (insert.empty() && from == to) return false;
  state->text.replace(from, to - from, insert);
  state->caret = state->anchor = from + insert.size();
  TextChanged(hwnd);
  return true;
}

void MoveCaret(HWND hwnd, size_t to, bool extend) {
  EntryState* state = StateOf(hwnd);
  // Clamping here lets callers pass a position past the end, as the right arrow does with caret +
  // 1.
  state->caret = std::min(to, state->text.size());
  if (!extend) state->anchor = state->caret;
  PlaceCaret(hwnd);
}

// Blanks and tabs alone separate words, so punctuation belongs to the word: "a-b" is one.
bool IsWordChar(char c) { return c != ' ' && c != '\t'; }

// Skips blanks first, then the word before them, ending at a word's start: in "ab  cd", 6 leads to
// 4 and 4 leads to 0.
size_t WordLeft(const std::string& text, size_t at) {
  while (at > 0 && !IsWordChar(text[at - 1])) --at;
  while (at > 0 && IsWordChar(text[at - 1])) --at;
  return at;
}

// Skips the rest of the word, then the blanks after it, to the start of the next word: in "ab
// cd", 0 leads to 4.
size_t WordRight(const std::string& text, size_t at) {
  while (at < text.size() && IsWordChar(text[at])) ++at;
  while (at < text.size() && !IsWordChar(text[at])) ++at;
  return at;
}

void Copy(HWND hwnd) {
  EntryState* state = StateOf(hwnd);
  // With nothing selected the clipboard keeps its contents.
  if (SelMin(*state) == SelMax(*state) || (StyleOf(hwnd) & ES_UNREADABLE)) return;
  ClipboardSetText(state->text.substr(SelMin(*state), SelMax(*state) - SelMin(*state)));
}

void Paste(HWND hwnd) {
  std::string text;
  if (!ClipboardText(&text)) return;
  // One line only: the text up to its first line break.
  size_t end = text.find_first_of("\r\n");
  // "ab\r\ncd" pastes as "ab"; ReplaceSelection then cuts that to the limit.
  if (end != std::string::npos) text.resize(end);
  ReplaceSelection(hwnd, text);
}

size_t IndexAtX(HWND hwnd, int x) {
  EntryState* state = StateOf(hwnd);
  size_t best = 0;
  int bestDistance = 1 << 30;
  // Tries each boundary, the one after the last character included, and takes the nearest. With
  // boundaries at 0, 8 and 16, x 11 gives index 1 and 13 gives 2; at 12 the strict comparison
  // keeps the lower index, 1.
  for (size_t i = 0; i <= state->text.size(); ++i) {
    int distance = std::abs(CaretX(hwnd, *state, i) - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

std::string Shown(HWND hwnd, const std::string& text) {
  // One star per byte keeps the length, so selection offsets into the text also fit the shown
  // string.
  return (StyleOf(hwnd) & ES_UNREADABLE) ? std::string(text.size(), '*') : text;
}

void Paint(HWND hwnd) {
  PmCanvas canvas;
  if (!PmBeginPaintCanvas(hwnd, &canvas) || !canvas.surface) return;
  EntryState* state = StateOf(hwnd);
  bool enabled = WinIsWindowEnabled(hwnd);
  int m = MarginOf(hwnd);
  PmFill(canvas, {0, 0, canvas.width, canvas.height}, enabled ? PM_RGB_WINDOW : PM_RGB_FACE);
  if (m) PmBevel(canvas, {0, 0, canvas.width, canvas.height}, false, 2);

  Geometry g = GeometryOf(hwnd, *state);
  PmCanvas area = canvas;
  SurfaceRect clip{g.areaX, g.areaTop, g.areaWidth, g.areaHeight};
  // Intersects the canvas's clip with the text area, so that scrolled text does not run over the
  // border; the max with 0 below turns a missing overlap into an empty clip instead of a negative
  // size.
  int right = std::min(canvas.clip.x + canvas.clip.width, clip.x + clip.width);
  int bottom = std::min(canvas.clip.y + canvas.clip.height, clip.y + clip.height);
  area.clip.x = std::max(canvas.clip.x, clip.x);
  area.clip.y = std::max(canvas.clip.y, clip.y);
  area.clip.width = std::max(0, right - area.clip.x);
  area.clip.height = std::max(0, bottom - area.clip.y);

  std::string shown = Shown(hwnd, state->text);
  uint32_t ink = enabled ? PM_RGB_TEXT : PM_RGB_DISABLED_TEXT;
  size_t from = SelMin(*state), to = SelMax(*state);
  // The selection is kept without the focus but not drawn, which is why losing the focus has to
  // redraw.
  if (!HasFocus(hwnd) || from == to) {
    PmText(area, g.originX - state->scroll, g.textTop, shown.c_str(), ink, false);
    return;
  }
  int x0 = CaretX(hwnd, *state, from), x1 = CaretX(hwnd, *state, to);
  PmText(area, g.originX - state->scroll, g.textTop, shown.substr(0, from).c_str(), ink, false);
  // The highlight must be filled before the selected text is drawn on it, or it would cover that
  // text.
  PmFill(area, {x0, g.textTop, x1 - x0, PmTextHeight()}, PM_RGB_SELECTION);
  PmText(area, x0, g.textTop, shown.substr(from, to - from).c_str(), PM_RGB_SELECTION_TEXT, false);
  PmText(area, x1, g.textTop, shown.substr(to).c_str(), ink, false);
}

// Keys; false for the ones that go on to the owner.
bool HandleKey(HWND hwnd, USHORT flags, USHORT character, USHORT vk) {
  EntryState* state = StateOf(hwnd);
  bool shift = flags & KC_SHIFT, ctrl = flags & KC_CTRL;
  if (flags & KC_ALT) return false;
  if (flags & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_LEFT:
        // Without Shift, an arrow first collapses a selection to its end on that side instead of
        // moving by a character. The test for caret 0 below keeps the unsigned decrement from
        // wrapping.
        if (!shift && SelMin(*state) != SelMax(*state))
          MoveCaret(hwnd, SelMin(*state), false);
        else
          MoveCaret(hwnd, ctrl ? WordLeft(state->text, state->caret) : state->caret ? state->caret - 1 : 0, shift);
        return true;
      case VK_RIGHT:
        if (!shift && SelMin(*state) != SelMax(*state))
          MoveCaret(hwnd, SelMax(*state), false);
        else
          MoveCaret(hwnd, ctrl ? WordRight(state->text, state->caret) : state->caret + 1, shift);
        return true;
      case VK_HOME: MoveCaret(hwnd, 0, shift); return true;
      case VK_END: MoveCaret(hwnd, state->text.size(), shift); return true;
      case VK_BACKSPACE:
        // With no selection, the character before the caret is made the selection, so
        // ReplaceSelection does the deleting; at position 0 nothing is selected and the call
        // changes nothing.
        if (SelMin(*state) == SelMax(*state) && state->caret > 0) state->anchor = state->caret - 1;
        ReplaceSelection(hwnd, "");
        return true;
      case VK_DELETE:
        if (shift) {  // Shift+Delete cuts
          Copy(hwnd);
          ReplaceSelection(hwnd, "");
          return true;
        }
        if (SelMin(*state) == SelMax(*state) && state->caret < state->text.size()) state->anchor = state->caret + 1;
        ReplaceSelection(hwnd, "");
        return true;
      case VK_INSERT:
        if (ctrl)
          Copy(hwnd);
        else if (shift)
          Paste(hwnd);
        else
          state->overwrite = !state->overwrite;
        return true;
      case VK_SPACE: break;  // typed as a character below
      default: return false;
    }
  }
  if (!(flags & KC_CHAR)) return false;
  if (ctrl) {
    // Setting bit 0x20 folds letters to lower case, so 'X' (0x58) matches 'x' (0x78) and Caps Lock
    // makes no difference.
    switch (character | 0x20) {
      case 'x':
        Copy(hwnd);
        ReplaceSelection(hwnd, "");
        return true;
      case 'c': Copy(hwnd); return true;
      case 'v': Paste(hwnd); return true;
      default: return false;
    }
  }
  // Control codes are refused, and so is anything above 0xFF, since the text holds one byte per
  // character.
  if (character < 0x20 || character == 0x7F || character > 0xFF) return false;
  ReplaceSelection(hwnd, std::string(1, static_cast<char>(character)));
  return true;
}

void SetText(HWND hwnd, const char* text) {
  EntryState* state = StateOf(hwnd);
  // A null pointer counts as empty text. Caret, anchor and scroll are reset along with it, because
  // the old offsets could lie beyond the new text.
  state->text = text ? text : "";
  state->caret = state->anchor = 0;
  state->scroll = 0;
  state->changed = true;
  PlaceCaret(hwnd);
  Notify(hwnd, EN_CHANGE);
}

}  // namespace

MRESULT EXPENTRY EntryFieldWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Null until WM_CREATE has attached the state, hence the checks in the cases below; WM_CREATE
  // itself works through `fresh`.
  EntryState* state = StateOf(hwnd);
  switch (msg) {
    case WM_CREATE: {
      auto* info = static_cast<PmCreateInfo*>(PVOIDFROMMP(mp2));
      auto* fresh = new EntryState;
      // Attached before the window is resized below, so that a WM_SIZE arriving during that call
      // finds the state.
      PmSetControlData(hwnd, fresh, [](void* p) { delete static_cast<EntryState*>(p); });
      if (const auto* data = static_cast<const USHORT*>(PVOIDFROMMP(mp1))) {
        // ENTRYFDATA: cb, cchEditLimit, ichMinSel, ichMaxSel.
        if (data[0] >= 4 && data[1] > 0) fresh->limit = data[1];
      }
      if (info && info->text) fresh->text = info->text;
      if (info && (info->style & ES_MARGIN)) {
        const int margin = DevicePixels(kMargin);
        // Grows by the margin on each side: with a margin of 3, a field at x 10 and 100 wide
        // becomes 106 wide at 7, and its text area is again 100 wide at 10.
        WinSetWindowPos(hwnd, NULLHANDLE, info->x - margin, info->y - margin, info->cx + 2 * margin,
                        info->cy + 2 * margin, SWP_MOVE | SWP_SIZE);
      }
      return MRFROMLONG(0);
    }
    case WM_DESTROY:
      if (HasFocus(hwnd)) WinDestroyCursor(hwnd);
      break;
    case WM_PAINT: Paint(hwnd); return MRFROMLONG(0);
    case WM_SIZE:
      if (state) PlaceCaret(hwnd);
      break;
    case WM_SETWINDOWPARAMS:
      if (state) SetText(hwnd, static_cast<const char*>(PVOIDFROMMP(mp1)));
      break;
    case WM_ENABLE: Redraw(hwnd); break;
    case WM_SETFOCUS:
      if (!state) break;
      if (SHORT1FROMMP(mp2)) {
        // Gives the cursor its size; the y of 0 is provisional, as PlaceCaret below sets the real
        // position with CURSOR_SETPOS, which needs an existing cursor.
        WinCreateCursor(hwnd, CaretX(hwnd, *state, state->caret), 0, 2, PmTextHeight(), CURSOR_SOLID | CURSOR_FLASH,
                        nullptr);
        if (!state->focusByMouse) {
          // Coming in by keyboard selects everything, ready to be typed over.
          state->anchor = 0;
          state->caret = state->text.size();
        }
        state->focusByMouse = false;
        PlaceCaret(hwnd);
        WinShowCursor(hwnd, TRUE);
        Notify(hwnd, EN_SETFOCUS);
      } else {
        WinDestroyCursor(hwnd);
        state->selecting = false;
        Redraw(hwnd);
        Notify(hwnd, EN_KILLFOCUS);
      }
      return MRFROMLONG(0);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!state || !WinIsWindowEnabled(hwnd)) return MRFROMLONG(1);
      // Taken before the focus changes, because PlaceCaret in WM_SETFOCUS may scroll the text away
      // from what was clicked.
      size_t at = IndexAtX(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)));
      if (!HasFocus(hwnd)) {
        state->focusByMouse = true;
        WinSetFocus(HWND_DESKTOP, hwnd);
        // Focus changes run other windows' code, which may destroy this one and its state with it;
        // the state must not be touched then.
        if (!WinIsWindow(NULLHANDLE, hwnd)) return MRFROMLONG(1);
      }
      if (msg == WM_BUTTON1DBLCLK) {
        // WordLeft looks at the character before its argument, hence at + 1: in "ab cd" a double
        // click at 3 starts from 4 and finds 3, while starting from 3 would run back to 0. The
        // loop below then skips blanks up to the click.
        state->anchor = WordLeft(state->text, std::min(at + 1, state->text.size()));
        while (state->anchor < at && !IsWordChar(state->text[state->anchor])) ++state->anchor;
        size_t end = at;
        while (end < state->text.size() && IsWordChar(state->text[end])) ++end;
        state->caret = end;
        PlaceCaret(hwnd);
        return MRFROMLONG(1);
      }
      bool extend = SHORT2FROMMP(mp2) & KC_SHIFT;
      MoveCaret(hwnd, at, extend);
      state->selecting = true;
      // With the mouse captured, the drag goes on when the pointer leaves the field.
      PmSetCapture(hwnd);
      return MRFROMLONG(1);
    }
    case WM_MOUSEMOVE:
      if (state && state->selecting) {
        // The cast to SHORT restores the sign: a pointer 5 pixels left of the window is -5, not
        // 65531, and so selects towards the start.
        MoveCaret(hwnd, IndexAtX(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1))), true);
        return MRFROMLONG(1);
      }
      break;
    case WM_BUTTON1UP:
      if (state && state->selecting) {
        state->selecting = false;
        PmSetCapture(NULLHANDLE);
        return MRFROMLONG(1);
      }
      break;
    case WM_CHAR: {
      if (!state) break;
      USHORT flags = SHORT1FROMMP(mp1);
      if (flags & KC_KEYUP) break;
      // Keys that HandleKey refuses fall through to WinDefWindowProc at the end.
      if (HandleKey(hwnd, flags, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2))) return MRFROMLONG(TRUE);
      break;
    }
    case EM_SETSEL:
      if (!state) break;
      // Positions past the end are clamped, so 0 and 0xFFFF select the whole of a short text, with
      // the caret at its end.
      state->anchor = std::min<size_t>(SHORT1FROMMP(mp1), state->text.size());
      state->caret = std::min<size_t>(SHORT2FROMMP(mp1), state->text.size());
      PlaceCaret(hwnd);
      return MRFROMLONG(TRUE);
    case EM_QUERYSEL:
      if (!state) break;
      return MRFROM2SHORT(SelMin(*state), SelMax(*state));
    case EM_SETTEXTLIMIT:
      if (!state) break;
      // Text already longer than the new limit is kept; the limit takes effect at the next
      // insertion.
      state->limit = SHORT1FROMMP(mp1);
      return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
      if (!state) break;
      bool changed = state->changed;
      // Asking resets the flag, so each answer covers the changes since the previous query. Text
      // given at creation does not count as a change, text set later does.
      state->changed = false;
      return MRFROMLONG(changed);
    }
    case EM_CUT:
      if (!state) break;
      Copy(hwnd);
      ReplaceSelection(hwnd, "");
      return MRFROMLONG(TRUE);
    case EM_COPY:
      if (!state) break;
      Copy(hwnd);
      return MRFROMLONG(TRUE);
    case EM_PASTE:
      if (!state) break;
      Paste(hwnd);
      return MRFROMLONG(TRUE);
    case EM_CLEAR:
      if (!state) break;
      ReplaceSelection(hwnd, "");
      return MRFROMLONG(TRUE);
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
