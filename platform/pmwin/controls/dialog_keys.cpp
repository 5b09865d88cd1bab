// The keys of a dialog: Tab and Shift+Tab move the focus through the items
// with WS_TABSTOP, the arrows through the items of the group, Enter presses
// the focused push button (or the default one), Esc cancels, and a mnemonic
// ("~OK") presses its button or moves to the item after its static text.
#include <cctype>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

bool CanTakeFocus(HWND hwnd) {
  return WinIsWindow(NULLHANDLE, hwnd) && WinIsWindowVisible(hwnd) && WinIsWindowEnabled(hwnd) && !PmIsStaticText(hwnd);
}

bool IsTabStop(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE) & WS_TABSTOP; }

// The index of the item that holds the focus (the focus may be a child of an
// item), or -1.
int FocusIndex(const DialogState& state) {
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  for (HWND w = focus; w && w != HWND_DESKTOP; w = WinQueryWindow(w, QW_PARENT))
    for (size_t i = 0; i < state.items.size(); ++i)
      if (state.items[i] == w) return static_cast<int>(i);
  return -1;
}

// The next item from `from` in direction `step` that passes `accept`,
// wrapping around; -1 when none does.
template <typename Accept>
int NextItem(const DialogState& state, int from, int step, Accept accept) {
  int count = static_cast<int>(state.items.size());
  if (count == 0) return -1;
  int at = from < 0 ? (step > 0 ? -1 : count) : from;
  for (int n = 0; n < count; ++n) {
    at = (at + step + count) % count;
    if (accept(state.items[static_cast<size_t>(at)])) return at;
  }
  return -1;
}

bool MoveFocus(const DialogState& state, int step, bool tabStopsOnly) {
  int next = NextItem(state, FocusIndex(state), step,
                      [&](HWND w) { return CanTakeFocus(w) && (!tabStopsOnly || IsTabStop(w)); });
  if (next < 0) return false;
  WinSetFocus(HWND_DESKTOP, state.items[static_cast<size_t>(next)]);
  return true;
}

HWND DefaultButton(const DialogState& state) {
  for (HWND item : state.items)
    if (PmIsPushButton(item) && (WinQueryWindowULong(item, QWL_STYLE) & BS_DEFAULT) && CanTakeFocus(item)) return item;
  return NULLHANDLE;
}

char MnemonicOf(HWND hwnd) {
  char text[256];
  if (WinQueryWindowText(hwnd, sizeof text, text) <= 0) return 0;
  // Static text has a mnemonic only when it asks for one.
  if (PmIsStaticText(hwnd) && !(WinQueryWindowULong(hwnd, QWL_STYLE) & DT_MNEMONIC)) return 0;
  return PmMnemonic(text);
}

bool Mnemonic(const DialogState& state, char key) {
  key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  int from = FocusIndex(state);
  int found = NextItem(state, from, 1,
                       [&](HWND w) { return WinIsWindowVisible(w) && WinIsWindowEnabled(w) && MnemonicOf(w) == key; });
  if (found < 0) return false;
  HWND item = state.items[static_cast<size_t>(found)];
  if (PmIsStaticText(item)) {
    // The static's mnemonic leads to the item that follows it.
    int next = NextItem(state, found, 1, CanTakeFocus);
    if (next >= 0) WinSetFocus(HWND_DESKTOP, state.items[static_cast<size_t>(next)]);
    return true;
  }
  if (PmIsPushButton(item) || PmIsCheckBox(item)) {
    if (!(WinQueryWindowULong(item, QWL_STYLE) & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, item);
    PmButtonClick(item);
    return true;
  }
  WinSetFocus(HWND_DESKTOP, item);
  return true;
}

}  // namespace

bool PmDialogKey(HWND dialog, DialogState& state, USHORT flags, USHORT character, USHORT vk) {
  if (flags & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_TAB:
        if (flags & (KC_CTRL | KC_ALT)) return false;
        return MoveFocus(state, (flags & KC_SHIFT) ? -1 : 1, true);
      case VK_BACKTAB: return MoveFocus(state, -1, true);
      case VK_LEFT:
      case VK_UP: return MoveFocus(state, -1, false);
      case VK_RIGHT:
      case VK_DOWN: return MoveFocus(state, 1, false);
      case VK_ESC:
        WinPostMsg(dialog, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
      case VK_NEWLINE:
      case VK_ENTER: {
        HWND focus = WinQueryFocus(HWND_DESKTOP);
        HWND button = PmIsPushButton(focus) ? focus : DefaultButton(state);
        if (!button) return false;
        PmButtonClick(button);
        return true;
      }
      default: break;
    }
  }
  if (!(flags & KC_CTRL) && character > 0x20 && character < 0x80 && std::isalnum(character))
    return Mnemonic(state, static_cast<char>(character));
  return false;
}
