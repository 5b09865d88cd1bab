// The window core's interface for the classes built on it.
//
// Who uses it: the control classes and dialogs of platform/pmwin (dialog*.cpp,
// static_text.cpp, button.cpp, entry_field.cpp, list_box.cpp, message_box.cpp,
// clipboard.cpp) and the standard file dialog in platform/pmctls. The program
// never includes it. Everything else they need is the public os2win.h.
//
// Conventions the core keeps, which a control can rely on:
// - WinCreateWindow stores pszName as the window text before WM_CREATE;
//   WM_CREATE gets mp1 = pCtlData and mp2 = a PmCreateInfo*. A non-zero result
//   of WM_CREATE makes the creation fail (the window is destroyed again).
// - WinSetWindowText stores the text in the core, then sends
//   WM_SETWINDOWPARAMS(mp1 = the stored text as PCSZ, mp2 = 0) so that the class
//   can repaint; WinQueryWindowText reads the stored text. A control that keeps
//   its text elsewhere updates the core's copy with PmStoreWindowText.
// - A WC_FRAME made with WinCreateWindow takes pCtlData as a `const ULONG*`
//   holding FCF_ flags (0 or null: a frame with no controls) and creates its
//   controls in WM_CREATE. FCF_DLGBORDER gives the dialog border.
// - Keys go to the focus window as WM_CHAR; WinDefWindowProc hands an
//   unhandled WM_CHAR to the owner. Input (keys and mouse) aimed at a disabled
//   window, or at a window with a disabled ancestor, is dropped, so a dialog
//   that disables its owner with WinEnableWindow makes the owner modal-blocked.
// - Mouse messages: mp1 = MPFROM2SHORT(x, y) in window coordinates; mp2 =
//   MPFROM2SHORT(hit-test 0, KC_ flags). A button press first activates the
//   top-level window under the pointer and, inside a child frame, gives its
//   client the focus, then the press is delivered.
// - WinSendMsg is synchronous and may nest; windows stay valid (as handles)
//   only while WinIsWindow says so: re-check after sending a message.
#pragma once

#include "display/driver.h"
#include "os2gpi.h"
#include "os2win.h"
#include "pmgpi/device_scale.h"
#include "pmgpi/fonts.h"
#include "pmgpi/surface.h"

// --- classes --------------------------------------------------------------------
// Registers one of the predefined classes (WC_* low 16 bits, e.g. 3 for
// WC_BUTTON). The core's own classes call it during WinInitialize.
bool PmRegisterBuiltinClass(USHORT classIndex, PFNWP proc, ULONG classStyle, ULONG windowDataBytes);
// A predefined class that a tier above the core provides (the dialog controls).
struct PmBuiltinClass {
  USHORT classIndex;
  PFNWP proc;
  ULONG classStyle;
  ULONG windowDataBytes;
};
// Adds a table of such classes, which WinInitialize registers after the core's
// own. The table is kept by pointer; it is given before main, from a static
// object of the providing tier.
void PmProvideBuiltinClasses(const PmBuiltinClass* classes, size_t count);
// The window procedure of a class (WC_* or a registered name), for chaining.
PFNWP PmClassProc(PCSZ className);
// Replaces a window's procedure (subclassing); returns the previous one.
PFNWP PmSetWindowProc(HWND hwnd, PFNWP proc);
// The frame class's procedure: a dialog's default procedure ends here.
MRESULT EXPENTRY PmFrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

struct PmCreateInfo {
  HWND parent;
  HWND owner;
  LONG x, y, cx, cy;
  ULONG id;
  ULONG style;
  PCSZ text;
  PVOID presParams;
};

// Whether a window is of a predefined class (WC_* low 16 bits): how a
// control knows its own windows and the dialog manager the kinds of items.
bool PmIsOfBuiltinClass(HWND hwnd, USHORT classIndex);

