// The dialog manager: WinCreateDlg builds a dialog frame and its items from a
// template, WinProcessDlg runs it modally (its owner's window refuses input
// meanwhile, every other window keeps painting, and WM_QUIT ends it and stays
// posted), WinDismissDlg ends it, WinDefDlgProc gives dialogs their default
// behaviour, and the item helpers find items and set and read their text.
#include <algorithm>
#include <cstring>
#include <new>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/controls/dialog_units.h"
#include "pmwin/core/display_state.h"
#include "pmwin/core/pmwin_internal.h"

// Creation and modal running meet in one DialogState per dialog frame, held through a shared_ptr
// in the frame's control data. PmCreateDialog attaches it, puts the dialog procedure in front of
// the frame's own, creates the items and sends WM_INITDLG. WinProcessDlg then blocks other
// windows, shows the dialog and runs a modal loop that watches `dismissed`. WinDismissDlg sets
// that flag, and so does the release of the control data; the loop's own reference keeps flag and
// result readable after the window has gone.
void (*PmDialogLoopHook)(HWND dialog) = nullptr;

namespace {

// A dialog window's control data: its state, shared with a modal loop that
// runs it. However the window goes (even without its procedure passing
// WM_DESTROY on), that loop ends.
void ReleaseDialogState(void* data) {
  // The control data is a heap-allocated shared_ptr. The flag is set through it before this
  // reference is dropped, so a running loop sees the change in its own copy.
  auto* held = static_cast<std::shared_ptr<DialogState>*>(data);
  (*held)->dismissed = true;
  delete held;
}

// Predefined classes are named by a pseudo-pointer with 0xFFFF in the high word: index 3, the
// button, becomes 0xFFFF0003.
PSZ ClassOfIndex(unsigned index) { return reinterpret_cast<PSZ>(static_cast<uintptr_t>(0xFFFF0000u | index)); }

// The window directly below the desktop that holds `hwnd`.
HWND TopLevelOf(HWND hwnd) {
  // A null or destroyed handle yields NULLHANDLE, which WinProcessDlg takes as no owner window to
  // disable.
  while (hwnd && WinIsWindow(NULLHANDLE, hwnd)) {
    HWND parent = WinQueryWindow(hwnd, QW_PARENT);
    if (!parent || parent == HWND_DESKTOP || parent == HWND_OBJECT) return hwnd;
    hwnd = parent;
  }
  return NULLHANDLE;
}

bool IsInside(HWND hwnd, HWND ancestor) {
  // A window counts as inside itself; a null handle is inside nothing.
  for (HWND w = hwnd; w && w != HWND_DESKTOP; w = WinQueryWindow(w, QW_PARENT))
    if (w == ancestor) return true;
  return false;
}

// By the item's own style: the dialog itself may not be shown yet.
bool CanTakeFocus(HWND hwnd) {
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED) && !PmIsStaticText(hwnd);
}

// Items with WS_TABSTOP come first, in template order. Failing that, the first visible, enabled
// item that is not static text is taken.
HWND FirstFocusItem(const DialogState& state) {
  for (HWND item : state.items)
    if ((WinQueryWindowULong(item, QWL_STYLE) & WS_TABSTOP) && CanTakeFocus(item)) return item;
  for (HWND item : state.items)
    if (CanTakeFocus(item)) return item;
  return NULLHANDLE;
}

// A horizontal unit is a quarter of the character width and a vertical one an eighth of its
// height, so a 4 by 8 base maps units to pixels one to one.
DialogUnitBase PixelBase() { return DialogUnitBase{4, 8}; }

