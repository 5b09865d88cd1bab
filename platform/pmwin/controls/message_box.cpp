// WinMessageBox: a modal box with its caption, the text wrapped to fit, an
// optional icon (MB_ERROR, MB_INFORMATION, MB_QUERY, MB_WARNING) and the
// buttons its style asks for; dismissed by a button, Enter (the default
// button) or Esc (Cancel, or the only button there is); MB_MOVEABLE lets the
// user move it by its title bar. A text taller than the desktop leaves room
// for scrolls in the box, with a scroll bar, the arrow and page keys, Home,
// End and the wheel, so every line can be read. Its owner's window
// refuses input while it runs. Without a display the caption and text go to
// standard error and the box counts as answered with OK, so a program without
// a screen still tells its user what happened and carries on.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "doscalls/pipe_notice.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/core/display_state.h"
#include "pmwin/controls/message_box_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

struct ButtonDef {
  const char* text;
  USHORT id;
};

std::vector<ButtonDef> ButtonsOf(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL: return {{"~OK", MBID_OK}, {"Cancel", MBID_CANCEL}};
    case MB_RETRYCANCEL: return {{"~Retry", MBID_RETRY}, {"Cancel", MBID_CANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"~Abort", MBID_ABORT}, {"~Retry", MBID_RETRY}, {"~Ignore", MBID_IGNORE}};
    case MB_YESNO: return {{"~Yes", MBID_YES}, {"~No", MBID_NO}};
    case MB_YESNOCANCEL: return {{"~Yes", MBID_YES}, {"~No", MBID_NO}, {"Cancel", MBID_CANCEL}};
    case MB_CANCEL: return {{"Cancel", MBID_CANCEL}};
    case MB_ENTER: return {{"~Enter", MBID_ENTER}};
    case MB_ENTERCANCEL: return {{"~Enter", MBID_ENTER}, {"Cancel", MBID_CANCEL}};
    default: return {{"~OK", MBID_OK}};
  }
}

LONG IconOf(ULONG style) {
  switch (style & 0x00F0) {
    case MB_ICONQUESTION: return SPTR_ICONQUESTION;
    case MB_ICONEXCLAMATION: return SPTR_ICONWARNING;
    case MB_ICONASTERISK: return SPTR_ICONINFORMATION;
    case MB_ICONHAND: return SPTR_ICONERROR;
    default: return 0;
  }
}

// The text of a box that cannot show all of it: its wrapped lines, the
// first one shown and how many fit.
struct Scrolled {
  std::vector<std::string> lines;
  int first = 0;
  int visible = 0;
  HWND body = NULLHANDLE;
  HWND bar = NULLHANDLE;
};

struct BoxInfo {
  HWND owner;
  std::vector<ButtonDef> buttons;
  bool moveable;
  Scrolled scrolled;
};

constexpr USHORT kBodyId = 0xFFFF;
constexpr USHORT kBarId = 0xFFFD;

std::string ShownLines(const Scrolled& s) {
  std::string text;
  for (int i = s.first; i < s.first + s.visible && i < static_cast<int>(s.lines.size()); ++i) {
    if (i > s.first) text += '\n';
    text += s.lines[static_cast<size_t>(i)];
  }
  return text;
}

void ScrollTo(Scrolled& s, int first) {
  const int last = std::max(0, static_cast<int>(s.lines.size()) - s.visible);
  first = std::clamp(first, 0, last);
  if (first == s.first && s.body) return;
  s.first = first;
  if (s.body) WinSetWindowText(s.body, ShownLines(s).c_str());
  if (s.bar) WinSendMsg(s.bar, SBM_SETPOS, MPFROMSHORT(static_cast<SHORT>(first)), MPVOID);
}

// Keys that scroll the text; false for any other.
bool ScrollKey(Scrolled& s, USHORT flags, USHORT vk) {
  if (!(flags & KC_VIRTUALKEY) || (flags & KC_KEYUP) || (flags & (KC_ALT | KC_CTRL))) return false;
  switch (vk) {
    case VK_UP: ScrollTo(s, s.first - 1); return true;
    case VK_DOWN: ScrollTo(s, s.first + 1); return true;
    case VK_PAGEUP: ScrollTo(s, s.first - std::max(1, s.visible - 1)); return true;
    case VK_PAGEDOWN: ScrollTo(s, s.first + std::max(1, s.visible - 1)); return true;
    case VK_HOME: ScrollTo(s, 0); return true;
    case VK_END: ScrollTo(s, static_cast<int>(s.lines.size())); return true;
    default: return false;
  }
}

