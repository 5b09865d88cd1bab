// The push button (WC_BUTTON): a raised face with its text, pushed in while
// the mouse or the space bar holds it, and a command to its owner when it is
// released: WM_COMMAND, or WM_HELP for BS_HELP and WM_SYSCOMMAND for
// BS_SYSCOMMAND. BS_DEFAULT draws the default emphasis (which moves to any
// push button that has the focus), BS_NOPOINTERFOCUS keeps the focus where it
// is when the button is clicked, BS_AUTOSIZE fits a button made without a
// size to its text.
#include <algorithm>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

struct ButtonState {
  bool pressed = false;   // drawn pushed in
  bool tracking = false;  // the mouse holds it (capture)
  bool spaceDown = false;
  bool checked = false;  // a check box's mark
};

ButtonState* StateOf(HWND hwnd) { return static_cast<ButtonState*>(PmControlData(hwnd)); }

ULONG StyleOf(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

bool CheckBoxStyle(ULONG style) {
  const ULONG kind = style & 0x000F;
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX;
}

bool HasFocus(HWND hwnd) { return WinQueryFocus(HWND_DESKTOP) == hwnd; }

// The default emphasis: on the focused push button, otherwise on a
// BS_DEFAULT button whose siblings do not hold the focus.
bool ShowsDefault(HWND hwnd) {
  if (HasFocus(hwnd)) return true;
  if (!(StyleOf(hwnd) & BS_DEFAULT)) return false;
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  return !(PmIsPushButton(focus) && WinQueryWindow(focus, QW_PARENT) == WinQueryWindow(hwnd, QW_PARENT));
}

void Redraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

// A dotted focus rectangle.
void FocusRectangle(const PmCanvas& canvas, SurfaceRect r) {
  const int e = DevicePixels(1);
  for (int i = 0; i < r.width; i += 2 * e) {
    PmFill(canvas, {r.x + i, r.y, e, e}, PM_RGB_TEXT);
    PmFill(canvas, {r.x + i, r.y + r.height - e, e, e}, PM_RGB_TEXT);
  }
  for (int i = 0; i < r.height; i += 2 * e) {
    PmFill(canvas, {r.x, r.y + i, e, e}, PM_RGB_TEXT);
    PmFill(canvas, {r.x + r.width - e, r.y + i, e, e}, PM_RGB_TEXT);
  }
}

// The box (sunken, with a mark when checked, pushed in while held), then
// the text.
void PaintCheckBox(HWND hwnd, const PmCanvas& canvas) {
  ButtonState* state = StateOf(hwnd);
  const bool enabled = WinIsWindowEnabled(hwnd);
  const int e = DevicePixels(1);
  PmFill(canvas, {0, 0, canvas.width, canvas.height}, PM_RGB_FACE);
  const int height = PmTextHeight();
  const int side = std::min(canvas.height, height);
  SurfaceRect box{0, (canvas.height - side) / 2, side, side};
  PmFill(canvas, box, state && state->pressed ? PM_RGB_FACE : PM_RGB_WINDOW);
  PmBevel(canvas, box, false, 2);
  if (state && state->checked) {
    // A tick: down to the lower third, then up to the top right.
    const uint32_t ink = enabled ? PM_RGB_TEXT : PM_RGB_DISABLED_TEXT;
    const int inner = side - 8 * e;
    const int x0 = box.x + 4 * e, y0 = box.y + 4 * e;
    for (int i = 0; i <= inner; i += e) {
      const int y = i <= inner / 3 ? y0 + inner / 2 + i : y0 + inner / 2 + inner / 3 - (i - inner / 3) * 3 / 4;
      PmFill(canvas, {x0 + i, std::max(y0, y) - e, 2 * e, 2 * e}, ink);
    }
  }
  char text[256];
  WinQueryWindowText(hwnd, sizeof text, text);
  const int x = side + 5 * e;
  const int top = (canvas.height - height) / 2;
  PmText(canvas, x, top, text, enabled ? PM_RGB_TEXT : PM_RGB_DISABLED_TEXT, true);
  if (HasFocus(hwnd)) FocusRectangle(canvas, {x - 2 * e, top, PmTextWidth(text, true) + 4 * e, height});
}

void Paint(HWND hwnd) {
  PmCanvas canvas;
  if (!PmBeginPaintCanvas(hwnd, &canvas) || !canvas.surface) return;
  if (CheckBoxStyle(StyleOf(hwnd))) {
    PaintCheckBox(hwnd, canvas);
    return;
  }
  ButtonState* state = StateOf(hwnd);
  bool pressed = state && state->pressed;
  bool enabled = WinIsWindowEnabled(hwnd);
  SurfaceRect all{0, 0, canvas.width, canvas.height};
  PmFill(canvas, all, PM_RGB_FACE);

  SurfaceRect face = all;
  if (ShowsDefault(hwnd)) {
    // A dark outline around the whole button marks the default.
    const int e = DevicePixels(1);
    PmFill(canvas, {0, 0, face.width, e}, PM_RGB_DARK);
    PmFill(canvas, {0, face.height - e, face.width, e}, PM_RGB_DARK);
    PmFill(canvas, {0, 0, e, face.height}, PM_RGB_DARK);
    PmFill(canvas, {face.width - e, 0, e, face.height}, PM_RGB_DARK);
    face = {e, e, face.width - 2 * e, face.height - 2 * e};
  }
  PmBevel(canvas, face, !pressed, 2);

  char text[256];
  WinQueryWindowText(hwnd, sizeof text, text);
  int width = PmTextWidth(text, true);
  int height = PmTextHeight();
  const int e = DevicePixels(1);
  int shift = pressed ? e : 0;
  int x = (canvas.width - width) / 2 + shift;
  int top = (canvas.height - height) / 2 + shift;
  PmText(canvas, x, top, text, enabled ? PM_RGB_TEXT : PM_RGB_DISABLED_TEXT, true);

  // A dotted focus rectangle just around the text.
  if (HasFocus(hwnd)) FocusRectangle(canvas, {x - 3 * e, top - e, width + 6 * e, height + 2 * e});
}

void SetPressed(HWND hwnd, bool pressed) {
  ButtonState* state = StateOf(hwnd);
  if (!state || state->pressed == pressed) return;
  state->pressed = pressed;
  Redraw(hwnd);
}

void Notify(HWND hwnd, bool fromPointer) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  if (!owner) return;
  ULONG style = StyleOf(hwnd);
  USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
  if (CheckBoxStyle(style)) {
    if ((style & 0x000F) == BS_AUTOCHECKBOX && StateOf(hwnd)) {
      StateOf(hwnd)->checked = !StateOf(hwnd)->checked;
      Redraw(hwnd);
    }
    WinPostMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMHWND(hwnd));
    return;
  }
  ULONG msg = (style & BS_HELP) ? WM_HELP : (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND;
  WinPostMsg(owner, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, fromPointer ? TRUE : FALSE));
}