// Grows the frame when the items reach into its title bar or border, so that
// every item shows whatever the font makes of the dialog units.
void FitFrameToItems(HWND frame, const DialogInsets& insets, int maxRight, int maxTop) {
  SWP pos;
  if (!WinQueryWindowPos(frame, &pos)) return;
  int gap = 4;
  // maxRight and maxTop already contain the left and bottom insets, so the opposite inside edge
  // and a small gap are added. With maxTop 100 and a top inset of 24, the frame needs 100 + 24 + 4
  // = 128 pixels.
  int needWidth = maxRight + insets.right + gap;
  int needHeight = maxTop + insets.top + gap;
  if (needWidth <= pos.cx && needHeight <= pos.cy) return;
  // The frame never shrinks. Its lower left corner stays put, so the items keep their places while
  // it grows up and to the right.
  WinSetWindowPos(frame, NULLHANDLE, pos.x, pos.y, std::max<LONG>(pos.cx, needWidth),
                  std::max<LONG>(pos.cy, needHeight), SWP_SIZE | SWP_MOVE);
  PmLayoutFrame(frame);
}

void ShowAndFocus(HWND frame, DialogState& state) {
  if (!WinIsWindowVisible(frame)) WinShowWindow(frame, TRUE);
  WinSetActiveWindow(HWND_DESKTOP, frame);
  // Focus follows activation, which may itself move the focus. The pending item is then cleared,
  // so showing the dialog again does not pull the focus back to it.
  if (state.focusPending && WinIsWindow(NULLHANDLE, state.focusPending)) WinSetFocus(HWND_DESKTOP, state.focusPending);
  state.focusPending = NULLHANDLE;
}

}  // namespace

// Returns a shared reference rather than a bare pointer, so a caller can go on using the state if
// the window is destroyed during its call. Null means the window has no dialog state.
std::shared_ptr<DialogState> PmDialogState(HWND hwnd) {
  auto* held = static_cast<std::shared_ptr<DialogState>*>(PmControlData(hwnd, ReleaseDialogState));
  return held ? *held : nullptr;
}

DialogUnitBase DialogUnitBaseOfSystemFont() {
  // These values stand when there is no system font or its metrics are not positive. With this
  // base an item of 40 by 14 units measures 70 by 28 pixels.
  DialogUnitBase base{7, 16};
  if (const FontFace* font = SystemFont()) {
    FONTMETRICS metrics{};
    FontMetrics(font, &metrics);
    if (metrics.lAveCharWidth > 0) base.charWidth = metrics.lAveCharWidth;
    int height = FontHeight(font);
    if (height > 0) base.charHeight = height;
  }
  return base;
}

DialogInsets PmDialogInsets(HWND frame) {
  DialogInsets insets;
  SWP frameSize;
  if (!WinQueryWindowPos(frame, &frameSize)) return insets;
  ULONG style = WinQueryWindowULong(frame, QWL_STYLE);
  int border = 0;
  if (style & FS_SIZEBORDER)
    border = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
  else if (style & FS_DLGBORDER)
    border = 3;
  else if (style & FS_BORDER)
    border = 1;
  insets.left = insets.right = insets.bottom = insets.top = border;
  // The title bar row (system menu, title) sits inside the border at the top.
  SWP pos;
  for (USHORT id : {FID_TITLEBAR, FID_SYSMENU}) {
    HWND control = WinWindowFromID(frame, id);
    if (control && WinQueryWindowPos(control, &pos) && pos.cy > 0) {
      // The strip above the title bar gives the real border width. In a frame 200 high with a
      // title bar at y 177 and 20 high, the border is 200 - 197 = 3 and the top inset 200 - 177 =
      // 23.
      insets.left = insets.right = insets.bottom = frameSize.cy - (pos.y + pos.cy);
      insets.top = std::max<int>(insets.top, frameSize.cy - pos.y);
    }
  }
  return insets;
}

