// State shared by the parts of the X11 display driver: the connection, the
// desktop window, the image the desktop is presented from, the key table and
// the clipboard owner. One display per process, so this is one global.
#pragma once

// The driver's interface first: X.h makes `None`, `KeyPress`, `Expose` and
// more into macros, so the event kinds are named here before it is read.
#include "display/driver.h"

constexpr DisplayEventType kEventKeyPress = DisplayEventType::KeyPress;
constexpr DisplayEventType kEventKeyRelease = DisplayEventType::KeyRelease;
constexpr DisplayEventType kEventButtonPress = DisplayEventType::ButtonPress;
constexpr DisplayEventType kEventButtonRelease = DisplayEventType::ButtonRelease;
constexpr DisplayEventType kEventFocusIn = DisplayEventType::FocusIn;
constexpr DisplayEventType kEventFocusOut = DisplayEventType::FocusOut;
constexpr DisplayEventType kEventExpose = DisplayEventType::Expose;

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, netWmIconName, netWmPid, utf8String;
  Atom clipboard, targets, incr, timestamp, text, multiple, string;
};

// What a key press produced, kept per keycode so that its release reports the
// same virtual key and character.
struct X11KeyInfo {
  bool down = false;
  unsigned virtualKey = 0;
  unsigned character = 0;
};

// One clipboard transfer that goes on in pieces (INCR) to one requestor.
struct X11IncrTransfer {
  Window requestor;
  Atom property;
  Atom type;
  std::shared_ptr<const std::string> data;
  size_t offset = 0;
  bool finished = false;  // the closing empty piece has been written
  int64_t lastActivityMillis = 0;
};

// A selection the program owns (CLIPBOARD or PRIMARY): its text and the
// exported forms of it.
struct X11Selection {
  std::shared_ptr<const std::string> bytes;  // as the program stored them
  std::shared_ptr<const std::string> utf8;   // made on first request
  std::shared_ptr<const std::string> latin1;
  bool owned = false;
  Time time = CurrentTime;
};

// An image in the server's pixel format, in a shared segment when attached.
struct X11Image {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
};

// One X window presented from an image of its own: the desktop window, or
// with separate windows each top-level window.
struct X11Output {
  Window window = 0;
  X11Image frame;
  std::vector<DisplayRect> damage;  // copied into the image, not yet shown
  // The window's last VisibilityNotify state (-1: none yet). Moves are sent
  // as copies within the window only while it is wholly unobscured.
  int visibility = -1;
  // Where a copy within the window moved pixels the image did not follow:
  // the window is right there and the image is not, until the layer
  // presents them again. Never pushed; an exposure asks the layer for them.
  std::vector<DisplayRect> stale;
  unsigned long lastCopySerial = 0;  // the request number of the last such copy
};

// A top-level window of the layer's own (separate windows, x11_windows.cpp).
struct X11TopWindow {
  int id = 0;
  X11Output output;
  DisplayWindowKind kind = DisplayWindowKind::Frame;
  bool mapped = false;
  DisplayWindowState state = DisplayWindowState::Normal;  // as the layer has it: asked for, or the window manager's
  int x = 0, y = 0, width = 0, height = 0;                // last known, root coordinates
  int askedFromWidth = 0, askedFromHeight = 0;            // its size when a state was asked for
  bool modal = false;
  // The window manager is asked for one state at a time: `state` not yet
  // asked for, and the state asked for that it has not yet shown.
  bool unasked = false;
  bool inFlight = false;
  DisplayWindowState asked = DisplayWindowState::Normal;
};

struct X11State {
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  X11Atoms atoms{};
  GC gc = nullptr;
  Cursor invisibleCursor = 0;
  bool pointerShown = true;
  int width = 0, height = 0;  // the window's size as last configured
  double scale = 1.0;         // OS2_SCALE, else Xft.dpi / 96, else 1
  std::string displayName;

  // Input.
  XIM inputMethod = nullptr;
  XIC inputContext = nullptr;
  bool inputMethodTried = false;  // opened at the first key or focus event
  bool detectableRepeat = false;
  X11KeyInfo keys[256];
  unsigned lastFilteredKeycode = 0;  // the last key press the input method took
  Time lastEventTime = CurrentTime;
  std::deque<DisplayEvent> queued;  // events made ahead of time (Quit, split key pairs)

  // The connection went away: every entry point does nothing from then on.
  bool lost = false;
  bool quitDelivered = false;
  int deadPipeWriteFd = -1;  // keeps the stand-in descriptor from reporting end of file