// The other buttons' default emphasis depends on where the focus is.
void RedrawSiblingButtons(HWND hwnd) {
  HWND parent = WinQueryWindow(hwnd, QW_PARENT);
  for (HWND sibling = WinQueryWindow(parent, QW_TOP); sibling; sibling = WinQueryWindow(sibling, QW_NEXT))
    if (sibling != hwnd && PmIsOfBuiltinClass(sibling, PM_CLASS_BUTTON)) Redraw(sibling);
}

bool Inside(HWND hwnd, MPARAM mp1) {
  RECTL rect;
  WinQueryWindowRect(hwnd, &rect);
  SHORT x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  return x >= rect.xLeft && x < rect.xRight && y >= rect.yBottom && y < rect.yTop;
}

}  // namespace

bool PmIsPushButton(HWND hwnd) { return PmIsOfBuiltinClass(hwnd, PM_CLASS_BUTTON) && !CheckBoxStyle(StyleOf(hwnd)); }

bool PmIsCheckBox(HWND hwnd) { return PmIsOfBuiltinClass(hwnd, PM_CLASS_BUTTON) && CheckBoxStyle(StyleOf(hwnd)); }

void PmButtonClick(HWND button) {
  if (!(PmIsPushButton(button) || PmIsCheckBox(button)) || !WinIsWindowEnabled(button)) return;
  Notify(button, false);
}