HWND PmCreateDialog(HWND parent, HWND owner, PFNWP proc, const DialogTemplateDesc& desc, PVOID createParams,
                    DialogUnits units) {
  // Item 0 describes the frame itself, so an empty list has nothing to create.
  if (desc.items.empty() || !PmDisplayAvailable()) return NULLHANDLE;
  DialogUnitBase base = units == DialogUnits::Pixels ? PixelBase() : DialogUnitBaseOfSystemFont();
  auto px = [&](int v) { return DialogUnitsToPixelsX(v, base); };
  auto py = [&](int v) { return DialogUnitsToPixelsY(v, base); };

  const DialogItemDesc& root = desc.items[0];
  ULONG frameFlags = 0;
  // For the frame class the control data begins with the creation flags. They are copied out
  // bytewise because the byte buffer is not a ULONG; the border styles below are then merged in.
  if (root.classIndex == 1 && root.controlData.size() >= 4)
    std::memcpy(&frameFlags, root.controlData.data(), sizeof frameFlags);
  if (root.style & FS_DLGBORDER) frameFlags |= FCF_DLGBORDER;
  if (root.style & FS_BORDER) frameFlags |= FCF_BORDER;
  if (root.style & FS_SIZEBORDER) frameFlags |= FCF_SIZEBORDER;
  PSZ rootClass = root.classIndex ? ClassOfIndex(root.classIndex) : const_cast<PSZ>(root.className.c_str());
  if (!parent) parent = HWND_DESKTOP;
  // WS_VISIBLE is held back so the frame does not appear before its items exist and WM_INITDLG has
  // been handled.
  HWND frame = WinCreateWindow(parent, rootClass, root.text.c_str(), root.style & ~WS_VISIBLE, px(root.x), py(root.y),
                               px(root.cx), py(root.cy), owner, HWND_TOP, root.id,
                               root.classIndex == 1 ? static_cast<PVOID>(&frameFlags) : nullptr, nullptr);
  if (!frame) return NULLHANDLE;

  auto state = std::make_shared<DialogState>();
  // The state must be attached before the procedure is replaced: WinDefDlgProc treats a window
  // without it as an ordinary one. The replaced procedure is kept as baseProc for messages the
  // dialog does not handle.
  PmSetControlData(frame, new std::shared_ptr<DialogState>(state), ReleaseDialogState);
  state->baseProc = PmSetWindowProc(frame, proc ? proc : WinDefDlgProc);

  DialogInsets insets = PmDialogInsets(frame);
  if (units == DialogUnits::Pixels) {
    // Laid out in pixels, the frame's size is that of its item area.
    WinSetWindowPos(frame, NULLHANDLE, 0, 0, root.cx + insets.left + insets.right, root.cy + insets.bottom + insets.top,
                    SWP_SIZE);
    PmLayoutFrame(frame);
    // The resize and new layout moved the title bar, so the insets are measured again before items
    // are placed by them.
    insets = PmDialogInsets(frame);
  }
  // Runs parallel to desc.items, with the frame at index 0. An item's parent index must therefore
  // be lower than its own.
  std::vector<HWND> windows{frame};
  int maxRight = 0, maxTop = 0;
  for (size_t i = 1; i < desc.items.size(); ++i) {
    const DialogItemDesc& item = desc.items[i];
    HWND itemParent = windows[static_cast<size_t>(item.parent)];
    int x = px(item.x), y = py(item.y), cx = px(item.cx), cy = py(item.cy);
    // Direct children of the frame are shifted past its border; nested items are placed relative
    // to their own parent.
    if (item.parent == 0) {
      x += insets.left;
      y += insets.bottom;
      maxRight = std::max(maxRight, x + cx);
      maxTop = std::max(maxTop, y + cy);
    }
    PSZ cls = item.classIndex ? ClassOfIndex(item.classIndex) : const_cast<PSZ>(item.className.c_str());
    PVOID data = item.controlData.empty() ? nullptr : const_cast<uint8_t*>(item.controlData.data());
    // Creating an earlier item can run code that destroys the frame, hence the test each time.
    // HWND_BOTTOM puts each new item behind its earlier siblings, so z-order follows template
    // order, and the frame owns nested items too.
    HWND hwnd = WinIsWindow(NULLHANDLE, frame) ? WinCreateWindow(itemParent, cls, item.text.c_str(), item.style, x, y,
                                                                 cx, cy, frame, HWND_BOTTOM, item.id, data, nullptr)
                                               : NULLHANDLE;
    // One failed item abandons the whole dialog; destroying the frame takes the items already made
    // with it.
    if (!hwnd) {
      if (WinIsWindow(NULLHANDLE, frame)) WinDestroyWindow(frame);
      return NULLHANDLE;
    }
    windows.push_back(hwnd);
    state->items.push_back(hwnd);
  }
  if (units == DialogUnits::DialogUnits) FitFrameToItems(frame, insets, maxRight, maxTop);

  HWND focus = desc.focusItem > 0 ? windows[static_cast<size_t>(desc.focusItem)] : FirstFocusItem(*state);
  // Sent once the items exist, so the procedure can fill them. A nonzero answer means it has
  // chosen the focus itself, and the suggested item is dropped; otherwise the focus waits until
  // the frame is shown.
  MRESULT handled = WinSendMsg(frame, WM_INITDLG, MPFROMHWND(focus), MPFROMP(createParams));
  if (!WinIsWindow(NULLHANDLE, frame)) return NULLHANDLE;
  if (!LONGFROMMR(handled) && focus && WinIsWindow(NULLHANDLE, focus)) state->focusPending = focus;
  if (root.style & WS_VISIBLE) ShowAndFocus(frame, *state);
  return frame;
}

