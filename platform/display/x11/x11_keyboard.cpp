// Keys of the X11 display driver: X key events into display key events with
// the scan code, the OS/2 virtual key, the character in the user's layout (as
// a code page 437 byte, the program being byte-based) and auto-repeat.

#include "display/x11/x11_internal.h"  // first: see there
#include "os2win.h"
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "codepage437.h"

namespace {

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// Xutf8LookupString gives the characters of the user's layout, compose and
// dead keys included, but needs an input method opened in a UTF-8 locale. The
// program itself runs in whatever locale it has; only the input method's
// set-up switches LC_CTYPE, and puts it back.
void OpenInputMethod(X11State& s) {
  std::string saved = setlocale(LC_CTYPE, nullptr) ? setlocale(LC_CTYPE, nullptr) : "C";
  if (!LocaleIsUtf8()) {
    if (!setlocale(LC_CTYPE, "") || !LocaleIsUtf8()) setlocale(LC_CTYPE, "C.UTF-8");
  }
  if (LocaleIsUtf8() && XSupportsLocale()) {
    // The user's input method first (XMODIFIERS), else Xlib's own.
    if (XSetLocaleModifiers("")) s.inputMethod = XOpenIM(s.display, nullptr, nullptr, nullptr);
    if (!s.inputMethod && XSetLocaleModifiers("@im=none"))
      s.inputMethod = XOpenIM(s.display, nullptr, nullptr, nullptr);
  }
  setlocale(LC_CTYPE, saved.c_str());
  if (!s.inputMethod) return;
  s.inputContext = XCreateIC(s.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                             s.window, XNFocusWindow, s.window, nullptr);
  if (!s.inputContext) {
    XCloseIM(s.inputMethod);
    s.inputMethod = nullptr;
    return;
  }
  long filterMask = 0;
  XGetICValues(s.inputContext, XNFilterEvents, &filterMask, nullptr);
  if (filterMask) {
    XWindowAttributes attributes;
    XGetWindowAttributes(s.display, s.window, &attributes);
    XSelectInput(s.display, s.window, attributes.your_event_mask | filterMask);
  }
  XSetICFocus(s.inputContext);
}

// The modifier a modifier key itself stands for, so that its own press
// already carries the flag and its release no longer does.
unsigned OwnModifier(KeySym keysym) {
  switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R: return DISPLAY_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return DISPLAY_CTRL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return DISPLAY_ALT;
    default: return 0;
  }
}

// Virtual keys that also carry their character (as a PC keyboard gives it).
bool KeepsCharacter(unsigned vk) {
  switch (vk) {
    case VK_BACKSPACE:
    case VK_TAB:
    case VK_BACKTAB:
    case VK_NEWLINE:
    case VK_ENTER:
    case VK_ESC:
    case VK_SPACE: return true;
    default: return false;
  }
}

// The text a key produces, from its keysym alone (when no input method could
// be opened): Latin-1 keysyms and the Unicode keysym range.
std::string TextFromKeysym(KeySym keysym) {
  uint32_t code = 0;
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    code = static_cast<uint32_t>(keysym);
  else if ((keysym & 0xFF000000) == 0x01000000)
    code = static_cast<uint32_t>(keysym & 0x00FFFFFF);
  else if (keysym == XK_BackSpace)
    code = 8;
  else if (keysym == XK_Tab || keysym == XK_KP_Tab || keysym == XK_ISO_Left_Tab)
    code = 9;
  else if (keysym == XK_Return || keysym == XK_KP_Enter)
    code = 13;
  else if (keysym == XK_Escape)
    code = 27;
  std::string text;
  if (code) AppendUtf8(&text, code);
  return text;
}

void Describe(X11State& s, XKeyEvent* event, DisplayEvent* out, bool press) {
  char scratch[32];
  KeySym keysym = NoSymbol;
  // The keysym as the full modifier state selects it (Ctrl+Pause is Break).
  XLookupString(event, scratch, sizeof scratch, &keysym, nullptr);
  out->virtualKey = X11VirtualKeyFromKeysym(keysym, event->state);

  // The character without Ctrl: Ctrl+C is 'c' with the Ctrl flag, not ETX.
  XKeyEvent plain = *event;
  plain.state &= ~ControlMask;
  std::string text;
  if (press && s.inputContext) {
    char buffer[64];
    KeySym ignored;
    Status status = 0;
    int n = Xutf8LookupString(s.inputContext, &plain, buffer, sizeof buffer - 1, &ignored, &status);
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) text.assign(buffer, n);
  } else {
    KeySym plainKeysym = NoSymbol;
    XLookupString(&plain, scratch, sizeof scratch, &plainKeysym, nullptr);
    text = TextFromKeysym(plainKeysym);
  }
  unsigned character = X11CharacterFromUtf8(text.data(), static_cast<int>(text.size()));
  if (out->virtualKey && !KeepsCharacter(out->virtualKey)) character = 0;
  out->character = character;

  unsigned own = OwnModifier(keysym);
  unsigned modifiers = X11Modifiers(event->state);
  out->modifiers = press ? (modifiers | own) : (modifiers & ~own);
}

}  // namespace