// A control's private state: released with `release` when the window dies
// (after its WM_DESTROY).
void PmSetControlData(HWND hwnd, void* data, void (*release)(void* data));
void* PmControlData(HWND hwnd);
// The same, but only data set with this `release`: for a caller that keeps
// its data on windows of more than one class (the dialog manager on frames
// and on windows of the program's classes).
void* PmControlData(HWND hwnd, void (*release)(void* data));
// Sets the core's copy of the window text without sending anything.
void PmStoreWindowText(HWND hwnd, const char* text);

// --- frames ---------------------------------------------------------------------
// Lays out the frame's controls and client again (as WM_UPDATEFRAME does).
void PmLayoutFrame(HWND frame);
bool PmIsFrame(HWND hwnd);

// --- modal loops ----------------------------------------------------------------
// Runs a message loop (WinGetMsg/WinDispatchMsg, so the idle wait sleeps and
// every other window keeps painting) until *done is true. When it takes
// WM_QUIT it posts it again and returns false, so the outer loop ends too.
bool PmRunModalLoop(const bool* done);

// --- mouse capture --------------------------------------------------------------
// While a window holds the capture it gets every mouse message.
BOOL PmSetCapture(HWND hwnd);  // NULLHANDLE releases
HWND PmQueryCapture();
// The longest time between two presses of a double click.
LONG PmDoubleClickMillis();

// --- drawing window chrome ---------------------------------------------------------
// A canvas draws straight into a window's surface in window-local top-down
// pixels (x right, y down from the window's top-left corner), clipped, and
// tells the compositor what changed.
struct PmCanvas {
  HWND window;
  Surface* surface;  // null: nothing to draw on (zero size, or no display)
  int width, height;
  SurfaceRect clip;
};
// Inside WM_PAINT: validates the window and clips to what was invalid.
bool PmBeginPaintCanvas(HWND hwnd, PmCanvas* canvas);

// The 3D look.
enum : uint32_t {
  PM_RGB_FACE = 0xCCCCCC,    // pale grey of frames, menus, buttons, dialogs
  PM_RGB_LIGHT = 0xFFFFFF,   // lit edge
  PM_RGB_SHADOW = 0x808080,  // shaded edge
  PM_RGB_DARK = 0x404040,    // outer dark edge
  PM_RGB_TEXT = 0x000000,
  PM_RGB_DISABLED_TEXT = 0x808080,
  PM_RGB_WINDOW = 0xFFFFFF,  // entry fields, list boxes
  PM_RGB_ACTIVE_TITLE = 0x1C3F94,
  PM_RGB_ACTIVE_TITLE_TEXT = 0xFFFFFF,
  PM_RGB_INACTIVE_TITLE = 0xBEBEBE,
  PM_RGB_INACTIVE_TITLE_TEXT = 0x404040,
  PM_RGB_SELECTION = 0x1C3F94,  // selected menu item, list box selection
  PM_RGB_SELECTION_TEXT = 0xFFFFFF,
};

void PmFill(const PmCanvas& canvas, SurfaceRect rect, uint32_t rgb);
// A raised (or sunken) edge `depth` lines wide just inside `rect`, each line
// as thick as the device scale makes a pixel (DevicePixels).
void PmBevel(const PmCanvas& canvas, SurfaceRect rect, bool raised, int depth);
// Text in the system font with its top at `top`; with `mnemonic`, "~" marks
// the next character, which is underlined (and "~" is not drawn). Returns the
// advance.
int PmText(const PmCanvas& canvas, int x, int top, const char* text, uint32_t rgb, bool mnemonic);
int PmTextWidth(const char* text, bool mnemonic);
int PmTextHeight();  // the system font's line height
// The character after "~" in lower case, or 0.
char PmMnemonic(const char* text);
// A system icon (SPTR_APPICON, SPTR_ICON*) drawn at (x, y), 32x32 scaled to size.
void PmDrawIcon(const PmCanvas& canvas, HPOINTER icon, int x, int y, int size);

// --- the display --------------------------------------------------------------------
// The desktop-wide clipboard side of the display: clipboard.cpp sets this to
// learn that the display's selection went to another program.
extern void (*PmClipboardLostHandler)();
