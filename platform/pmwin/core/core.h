// The window core's own state, shared by its files: the window table and
// classes, the queue, focus and activation, and the helpers between painting,
// positions, input and the compositor. Not for use outside platform/pmwin's
// core files (controls use pmwin_internal.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "os2win.h"
#include "pmgpi/presentation_space.h"
#include "pmwin/core/pacing.h"
#include "pmwin/core/pmwin_internal.h"
#include "pmwin/core/region.h"

// builtinIndex of the predefined classes the core treats apart: the low word
// of WC_FRAME and of WC_MENU.
enum : USHORT { BUILTIN_FRAME_CLASS = 1, BUILTIN_MENU_CLASS = 4 };

struct WindowClass {
  std::string name;  // empty for a predefined class
  USHORT builtinIndex = 0;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG windowDataBytes = 0;
};

enum class FrameState : uint8_t { Normal, Minimized, Maximized };

struct Window {
  HWND handle = 0;
  const WindowClass* cls = nullptr;
  PFNWP proc = nullptr;
  HWND parent = 0;
  HWND owner = 0;
  std::vector<HWND> children;  // z-order: [0] is the top
  ULONG style = 0;
  USHORT id = 0;
  std::string text;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // PM terms, relative to the parent
  std::vector<ULONG> words;
  Surface* surface = nullptr;
  Region invalid;  // window-local, top-down
  bool inPaintList = false;
  // Scrolled since its last paint (or a scroll bar whose slider its owner
  // moved): a window that follows output this way is painted once per
  // display frame, its invalid band moving with its pixels.
  bool scrolled = false;
  unsigned paintsBegun = 0;
  void* controlData = nullptr;
  void (*releaseControl)(void*) = nullptr;
  bool dead = false;
  bool created = false;  // WM_CREATE has returned
  // Frames.
  bool isFrame = false;
  // A top-level window the program moved before it was first shown (with
  // separate windows it then keeps that place instead of being centred).
  bool placeGiven = false;
  ULONG fcf = 0;
  FrameState state = FrameState::Normal;
  bool maximizedBeforeMinimize = false;
  bool hasRestore = false;
  LONG restoreX = 0, restoreY = 0, restoreCx = 0, restoreCy = 0;
  HPOINTER icon = 0;
  HWND lastFocus = 0;  // top-level windows: where the focus was
  int iconSlot = -1;   // minimised frames: the place at the bottom of the parent
};

// True when no input can be waiting: nothing fetched is left and the display
// connection was already asked in this round (pacing.h).
bool CoreInputQuiet(const PacingRound& round);
// Counts changes of window geometry or visibility (for caches of screen places).
extern uint64_t gGeometryGeneration;

// --- the window table (window_table.cpp) --------------------------------------
// The table's slots, indexed by the low 16 bits of a handle; read by WinPtr,
// which is inline because nearly every call of the layer starts with it.
extern std::vector<std::unique_ptr<Window>>& gWindowSlots;
// A live window, the desktop included; else null.
inline Window* WinPtr(HWND hwnd) {
  const unsigned slot = hwnd & 0xffff;
  if (slot >= gWindowSlots.size()) return nullptr;
  Window* w = gWindowSlots[slot].get();
  if (!w || w->handle != hwnd || w->dead) return nullptr;
  return w;
}
Window* DesktopWindow();
// The failures WinGetLastError explains (last_error.cpp): CoreFail records
// the reason of the Win* call `call` (its name, for the error trace);
// CoreWindowArgument is WinPtr for a call's window argument, failing the call
// with PMERR_INVALID_HWND when there is no such window.
void CoreFail(const char* call, USHORT code);
inline Window* CoreWindowArgument(HWND hwnd, const char* call) {
  Window* w = WinPtr(hwnd);
  if (!w) CoreFail(call, PMERR_INVALID_HWND);
  return w;
}
bool IsDescendant(HWND hwnd, HWND ancestor);  // true when equal
HWND TopLevelOf(HWND hwnd);                   // the desktop child holding it
HWND FrameOf(HWND hwnd);                      // nearest frame, itself included
bool IsShownTree(const Window* w);            // it and every ancestor visible
bool IsEnabledTree(const Window* w);
// Screen rectangle (top-down) of the window, and the part that ancestors leave.
IRect ScreenRect(const Window* w);
IRect VisibleScreenRect(const Window* w);
// Window-local top-down rectangle from a PM rectangle and back.
IRect LocalFromRectl(const Window* w, const RECTL& r);
RECTL RectlFromLocal(const Window* w, const IRect& r);
void CoreCreateDesktop(int width, int height);
void CoreDestroyAllWindows();
void CoreResetWindowTable();
void CoreCollectDeadWindows();
void CoreRegisterCoreClasses();
const WindowClass* FindClass(PCSZ name);