unsigned X11Modifiers(unsigned state) {
  unsigned m = 0;
  if (state & ShiftMask) m |= DISPLAY_SHIFT;
  if (state & ControlMask) m |= DISPLAY_CTRL;
  if (state & Mod1Mask) m |= DISPLAY_ALT;
  return m;
}

unsigned X11VirtualKeyFromKeysym(KeySym keysym, unsigned state) {
  if (keysym >= XK_F1 && keysym <= XK_F12) return VK_F1 + static_cast<unsigned>(keysym - XK_F1);
  switch (keysym) {
    case XK_BackSpace: return VK_BACKSPACE;
    case XK_Tab:
    case XK_KP_Tab: return VK_TAB;
    case XK_ISO_Left_Tab: return VK_BACKTAB;
    case XK_Return: return VK_NEWLINE;
    case XK_KP_Enter: return VK_ENTER;
    case XK_Escape: return VK_ESC;
    case XK_Break: return VK_BREAK;
    case XK_Pause: return (state & ControlMask) ? VK_BREAK : VK_PAUSE;
    case XK_Cancel: return VK_BREAK;
    case XK_Sys_Req: return VK_SYSRQ;
    case XK_Print: return VK_PRINTSCRN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CTRL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_ALT;
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch: return VK_ALTGRAF;
    case XK_Caps_Lock: return VK_CAPSLOCK;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Scroll_Lock: return VK_SCRLLOCK;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Prior:
    case XK_KP_Prior: return VK_PAGEUP;
    case XK_Next:
    case XK_KP_Next: return VK_PAGEDOWN;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Insert:
    case XK_KP_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    default: return 0;
  }
}

unsigned X11CharacterFromUtf8(const char* utf8, int length) {
  if (length <= 0) return 0;
  auto first = static_cast<unsigned char>(utf8[0]);
  if (first < 0x80) return first;
  uint32_t code = 0;
  if (Utf8SequenceAt(utf8, static_cast<size_t>(length), &code) == 0) return 0;
  // The byte whose code page 437 glyph is this character; the upper half
  // first, the graphic stand-ins of the control bytes are no typed text.
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
    if (Cp437ToUnicode(static_cast<unsigned char>(byte)) == code) return byte;
  return 0;
}

void X11KeyboardInit() {
  X11State& s = X11();
  Bool supported = False;
  XkbSetDetectableAutoRepeat(s.display, True, &supported);
  s.detectableRepeat = supported;
}

void X11KeyboardPrepare(const XEvent& event) {
  X11State& s = X11();
  if (s.inputMethodTried || (event.type != KeyPress && event.type != KeyRelease && event.type != FocusIn)) return;
  s.inputMethodTried = true;
  OpenInputMethod(s);
  // The focus may have come before the method was there.
  if (s.inputContext && s.focused) XSetICValues(s.inputContext, XNFocusWindow, s.focused, nullptr);
}

void X11KeyboardShutdown() {
  X11State& s = X11();
  if (s.inputContext) XDestroyIC(s.inputContext);
  if (s.inputMethod) XCloseIM(s.inputMethod);
  s.inputContext = nullptr;
  s.inputMethod = nullptr;
  s.inputMethodTried = false;
}

void X11KeyboardFocus(bool in) {
  X11State& s = X11();
  if (!s.inputContext) return;
  if (in)
    XSetICFocus(s.inputContext);
  else
    XUnsetICFocus(s.inputContext);
}

bool X11TranslateKey(XKeyEvent* event, DisplayEvent* out) {
  X11State& s = X11();
  unsigned keycode = event->keycode & 0xFF;
  // What an input method commits (a composed character) comes as a press of
  // keycode 0: it belongs to the last real key press the method took.
  if (keycode == 0 && event->type == KeyPress) keycode = s.lastFilteredKeycode;
  X11KeyInfo& key = s.keys[keycode];
  out->scanCode = keycode >= 8 ? keycode - 8 : 0;
  if (event->type == KeyPress) {
    out->type = kEventKeyPress;
    out->repeat = key.down;
    Describe(s, event, out, true);
    key.down = true;
    key.virtualKey = out->virtualKey;
    key.character = out->character;
    return true;
  }
  // Without detectable auto-repeat the server sends each repeat as a
  // release and a press with the same time stamp: drop the release, and the
  // press that follows finds the key still down.
  if (!s.detectableRepeat && XEventsQueued(s.display, QueuedAfterReading) > 0) {
    XEvent next;
    XPeekEvent(s.display, &next);
    if (next.type == KeyPress && next.xkey.keycode == event->keycode && next.xkey.time == event->time) return false;
  }
  // A release whose press never came here (the press went to a dead key
  // or compose sequence, or to another window before the focus came) is
  // nothing the layer can pair: it is not reported.
  if (!key.down) return false;
  out->type = kEventKeyRelease;
  Describe(s, event, out, false);
  out->virtualKey = key.virtualKey;
  out->character = key.character;
  key.down = false;
  return true;
}
