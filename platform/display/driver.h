// The display driver interface: the one seam between the window layer and a
// screen. The window layer composes the desktop into a framebuffer of its own
// and asks the driver only to show damaged rectangles of it, to deliver input
// events and to carry a few desktop-wide services (title, pointer, clipboard).
//
// Drivers: headless/ (memory, PNG, injected input; for tests) and x11/ (one X
// window as the virtual desktop, or each top-level window an X window of its
// own). A driver may leave entries null: DisplayCompleteDriver fills them
// with defaults once the driver is chosen, so the window layer calls every
// entry without looking.
//
// Top-level windows: a driver whose `separateWindows` says so shows no
// desktop window; the screen is the desktop, and the layer keeps one display
// window per top-level PM window (frames, dialogs, pull-downs), each presented
// from a framebuffer of its own through `presentWindow`. Events then name the
// display window they concern, and pointer positions are screen positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pixels are 0x00RRGGBB, rows top-down, `stride` pixels apart.
struct DisplayFramebuffer {
  const uint32_t* pixels;
  int width;
  int height;
  int stride;
};

// A rectangle in screen terms: x, y from the top-left corner, y down.
struct DisplayRect {
  int x, y, width, height;
};

enum class DisplayEventType {
  None,
  KeyPress,  // key: below
  KeyRelease,
  ButtonPress,  // button 1 left, 2 right, 3 middle
  ButtonRelease,
  Motion,
  Wheel,   // wheel: lines, + away from the user (up)
  Resize,  // width, height: the desktop's new size
  Expose,  // rect: compose it afresh (the driver repaints what it can itself);
           // with separate windows in `window`'s terms
  Close,   // the user asked to close the desktop window (or `window`)
  ClipboardLost,
  FocusIn,   // the desktop window has the display's keyboard focus again
  FocusOut,  // another program has it
  Quit,      // the display went away: end the program
  // Separate windows only:
  Placed,  // `window` is now at x, y (screen, top-left) with width, height
  State,   // the window manager made `window` `state`; x, y, width, height:
           // where it is now, as for Placed (width 0: not known)
  Focus,   // `window` got (focusIn) or lost the keyboard focus
};

// A display window's state, asked for by the layer or made by the window
// manager (minimised: iconified; maximised: filling the work area).
enum class DisplayWindowState { Normal, Minimized, Maximized };

enum class DisplayWindowKind {
  Frame,   // a main window: framed and listed by the window manager
  Dialog,  // transient for `owner`, framed
  Popup,   // a pull-down: no frame, above everything, placed exactly
};

struct DisplayWindowShape {
  int x = 0, y = 0, width = 1, height = 1;  // screen, top-left origin
  DisplayWindowKind kind = DisplayWindowKind::Frame;
  int owner = 0;       // display window a dialog is transient for, 0 none
  bool modal = false;  // a dialog that blocks its owner
  DisplayWindowState state = DisplayWindowState::Normal;
};

// Modifier bits of an event.
enum : unsigned { DISPLAY_SHIFT = 1, DISPLAY_CTRL = 2, DISPLAY_ALT = 4 };

struct DisplayEvent {
  DisplayEventType type = DisplayEventType::None;
  unsigned modifiers = 0;
  int x = 0, y = 0;  // pointer position, screen terms (top-left origin)
  int button = 0;
  int wheel = 0;
  int width = 0, height = 0;
  DisplayRect rect{};
  // Keys: the scan code (X keycode - 8), the OS/2 virtual key (VK_*, 0 for none)
  // and the character produced in the user's layout, as bytes (UTF-8 decoded
  // to code page 437 where possible; 0 for none).
  unsigned scanCode = 0;
  unsigned virtualKey = 0;
  unsigned character = 0;
  bool repeat = false;
  // Separate windows: the display window the event concerns (0: none).
  int window = 0;
  DisplayWindowState state = DisplayWindowState::Normal;
  bool focusIn = false;
};