// --- messages (message_queue.cpp) ------------------------------------------------
bool CoreInitialized();
bool CoreHasQueue();
void CoreQueuePaint(Window* w);
void CoreRemoveWindowMessages(HWND hwnd);  // timers and paint list of a dying window
int CoreSendDepth();

// --- painting (painting.cpp) ------------------------------------------------------
void CoreInvalidate(Window* w, const IRect& local);
void CoreInvalidateAll(Window* w);
void CoreValidate(Window* w);
void CoreResizeSurface(Window* w);
void CoreDamageWindow(const Window* w, const IRect& local);  // tells the compositor
PaintTarget CoreTarget(Window* w, const IRect& clip);

// --- the compositor and the display (compositor.cpp) ---------------------------------
bool CoreDisplayOpen();
int CoreScreenWidth();
int CoreScreenHeight();
void CoreDamageScreen(const IRect& screen);
void CoreDamageWindowArea(const Window* w);  // its whole visible area
// A scroll of w's surface moved `area` (screen terms, inside what w shows) by
// dy rows: has the driver move what it shows the same way before the next
// frame and damages only what that leaves out of date. False when the move cannot stand for a fresh composition of
// the area (something covers it, another move is pending, no display): the
// caller then damages the area.
bool CoreMoveScreen(const Window* w, const IRect& area, int dy);
// Presents the damage when a frame is due (pacing.h).
void CorePresentIfDue();
bool CoreDamagePending();  // something drawn is not presented yet
void CoreCloseDisplay();
// Separate top-level windows: each shown top-level window is a display
// window with a framebuffer of its own (its target); the desktop is not shown.
struct ScreenTarget {
  HWND root = 0;   // the top-level window
  int window = 0;  // its display window
  IRect rect;      // on the screen, top-down
  std::vector<uint32_t> fb;
  Region damage;  // target-local
  IRect covered;  // as the desktop's: a rectangle the damage already covers
  // What scrolls since the last present moved (target-local; dy 0: none),
  // for the driver to move before the next frame.
  IRect moveArea;
  int moveDy = 0;
  // What the display window was last told (top_windows.cpp).
  bool shown = false;
  FrameState state = FrameState::Normal;
  std::string title;
  int owner = 0;
  bool modal = false;
  bool managedState = false;  // the window manager holds it minimised or maximised
  // Where the window manager shows it after a state change of its own, for
  // the frame once it has taken that state (its own idea of the rectangle,
  // such as a maximised frame over the whole screen, is not where it is).
  bool placeAfterState = false;
  IRect placeAfter;
};
bool CoreSeparateWindows();
ScreenTarget* CoreFindTarget(HWND top);
// Makes or moves the target of a top-level window; a new place or size
// damages all of it.
ScreenTarget* CorePlaceTarget(HWND top, int window, const IRect& screen);
void CoreRemoveTarget(HWND top);
const std::vector<std::unique_ptr<ScreenTarget>>& CoreTargets();
void CoreDamageTarget(ScreenTarget& t, const IRect& local);  // in the target's terms
// Keeping display windows in step (top_windows.cpp): after any change of a
// top-level window's place, visibility, state or title; before it goes.
void CoreSyncTopWindow(HWND top);
void CoreTopWindowGone(HWND top);
void CoreTopWindowActivated(HWND top);
HWND CoreTopOfDisplayWindow(int window);
// Placed, State, Focus and Close events of a display window; true with a
// message to deliver.
bool CoreDisplayWindowEvent(const DisplayEvent& e, QMSG* m);
void CoreCaretDamage();