HWND WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PDLGTEMPLATE pdlgt, PVOID pCreateParams) try {
  DialogTemplateDesc desc;
  std::string reason;
  // The template's own size is all the block the caller vouches for.
  if (!pdlgt || !ParseDialogTemplate(pdlgt, pdlgt->cbTemplate, &desc, &reason)) return NULLHANDLE;
  return PmCreateDialog(hwndParent, hwndOwner, pfnDlgProc, desc, pCreateParams, DialogUnits::DialogUnits);
} catch (const std::bad_alloc&) {
  return 0;
}

ULONG WinProcessDlg(HWND hwndDlg) try {
  std::shared_ptr<DialogState> state = PmDialogState(hwndDlg);
  // A dialog that is already running cannot be run again from within its own loop.
  if (!state || state->modal) return DID_ERROR;
  state->modal = true;

  // The owner's whole top-level window refuses input while the dialog runs;
  // a dialog without an owner holds up every other window of the program.
  // Owned by the desktop is owned by no window of the program.
  HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
  if (owner == HWND_DESKTOP) owner = NULLHANDLE;
  HWND ownerTop = TopLevelOf(owner);
  // An owner within the dialog must not be disabled, as that would block the dialog itself. Since
  // `owner` is still set, the branch for ownerless dialogs is skipped as well.
  if (ownerTop == hwndDlg || IsInside(ownerTop, hwndDlg)) ownerTop = NULLHANDLE;
  std::vector<HWND> disabled;
  if (ownerTop) {
    // Windows that were already disabled stay off the list, so they are not wrongly enabled
    // afterwards.
    if (WinIsWindowEnabled(ownerTop)) disabled.push_back(ownerTop);
  } else if (!owner) {
    for (HWND w = WinQueryWindow(HWND_DESKTOP, QW_TOP); w; w = WinQueryWindow(w, QW_NEXT))
      if (w != hwndDlg && WinIsWindowVisible(w) && WinIsWindowEnabled(w)) disabled.push_back(w);
  }
  for (HWND w : disabled) WinEnableWindow(w, FALSE);
  HWND previousFocus = WinQueryFocus(HWND_DESKTOP);
  HWND previousActive = WinQueryActiveWindow(HWND_DESKTOP);

  bool quit = false;
  // A dialog dismissed earlier, for instance during WM_INITDLG, is not shown or looped; its result
  // is returned directly.
  if (!state->dismissed) {
    ShowAndFocus(hwndDlg, *state);
    if (PmDialogLoopHook) PmDialogLoopHook(hwndDlg);
    // The hook may have dismissed the dialog, so the flag is tested again before the loop starts.
    quit = !state->dismissed && !PmRunModalLoop(&state->dismissed);
  }

  for (HWND w : disabled)
    if (WinIsWindow(NULLHANDLE, w)) WinEnableWindow(w, TRUE);
  // The dialog is hidden, not destroyed: the caller can still read its items and has to destroy
  // it.
  if (WinIsWindow(NULLHANDLE, hwndDlg)) {
    WinShowWindow(hwndDlg, FALSE);
    state->modal = false;
  }
  HWND reactivate = ownerTop ? ownerTop : previousActive;
  if (reactivate && reactivate != hwndDlg && WinIsWindow(NULLHANDLE, reactivate) && WinIsWindowVisible(reactivate))
    WinSetActiveWindow(HWND_DESKTOP, reactivate);
  if (previousFocus && WinIsWindow(NULLHANDLE, previousFocus) && !IsInside(previousFocus, hwndDlg))
    WinSetFocus(HWND_DESKTOP, previousFocus);
  // Cleared so that the same dialog can be run again.
  state->dismissed = false;
  return quit ? DID_ERROR : state->result;
} catch (const std::bad_alloc&) {
  return DID_ERROR;
}