MRESULT EXPENTRY ButtonWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      auto* info = static_cast<PmCreateInfo*>(PVOIDFROMMP(mp2));
      PmSetControlData(hwnd, new ButtonState, [](void* p) { delete static_cast<ButtonState*>(p); });
      if (info && (info->style & BS_AUTOSIZE) && (info->cx <= 0 || info->cy <= 0)) {
        int cx = info->cx > 0 ? info->cx : PmTextWidth(info->text ? info->text : "", true) + 24;
        int cy = info->cy > 0 ? info->cy : PmTextHeight() + 10;
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE);
      }
      return MRFROMLONG(0);
    }
    case WM_PAINT: Paint(hwnd); return MRFROMLONG(0);
    case WM_SETWINDOWPARAMS:
    case WM_ENABLE: Redraw(hwnd); break;
    case WM_SETFOCUS:
      Redraw(hwnd);
      RedrawSiblingButtons(hwnd);
      if (!SHORT1FROMMP(mp2) && StateOf(hwnd)) {
        // Losing the focus lets go of a space bar press.
        StateOf(hwnd)->spaceDown = false;
        if (!StateOf(hwnd)->tracking) SetPressed(hwnd, false);
      }
      return MRFROMLONG(0);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!WinIsWindowEnabled(hwnd)) return MRFROMLONG(1);
      if (!(StyleOf(hwnd) & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, hwnd);
      if (!WinIsWindow(NULLHANDLE, hwnd)) return MRFROMLONG(1);
      StateOf(hwnd)->tracking = true;
      PmSetCapture(hwnd);
      SetPressed(hwnd, true);
      return MRFROMLONG(1);
    }
    case WM_MOUSEMOVE:
      if (StateOf(hwnd) && StateOf(hwnd)->tracking) SetPressed(hwnd, Inside(hwnd, mp1));
      break;
    case WM_BUTTON1UP: {
      ButtonState* state = StateOf(hwnd);
      if (!state || !state->tracking) break;
      state->tracking = false;
      PmSetCapture(NULLHANDLE);
      bool inside = Inside(hwnd, mp1);
      SetPressed(hwnd, false);
      if (inside) Notify(hwnd, true);
      return MRFROMLONG(1);
    }
    case WM_CHAR: {
      USHORT flags = SHORT1FROMMP(mp1);
      USHORT vk = SHORT2FROMMP(mp2);
      ButtonState* state = StateOf(hwnd);
      if ((flags & KC_VIRTUALKEY) && vk == VK_SPACE && state && !(flags & (KC_ALT | KC_CTRL))) {
        if (!(flags & KC_KEYUP)) {
          state->spaceDown = true;
          SetPressed(hwnd, true);
        } else if (state->spaceDown) {
          state->spaceDown = false;
          SetPressed(hwnd, false);
          Notify(hwnd, false);
        }
        return MRFROMLONG(TRUE);
      }
      break;
    }
    case BM_CLICK: PmButtonClick(hwnd); return MRFROMLONG(TRUE);
    case BM_QUERYCHECK: return MRFROMSHORT(StateOf(hwnd) && StateOf(hwnd)->checked ? 1 : 0);
    case BM_SETCHECK: {
      ButtonState* state = StateOf(hwnd);
      if (!state) return MRFROMSHORT(0);
      const bool was = state->checked;
      state->checked = SHORT1FROMMP(mp1) != 0;
      if (was != state->checked) Redraw(hwnd);
      return MRFROMSHORT(was ? 1 : 0);
    }
    case BM_SETDEFAULT:
      WinSetWindowBits(hwnd, QWL_STYLE, SHORT1FROMMP(mp1) ? BS_DEFAULT : 0, BS_DEFAULT);
      Redraw(hwnd);
      return MRFROMLONG(TRUE);
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