void ScrollBy(Scrolled& s, USHORT command, SHORT position) {
  switch (command) {
    case SB_LINEUP: ScrollTo(s, s.first - 1); break;
    case SB_LINEDOWN: ScrollTo(s, s.first + 1); break;
    case SB_PAGEUP: ScrollTo(s, s.first - std::max(1, s.visible - 1)); break;
    case SB_PAGEDOWN: ScrollTo(s, s.first + std::max(1, s.visible - 1)); break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION: ScrollTo(s, position); break;
    default: break;
  }
}

MRESULT EXPENTRY MessageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::shared_ptr<DialogState> dialog = PmDialogState(hwnd);
  if (auto* boxInfo = dialog ? static_cast<BoxInfo*>(dialog->procData) : nullptr) {
    BoxInfo& info = *boxInfo;
    if (msg == WM_COMMAND) {
      USHORT id = SHORT1FROMMP(mp1);
      bool known =
          std::any_of(info.buttons.begin(), info.buttons.end(), [&](const ButtonDef& b) { return b.id == id; });
      if (!known && id == DID_CANCEL) {
        // Esc in a box without Cancel: the only answer there is, or nothing.
        if (info.buttons.size() != 1) return MRFROMLONG(0);
        id = info.buttons[0].id;
        known = true;
      }
      if (known) WinDismissDlg(hwnd, id);
      return MRFROMLONG(0);
    }
    if (msg == WM_HELP) {
      if (info.owner && WinIsWindow(NULLHANDLE, info.owner)) WinSendMsg(info.owner, WM_HELP, mp1, mp2);
      return MRFROMLONG(0);
    }
    if (msg == WM_ADJUSTWINDOWPOS && !info.moveable) {
      // Without MB_MOVEABLE the box stays where it was put.
      if (auto* swp = static_cast<SWP*>(PVOIDFROMMP(mp1))) swp->fl &= ~SWP_MOVE;
    }
    Scrolled& scrolled = info.scrolled;
    if (scrolled.body) {
      if (msg == WM_CHAR && ScrollKey(scrolled, SHORT1FROMMP(mp1), SHORT2FROMMP(mp2))) return MRFROMLONG(TRUE);
      if (msg == WM_VSCROLL) {
        ScrollBy(scrolled, SHORT2FROMMP(mp2), static_cast<SHORT>(SHORT1FROMMP(mp2)));
        return MRFROMLONG(0);
      }
      if (msg == WM_MOUSEWHEEL) {
        // Lines, + away from the user: towards the start of the text.
        ScrollTo(scrolled, scrolled.first - 3 * static_cast<SHORT>(SHORT1FROMMP(mp2)));
        return MRFROMLONG(TRUE);
      }
    }
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Centres the box over its owner's window, or the desktop, kept on screen.
void PlaceBox(HWND box, HWND owner) {
  SWP pos, over;
  if (!WinQueryWindowPos(box, &pos)) return;
  LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  HWND top = owner;
  while (top && WinIsWindow(NULLHANDLE, top)) {
    HWND parent = WinQueryWindow(top, QW_PARENT);
    if (!parent || parent == HWND_DESKTOP) break;
    top = parent;
  }
  LONG cx = screenWidth / 2, cy = screenHeight / 2;
  if (top && WinIsWindow(NULLHANDLE, top) && WinIsWindowVisible(top) && WinQueryWindowPos(top, &over)) {
    cx = over.x + over.cx / 2;
    cy = over.y + over.cy / 2;
  }
  LONG x = std::clamp<LONG>(cx - pos.cx / 2, 0, std::max<LONG>(0, screenWidth - pos.cx));
  LONG y = std::clamp<LONG>(cy - pos.cy / 2, 0, std::max<LONG>(0, screenHeight - pos.cy));
  WinSetWindowPos(box, NULLHANDLE, x, y, 0, 0, SWP_MOVE | SWP_NOADJUST);
}

ULONG RunMessageBox(HWND parent, HWND owner, PCSZ pszText, PCSZ pszCaption, ULONG id, ULONG style) {
  // The layout's gaps at scale 1, made device pixels.
  const int margin = DevicePixels(12), gap = DevicePixels(12), iconSize = DevicePixels(32);
  const int lineHeight = PmTextHeight();
  std::string text = pszText ? pszText : "";
  std::string caption = pszCaption ? pszCaption : "Error";
  std::vector<ButtonDef> answers = ButtonsOf(style);
  std::vector<ButtonDef> buttons = answers;
  if (style & MB_HELP) buttons.push_back({"Help", MBID_HELP});
  int buttonHeight = lineHeight + DevicePixels(10), buttonWidth = DevicePixels(72);
  for (const ButtonDef& b : buttons) buttonWidth = std::max(buttonWidth, PmTextWidth(b.text, true) + DevicePixels(24));
  const int buttonGap = DevicePixels(8);
  int buttonsWidth =
      static_cast<int>(buttons.size()) * buttonWidth + (static_cast<int>(buttons.size()) - 1) * buttonGap;
  LONG icon = IconOf(style);

  // The box never grows past the desktop: the text gets what the desktop
  // leaves beside the frame's borders and title bar, the margins, the icon
  // and the buttons.
  const LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  const int border = DevicePixels(3);
  const int widest = static_cast<int>(screenWidth) - 2 * border;
  const int maxTextWidth = std::max(1, widest - 2 * margin - (icon ? iconSize + gap : 0));
  const int maxTextHeight = std::max(lineHeight, static_cast<int>(screenHeight) - 2 * border -
                                                     static_cast<int>(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR)) -
                                                     margin - gap - buttonHeight - DevicePixels(10));
  int wrapWidth =
      std::min(std::clamp<int>(static_cast<int>(screenWidth) / 2, DevicePixels(120), DevicePixels(420)), maxTextWidth);
  std::vector<std::string> lines = PmWrapText(text, wrapWidth, false);
  // Too tall at the usual width: as wide as the desktop allows, then; what
  // still does not fit below is cut off, the caption and buttons stay.
  if (lineHeight * static_cast<int>(lines.size()) > maxTextHeight && wrapWidth < maxTextWidth) {
    wrapWidth = maxTextWidth;
    lines = PmWrapText(text, wrapWidth, false);
  }
  // Still too tall: the text scrolls, beside a scroll bar.
  const int visibleLines = std::max(1, maxTextHeight / lineHeight);
  const bool scrolls = static_cast<int>(lines.size()) > visibleLines;
  const int barWidth = scrolls ? static_cast<int>(WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL)) : 0;
  if (scrolls) {
    wrapWidth = std::max(1, std::min(wrapWidth, maxTextWidth - barWidth - gap));
    lines = PmWrapText(text, wrapWidth, false);
  }
  int textWidth = 0;
  for (const std::string& line : lines) textWidth = std::max(textWidth, PmTextWidth(line.c_str(), false));
  int textHeight = std::min(lineHeight * static_cast<int>(lines.size()), visibleLines * lineHeight);
  Scrolled scrolled;
  if (scrolls) {
    scrolled.lines = lines;
    scrolled.visible = visibleLines;
  }

  int contentWidth = (icon ? iconSize + gap : 0) + textWidth + (scrolls ? gap + barWidth : 0);
  int contentHeight = std::max(icon ? iconSize : 0, textHeight);
  int innerWidth = std::min(
      std::max({contentWidth, buttonsWidth, PmTextWidth(caption.c_str(), false) + DevicePixels(48)}) + 2 * margin,
      widest);
  int innerHeight = margin + contentHeight + gap + buttonHeight + DevicePixels(10);

  DialogTemplateDesc desc;
  DialogItemDesc frame;
  frame.classIndex = 1;
  frame.text = caption;
  frame.style = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  frame.cx = innerWidth;
  frame.cy = innerHeight;
  frame.id = static_cast<USHORT>(id);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  frame.controlData.resize(4);
  std::memcpy(frame.controlData.data(), &flags, 4);
  desc.items.push_back(frame);

  int contentLeft = (innerWidth - contentWidth) / 2;
  int contentTop = innerHeight - margin;
  if (icon) {
    DialogItemDesc item;
    item.classIndex = 5;
    item.text = "#" + std::to_string(icon);
    item.style = WS_VISIBLE | SS_ICON;
    item.x = contentLeft;
    item.y = contentTop - iconSize;
    item.cx = item.cy = iconSize;
    item.id = 0xFFFE;
    item.parent = 0;
    desc.items.push_back(item);
  }
  DialogItemDesc body;
  body.classIndex = 5;
  body.text = scrolls ? ShownLines(scrolled) : text;
  body.style = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_WORDBREAK | (icon && textHeight < iconSize ? DT_VCENTER : DT_TOP);
  body.x = contentLeft + (icon ? iconSize + gap : 0);
  body.cx = textWidth + 2;  // room for rounding in the wrap
  body.cy = std::max(textHeight, icon && textHeight < iconSize ? iconSize : textHeight);
  body.y = contentTop - body.cy;
  body.id = kBodyId;
  body.parent = 0;
  desc.items.push_back(body);

  size_t defaultButton = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
  if (defaultButton >= buttons.size()) defaultButton = 0;
  int x = (innerWidth - buttonsWidth) / 2;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DialogItemDesc item;
    item.classIndex = 3;
    item.text = buttons[i].text;
    item.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON |
                 (buttons[i].id == MBID_HELP ? BS_HELP | BS_NOPOINTERFOCUS : 0) | (i == defaultButton ? BS_DEFAULT : 0);
    item.x = x;
    item.y = DevicePixels(10);
    item.cx = buttonWidth;
    item.cy = buttonHeight;
    item.id = buttons[i].id;
    item.parent = 0;
    if (i == defaultButton) desc.focusItem = static_cast<int>(desc.items.size());
    desc.items.push_back(item);
    x += buttonWidth + buttonGap;
  }

  HWND box = PmCreateDialog(parent ? parent : HWND_DESKTOP, owner, MessageBoxProc, desc, nullptr, DialogUnits::Pixels);
  if (!box) {
    // No box could be made: the user still gets the message.
    MessageBoxToStandardError(pszText, pszCaption);
    return MBID_ERROR;
  }
  if (scrolls) {
    scrolled.body = WinWindowFromID(box, kBodyId);
    const int barX = body.x + body.cx + gap;
    scrolled.bar = WinCreateWindow(box, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, barX, body.y, barWidth, body.cy, box,
                                   HWND_TOP, kBarId, nullptr, nullptr);
    const int last = static_cast<int>(lines.size()) - visibleLines;
    WinSendMsg(scrolled.bar, SBM_SETSCROLLBAR, MPFROMSHORT(0), MPFROM2SHORT(0, static_cast<SHORT>(last)));
    WinSendMsg(scrolled.bar, SBM_SETTHUMBSIZE,
               MPFROM2SHORT(static_cast<SHORT>(visibleLines), static_cast<SHORT>(lines.size())), MPVOID);
  }
  BoxInfo info{owner, answers, (style & MB_MOVEABLE) != 0, scrolled};
  if (std::shared_ptr<DialogState> dialog = PmDialogState(box)) dialog->procData = &info;
  PlaceBox(box, owner);
  ULONG result = WinProcessDlg(box);
  if (WinIsWindow(NULLHANDLE, box)) WinDestroyWindow(box);
  return result == DID_ERROR ? MBID_ERROR : result;
}

}  // namespace

void MessageBoxToStandardError(PCSZ pszText, PCSZ pszCaption) {
  std::string line;
  if (pszCaption && *pszCaption) line += std::string(pszCaption) + ": ";
  if (pszText) line += pszText;
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) try {
  if (!PmDisplayAvailable()) {
    MessageBoxToStandardError(pszText, pszCaption);
    return MBID_OK;
  }
  return RunMessageBox(hwndParent, hwndOwner, pszText, pszCaption, idWindow, flStyle);
} catch (const std::bad_alloc&) {
  return MBID_ERROR;
}

namespace {

// What the named pipes cannot repair goes to standard error, which nobody
// reads in a window: with the display open it is shown in a box as well.
void ShowPipeNotice(const char* text) {
  if (PmDisplayDriver())
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Error Message", 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

const bool pipeNoticesShown = (doscalls::SetPipeNoticeBox(ShowPipeNotice), true);

}  // namespace