// Ends nothing by itself: it records the result, raises the flag and hides the window, and the
// modal loop returns when it sees the flag.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  std::shared_ptr<DialogState> state = PmDialogState(hwndDlg);
  if (!state) return FALSE;
  state->result = usResult;
  state->dismissed = true;
  WinShowWindow(hwndDlg, FALSE);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) try {
  std::shared_ptr<DialogState> state = PmDialogState(hwndDlg);
  if (!state) return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
  PFNWP baseProc = state->baseProc ? state->baseProc : PmFrameWindowProc;
  switch (msg) {
    case WM_INITDLG: return MRFROMLONG(FALSE);
    case WM_CHAR:
      // Key releases are not offered to the dialog's key handling, so one keystroke acts once.
      if (!(SHORT1FROMMP(mp1) & KC_KEYUP) &&
          PmDialogKey(hwndDlg, *state, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)))
        return MRFROMLONG(TRUE);
      return MRFROMLONG(FALSE);
    // An unhandled command closes the dialog with the command's id as result. A procedure that
    // wants to stay open must handle the message itself.
    case WM_COMMAND: WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1)); return MRFROMLONG(0);
    case WM_CLOSE:
      // Closing a dialog (system menu, Alt+F4) is cancelling it, never the
      // end of the program.
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return MRFROMLONG(0);
    case WM_HELP:
    case WM_CONTROL: return MRFROMLONG(0);
    default: return baseProc(hwndDlg, msg, mp1, mp2);
  }
} catch (const std::bad_alloc&) {
  return 0;
}

HWND WinWindowFromIDDlg(HWND hwndDlg, ULONG idItem) {
  // The item list also reaches nested items, and the first match in template order wins. The
  // fallback finds frame controls and children added later.
  if (std::shared_ptr<DialogState> state = PmDialogState(hwndDlg)) {
    for (HWND item : state->items)
      if (WinIsWindow(NULLHANDLE, item) && WinQueryWindowUShort(item, QWS_ID) == idItem) return item;
  }
  return WinWindowFromID(hwndDlg, idItem);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND item = WinWindowFromIDDlg(hwndDlg, idItem);
  return item ? WinSetWindowText(item, pszText) : FALSE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
  // Emptied before the lookup, so a missing item leaves the caller an empty string instead of old
  // contents.
  if (pszText && lMaxText > 0) pszText[0] = '\0';
  HWND item = WinWindowFromIDDlg(hwndDlg, idItem);
  if (!item || !pszText || lMaxText <= 0) return 0;
  LONG n = WinQueryWindowText(item, lMaxText, pszText);
  return n > 0 ? static_cast<ULONG>(n) : 0;
}