  // Presentation: a full copy of the layer's framebuffer in X's format.
  X11Output desk;        // the desktop window (window is `window`)
  bool useShm = false;   // the server offers MIT-SHM and it works here
  bool shmBusy = false;  // the server may still be reading the segment
  int shmCompletionType = 0;
  bool directPixels = false;  // 0x00RRGGBB is the visual's own 32-bit layout
  int64_t lastPushMicros = 0;
  int refreshMicros = 16667;
  uint64_t framesPushed = 0;

  // Separate windows: each top-level window of the layer is an X window of
  // its own; `window` is then an unmapped leader (clipboard, group, input).
  bool separate = false;
  unsigned connection = 0;                          // counts opens: what was interned for an earlier one is stale
  std::vector<std::unique_ptr<X11TopWindow>> tops;  // stable: images point into them
  int nextTopId = 1;
  Window focused = 0;  // the top-level window with the focus, 0 none

  // The selections: CLIPBOARD (Copy) and PRIMARY (the text selected last).
  X11Selection clipboard;
  X11Selection primary;
  std::vector<X11IncrTransfer> transfers;
  size_t maxPropertyBytes = 0;
};

X11State& X11();
// The code of the last protocol error (errors never end the program).
extern int x11LastErrorCode;

int64_t X11NowMicros();
// Marks the connection lost (once): says so on standard error and queues Quit.
void X11ConnectionLost();

// Sets the window's _NET_WM_ICON from the application's icon, if it has one
// (x11_icon.cpp).
void X11SetIcon(X11State& s);
void X11SetTitleProperties(Window window, const std::string& utf8);

// Separate top-level windows (x11_windows.cpp).
bool X11SeparateWindows();
int X11CreateWindow(const DisplayWindowShape* shape);
void X11DestroyWindow(int id);
void X11PlaceWindow(int id, int x, int y, int width, int height);
void X11ShowWindow(int id, bool show);
bool X11SetWindowState(int id, DisplayWindowState state);
void X11SetWindowTitle(int id, const char* title);
void X11SetWindowOwner(int id, int owner, bool modal);
void X11ActivateWindow(int id);
void X11PresentWindow(int id, const DisplayFramebuffer* fb, const DisplayRect* rects, int count);
bool X11AwaitPlacement(int id, int* x, int* y, int* width, int* height);
void X11DestroyTopWindows();
// An event of a top-level window: *taken when it was one (then the result
// says whether `out` holds an event to deliver).
bool X11TranslateTopEvent(XEvent& ev, DisplayEvent* out, bool* taken);

// Presentation (x11_present.cpp).
void X11PresentInit();
void X11PresentShutdown();
void X11Present(X11Output& output, const DisplayFramebuffer* fb, const DisplayRect* rects, int count);
void X11DestroyOutput(X11Output& output);
void X11Flush();
void X11HandleExpose(const XExposeEvent& event);
void X11HandleShmCompletion();
void X11HandleVisibility(const XVisibilityEvent& event);
bool X11MoveRows(int window, const DisplayRect* area, int dy);

// Keyboard (x11_keyboard.cpp).
void X11KeyboardInit();
void X11KeyboardShutdown();
void X11KeyboardFocus(bool in);
// Opens the input method before the first event that needs it (a key or the
// focus) is filtered; the opening reads the locale's compose table, which
// is too slow to do before the window first shows.
void X11KeyboardPrepare(const XEvent& event);
// Translates a key event; false when it yields nothing to report (filtered
// by the input method, or the release half of an auto-repeat pair).
bool X11TranslateKey(XKeyEvent* event, DisplayEvent* out);
unsigned X11Modifiers(unsigned state);
// The character a key's text is in the program's byte terms: its code page
// 437 byte, or 0 when it has none. Exposed for tests.
unsigned X11CharacterFromUtf8(const char* utf8, int length);
unsigned X11VirtualKeyFromKeysym(KeySym keysym, unsigned state);

// Clipboard (x11_clipboard.cpp).
void X11ClipboardSet(const char* bytes, size_t length);
void X11PrimarySet(const char* bytes, size_t length);
void X11HandleSelectionRequest(const XSelectionRequestEvent& event);
void X11HandleSelectionClear(const XSelectionClearEvent& event);
void X11HandlePropertyNotify(const XPropertyEvent& event);
void X11ClipboardShutdown();
// The exported forms of the program's bytes. Exposed for tests.
std::string X11Latin1FromUtf8(const std::string& utf8);