struct DisplayDriver {
  const char* name;
  // Opens the screen; width and height are in and out (0 = driver's choice;
  // X11 always chooses: the screen, or the virtual desktop OS2_DESKTOP asks).
  // Returns false with a one-line reason when no usable display is there.
  bool (*open)(int* width, int* height, std::string* reason);
  void (*close)();
  // A descriptor that becomes readable when events arrive, or -1.
  int (*eventFd)();
  // True when an event is ready to be taken without waiting (for buffered
  // connections, checked before the idle wait sleeps).
  bool (*pending)();
  // Takes the next event without waiting; false when there is none.
  bool (*nextEvent)(DisplayEvent* event);
  // Shows the damaged rectangles of the framebuffer. May keep them until
  // flush (coalescing); the window layer calls flush when the program goes idle.
  void (*present)(const DisplayFramebuffer* fb, const DisplayRect* rects, int count);
  void (*flush)();
  void (*setTitle)(const char* utf8Title);
  void (*showPointer)(bool show);
  // The clipboard: the layer owns a text (bytes as the program stored them);
  // the driver exports it (the X11 driver as the CLIPBOARD selection).
  void (*clipboardSet)(const char* bytes, size_t length);
  // Display refresh interval in microseconds (for coalescing), 0 if unknown.
  int (*refreshMicros)();
  // Device pixels per desktop pixel (1 to 4, display/scale.h), asked once
  // after open; null means 1.
  double (*scale)();
  // What sets drivers apart beyond their entries.
  unsigned capabilities;
  // The desktop's selection of the moment (the X11 driver's PRIMARY): the
  // driver keeps a copy of the bytes and offers them as the clipboard's are.
  void (*primarySet)(const char* bytes, size_t length);

  // Separate top-level windows (see above).
  bool (*separateWindows)();
  // A new display window, not yet shown; its id (> 0), 0 when none was made.
  int (*createWindow)(const DisplayWindowShape* shape);
  void (*destroyWindow)(int window);
  void (*placeWindow)(int window, int x, int y, int width, int height);
  void (*showWindow)(int window, bool show);
  // Asks the window manager for the state; true when one takes care of it
  // (then its placement holds), false when the layer's own placement stands.
  bool (*setWindowState)(int window, DisplayWindowState state);
  void (*setWindowTitle)(int window, const char* title);  // the program's bytes, as setTitle
  void (*setWindowOwner)(int window, int owner, bool modal);
  void (*activateWindow)(int window);
  void (*presentWindow)(int window, const DisplayFramebuffer* fb, const DisplayRect* rects, int count);
  // Where a window just shown in a state the window manager holds ends up:
  // waits (briefly) until the window manager has placed it; false when it
  // did not in time.
  bool (*awaitPlacement)(int window, int* x, int* y, int* width, int* height);
  // A scroll moved what `area` shows by dy rows (down when positive): the
  // driver moves what it shows there the same way, so that the present that
  // follows carries only what the move left out of date (the rows it
  // uncovered among them). `window` is 0 for the desktop (`present`), else
  // as `presentWindow`. False when the driver cannot move them now: the
  // layer then presents the area whole. Null: never. A driver that cannot
  // repaint moved pixels itself after an exposure asks for them with an
  // Expose event.
  bool (*moveRows)(int window, const DisplayRect* area, int dy);
};

enum : unsigned {
  // nextEvent answers from memory, cheap enough to ask on every poll; other
  // drivers ask a connection and are polled at most once per clock tick.
  DISPLAY_EVENTS_IN_MEMORY = 1,
};

// The driver with every null entry replaced by a default that does nothing
// (open fails with no reason, eventFd is -1, pending and nextEvent find
// nothing, refreshMicros is 0 for unknown, scale is 1).
DisplayDriver DisplayCompleteDriver(const DisplayDriver& driver);

// The application's icon as WinSetApplicationIcon gave it: PNG images of
// several sizes. Drivers that can show an icon read it when they open.
struct DisplayIconImage {
  const unsigned char* png;
  size_t size;
};
const std::vector<DisplayIconImage>& DisplayApplicationIcon();

// Chooses a driver: OS2_DISPLAY=headless[:WxH] gives the headless driver,
// otherwise the X11 driver on $DISPLAY.
const DisplayDriver* DisplaySelectDriver();

extern const DisplayDriver headlessDisplayDriver;
extern const DisplayDriver x11DisplayDriver;