// --- positions (window_pos.cpp) ------------------------------------------------------
void CoreMoveToTop(Window* w);
bool CoreSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);

// --- focus (focus.cpp) -------------------------------------------------------------
HWND CoreFocus();
HWND CoreActive();
// The display's keyboard focus left for another program (false) or came back
// (true): the active frame is deactivated, or activated again with the focus
// where it was or where it was asked for meanwhile.
void CoreDisplayFocus(bool here);
bool CoreDisplayFocusAway();
// The active frame, or while the display's focus is away the one that will be.
HWND CoreFrameToActivate();
// The top-level window that input goes to while another one refuses it (held
// up by a modal box): the active window, else the front-most visible frame
// that takes input; 0 when there is none.
HWND CoreFrameTakingInput();
void CoreFocusForDestroy(Window* w);  // before the window's subtree goes
void CoreResetFocus();

// --- input (input.cpp) -------------------------------------------------------------
// Translates the next raw display event into an input message; false if none.
bool CorePeekInput(QMSG* msg, bool remove);
void CoreResetInput();
void CoreInputWindowGone(HWND hwnd);
// Moving or sizing a frame with the mouse (from the pointer's position) or
// with the keyboard (arrows, Enter, Esc). edges: bits 1 left, 2 right, 4 bottom, 8 top.
void CoreBeginTracking(HWND frame, bool sizing, int edges, bool keyboard);
void CoreResizeDesktop(int width, int height);

// --- cursor (cursor.cpp) -------------------------------------------------------------
// Draws the caret into a framebuffer whose first pixel is the screen's
// (ox, oy), when it lies in `area` and belongs to `root` (the desktop: any).
void CoreCaretOverlay(uint32_t* fb, int stride, const IRect& area, HWND root, int ox, int oy);
IRect CoreCaretScreenRect();
IRect CoreCaretDrawnRect();  // where the compositor was last told it is
void CoreCaretTick();        // blink when due
void CoreCaretWindowGone(HWND hwnd);
void CoreResetCursor();
void CoreResetPointer();

// --- frames and chrome -------------------------------------------------------------
enum : USHORT {
  // Our own internal classes, above the predefined ones.
  PM_CLASS_DESKTOP = 20,
  PM_CLASS_MINMAX = 21,
};
void RegisterFrameClasses();
void RegisterMenuClass();
void RegisterScrollBarClass();
// Frame geometry helpers used by positions.
void FrameMinimizedRect(Window* frame, LONG* x, LONG* y, LONG* cx, LONG* cy);
void FrameMaximizedRect(Window* frame, LONG* x, LONG* y, LONG* cx, LONG* cy);
// Menus: keyboard and mouse while a menu is in menu mode (menu_mode.cpp).
bool MenuModeActive();
bool MenuModeKey(const QMSG& charMsg);                    // true when consumed
bool MenuModeMouse(ULONG msg, int screenX, int screenY);  // true when consumed
// Keyboard starts highlight the first item of the opened pull-down and hold
// no mouse button.
void MenuModeStart(HWND menuBar, int item, bool open, bool keyboard = false);
void MenuModeEnd();
void MenuModeWindowGone(HWND hwnd);
HWND FrameMenuBar(HWND frame);
// Alt with a letter: opens the frame's menu whose mnemonic it is; false when
// the frame has no menu bar or no item with that mnemonic (frame.cpp).
bool FrameMenuMnemonic(HWND frame, char ch);
// Greys the system menu's items by the frame's state (frame.cpp).
void FrameInitSysMenu(HWND frame, HWND pull);
void CoreResetMenus();
