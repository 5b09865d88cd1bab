// The X11 display driver: opens the connection, makes the X window that
// serves as the virtual desktop (or, with separate top-level windows, leads
// their group and owns the selections), turns X events into display events,
// and carries the title and the pointer. Presentation, keys, the clipboard and
// the separate windows live in the files beside this one.

#include "display/x11/x11_internal.h"  // first: see there
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage437.h"
#include "crt.h"
#include "display/scale.h"
#include "doscalls/trace.h"

namespace {

X11State* state = new X11State();  // never destroyed: the IO error path may run at exit

// Protocol errors are not fatal here: a window of another client that went
// away during a clipboard transfer, or MIT-SHM refused by a remote server,
// must not end the program (Xlib's default handler exits).
int OnXError(Display*, XErrorEvent* error) {
  x11LastErrorCode = error->error_code;
  return 0;
}

// The connection is gone. Xlib calls the IO error handler and then the exit
// handler; returning from the exit handler leaves the display marked dead
// instead of exiting the process, so the program ends through its own path
// (the Quit event) with its finalisers run and without touching X again.
int OnIoError(Display*) { return 0; }
void OnIoErrorExit(Display*, void*) { X11ConnectionLost(); }

bool ParseSize(const char* text, int* width, int* height) {
  if (!text) return false;
  char* end = nullptr;
  long w = strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long h = strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// OS2_DESKTOP=WIDTHxHEIGHT asks for the virtual desktop: one X window of that
// size in device pixels holds every top-level window. Anything else shows
// each top-level window as an X window of its own ("none" says so plainly; a
// value that is neither is reported and taken the same way).
bool DesktopSizeAsked(int* width, int* height) {
  const char* env = getenv("OS2_DESKTOP");
  if (!env || !*env || strcmp(env, "none") == 0) return false;
  if (ParseSize(env, width, height)) return true;
  fprintf(stderr, "%s: OS2_DESKTOP=%s is neither WIDTHxHEIGHT nor none; showing each window on its own\n",
          CrtProgramName(), env);
  return false;
}

// Xft.dpi from the server's resource database (RESOURCE_MANAGER, which xrdb
// sets and GTK, Qt and terminals read), as a scale; false when it has none.
bool ScaleFromResources(Display* d, double* scale) {
  const char* resources = XResourceManagerString(d);
  if (!resources) return false;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return false;
  char* type = nullptr;
  XrmValue value{};
  bool found = false;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    std::string text(value.addr, value.size && value.addr[value.size - 1] == 0 ? value.size - 1 : value.size);
    char* end = nullptr;
    double dpi = strtod(text.c_str(), &end);
    found = end != text.c_str() && DisplayScaleFromDpi(dpi, scale);
  }
  XrmDestroyDatabase(db);
  return found;
}

void InternAtoms(Display* d, X11Atoms* a) {
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
                         "_NET_WM_PID",  "UTF8_STRING",      "CLIPBOARD",    "TARGETS",
                         "INCR",         "TIMESTAMP",        "TEXT",         "MULTIPLE"};
  Atom atoms[12];
  XInternAtoms(d, const_cast<char**>(names), 12, False, atoms);
  a->wmProtocols = atoms[0];
  a->wmDeleteWindow = atoms[1];
  a->netWmName = atoms[2];
  a->netWmIconName = atoms[3];
  a->netWmPid = atoms[4];
  a->utf8String = atoms[5];
  a->clipboard = atoms[6];
  a->targets = atoms[7];
  a->incr = atoms[8];
  a->timestamp = atoms[9];
  a->text = atoms[10];
  a->multiple = atoms[11];
  a->string = XA_STRING;
}

Cursor MakeInvisibleCursor(Display* d, Window w) {
  static char bits[1] = {0};
  Pixmap blank = XCreateBitmapFromData(d, w, bits, 1, 1);
  XColor black{};
  Cursor cursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
  XFreePixmap(d, blank);
  return cursor;
}

void SetWindowProperties(X11State& s) {
  Display* d = s.display;
  XSizeHints* size = XAllocSizeHints();
  size->flags = PMinSize | PSize;
  size->min_width = 200;
  size->min_height = 150;
  size->width = s.width;
  size->height = s.height;
  XWMHints* wm = XAllocWMHints();
  wm->flags = InputHint | StateHint;
  wm->input = True;
  wm->initial_state = NormalState;
  XClassHint* cls = XAllocClassHint();
  std::string resName = CrtProgramName();
  std::string resClass = resName;
  if (!resClass.empty() && resClass[0] >= 'a' && resClass[0] <= 'z') resClass[0] -= 'a' - 'A';
  cls->res_name = resName.data();
  cls->res_class = resClass.data();
  XSetWMProperties(d, s.window, nullptr, nullptr, nullptr, 0, size, wm, cls);
  XFree(size);
  XFree(wm);
  XFree(cls);
  XSetWMProtocols(d, s.window, &s.atoms.wmDeleteWindow, 1);
  // The process's windows are the shown ones: the never-shown leader of
  // separate windows is not one a search for them should find.
  if (s.separate) return;
  long pid = getpid();
  XChangeProperty(d, s.window, s.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
}

}  // namespace

void X11SetTitleProperties(Window window, const std::string& utf8) {
  X11State& s = X11();
  Display* d = s.display;
  auto data = reinterpret_cast<const unsigned char*>(utf8.data());
  XChangeProperty(d, window, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace, data,
                  static_cast<int>(utf8.size()));
  XChangeProperty(d, window, s.atoms.netWmIconName, s.atoms.utf8String, 8, PropModeReplace, data,
                  static_cast<int>(utf8.size()));
  // WM_NAME as STRING is Latin-1 by convention; window managers that read
  // only it still show accented titles.
  std::string latin1 = X11Latin1FromUtf8(utf8);
  auto ldata = reinterpret_cast<const unsigned char*>(latin1.data());
  XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, ldata, static_cast<int>(latin1.size()));
  XChangeProperty(d, window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, ldata, static_cast<int>(latin1.size()));
}

namespace {

void ResetState() {
  // Whatever a previous open left behind (after a lost connection, nothing of
  // it is touched through X again).
  *state = X11State();
}

bool Open(int* width, int* height, std::string* reason) {
  X11State& s = X11();
  if (s.display && !s.lost) {
    if (width) *width = s.width;
    if (height) *height = s.height;
    return true;
  }
  ResetState();
  const char* name = getenv("DISPLAY");
  if (!name || !*name) {
    if (reason) *reason = "no X display (DISPLAY is not set)";
    return false;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIoError);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    if (reason) *reason = std::string("cannot open X display ") + name;
    return false;
  }
  XSetIOErrorExitHandler(d, OnIoErrorExit, nullptr);
  fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
  static unsigned connections = 0;
  s.display = d;
  s.connection = ++connections;
  s.displayName = name;
  s.screen = DefaultScreen(d);
  s.visual = DefaultVisual(d, s.screen);
  s.depth = DefaultDepth(d, s.screen);
  OS2_TRACE(X11, "connected to %s (connection %u, screen %d, depth %d)", name, s.connection, s.screen, s.depth);
  if (s.visual->c_class != TrueColor) {
    if (reason) *reason = std::string("X display ") + name + " has no true-colour visual";
    XCloseDisplay(d);
    s.display = nullptr;
    return false;
  }
  InternAtoms(d, &s.atoms);
  s.scale = 1.0;
  if (!DisplayScaleFromEnvironment(&s.scale) && !ScaleFromResources(d, &s.scale)) s.scale = 1.0;

  int w = 0, h = 0;
  s.separate = !DesktopSizeAsked(&w, &h);
  if (s.separate) {
    // The screen is the desktop; the top-level windows are made one by one.
    w = DisplayWidth(d, s.screen);
    h = DisplayHeight(d, s.screen);
  }
  s.width = w;
  s.height = h;

  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(d, s.screen);
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask |
                          VisibilityChangeMask;
  // With separate windows this one is never shown: it owns the clipboard and
  // leads the group of the program's windows.
  s.window = XCreateWindow(d, RootWindow(d, s.screen), 0, 0, s.separate ? 1 : w, s.separate ? 1 : h, 0, s.depth,
                           InputOutput, s.visual, CWBackPixel | CWBitGravity | CWEventMask, &attributes);
  s.desk.window = s.separate ? 0 : s.window;
  s.gc = XCreateGC(d, s.window, 0, nullptr);
  s.invisibleCursor = MakeInvisibleCursor(d, s.window);
  SetWindowProperties(s);
  X11SetTitleProperties(s.window, CrtProgramName());
  X11SetIcon(s);

  long maxRequest = XExtendedMaxRequestSize(d);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(d);
  // Pieces well below the request limit; larger texts go in INCR pieces.
  size_t limit = static_cast<size_t>(maxRequest) * 4 - 1024;
  s.maxPropertyBytes = limit < 256 * 1024 ? limit : 256 * 1024;

  X11KeyboardInit();
  X11PresentInit();
  if (!s.separate) XMapWindow(d, s.window);
  XSync(d, False);
  if (s.lost) {
    if (reason) *reason = std::string("lost X display ") + name + " while opening";
    return false;
  }
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

void Close() {
  X11State& s = X11();
  if (!s.display) return;
  if (s.lost) {
    // The display is dead: release only what is ours locally.
    X11PresentShutdown();
    close(ConnectionNumber(s.display));
    if (s.deadPipeWriteFd >= 0) close(s.deadPipeWriteFd);
    ResetState();
    return;
  }
  X11ClipboardShutdown();
  X11PresentShutdown();
  X11DestroyTopWindows();
  X11KeyboardShutdown();
  if (s.invisibleCursor) XFreeCursor(s.display, s.invisibleCursor);
  if (s.gc) XFreeGC(s.display, s.gc);
  XDestroyWindow(s.display, s.window);
  XCloseDisplay(s.display);
  ResetState();
}

int EventFd() {
  X11State& s = X11();
  return s.display ? ConnectionNumber(s.display) : -1;
}

bool Pending() {
  X11State& s = X11();
  if (!s.display) return false;
  if (!s.queued.empty()) return true;
  if (s.lost) return false;
  bool any = XPending(s.display) > 0;
  return any || !s.queued.empty();
}

// True when the next queued X event is of the given type (without reading
// the connection), so runs of motion or configure events collapse into one.
bool NextQueuedIs(Display* d, int type) {
  if (QLength(d) == 0) return false;
  XEvent next;
  XPeekEvent(d, &next);
  return next.type == type;
}

// Whether a focus event moves the keyboard between this program and another.
// Not the moves inside the window's own tree, nor the passing focus of a
// keyboard grab. With the focus following the pointer (no window manager),
// the pointer leaving does not count either: it also comes as the first half
// of every focus given to the window by hand, and keys that still reach the
// window bring the focus back in any case.
bool MovesFocusBetweenPrograms(const XFocusChangeEvent& e) {
  if (e.mode == NotifyGrab || e.mode == NotifyUngrab) return false;
  if (e.detail == NotifyInferior) return false;
  return !(e.type == FocusOut && e.detail == NotifyPointer);
}

bool Translate(XEvent& ev, DisplayEvent* out) {
  X11State& s = X11();
  Display* d = s.display;
  *out = DisplayEvent();
  bool taken = false;
  if (s.separate) {
    bool delivered = X11TranslateTopEvent(ev, out, &taken);
    if (taken) return delivered;
  }
  switch (ev.type) {
    case KeyPress:
    case KeyRelease: s.lastEventTime = ev.xkey.time; return X11TranslateKey(&ev.xkey, out);
    case ButtonPress:
    case ButtonRelease: {
      s.lastEventTime = ev.xbutton.time;
      out->x = ev.xbutton.x;
      out->y = ev.xbutton.y;
      out->modifiers = X11Modifiers(ev.xbutton.state);
      unsigned b = ev.xbutton.button;
      if (b == Button4 || b == Button5) {
        if (ev.type == ButtonRelease) return false;
        out->type = DisplayEventType::Wheel;
        out->wheel = b == Button4 ? 1 : -1;
        return true;
      }
      // The server's implicit grab keeps motion and the release coming to
      // this window while a button is held, even outside it.
      static const int kButtons[4] = {0, 1, 3, 2};  // X left, middle, right
      if (b < 1 || b > 3) return false;
      out->type = ev.type == ButtonPress ? kEventButtonPress : kEventButtonRelease;
      out->button = kButtons[b];
      return true;
    }
    case MotionNotify:
      s.lastEventTime = ev.xmotion.time;
      if (NextQueuedIs(d, MotionNotify)) return false;
      out->type = DisplayEventType::Motion;
      out->x = ev.xmotion.x;
      out->y = ev.xmotion.y;
      out->modifiers = X11Modifiers(ev.xmotion.state);
      return true;
    case ConfigureNotify:
      if (ev.xconfigure.window != s.window) return false;
      if (NextQueuedIs(d, ConfigureNotify)) return false;
      if (ev.xconfigure.width == s.width && ev.xconfigure.height == s.height) return false;
      s.width = ev.xconfigure.width;
      s.height = ev.xconfigure.height;
      out->type = DisplayEventType::Resize;
      out->width = s.width;
      out->height = s.height;
      return true;
    case Expose: X11HandleExpose(ev.xexpose); return false;
    case VisibilityNotify: X11HandleVisibility(ev.xvisibility); return false;
    case ClientMessage:
      if (ev.xclient.message_type == s.atoms.wmProtocols &&
          static_cast<Atom>(ev.xclient.data.l[0]) == s.atoms.wmDeleteWindow) {
        out->type = DisplayEventType::Close;
        return true;
      }
      return false;
    case SelectionRequest: X11HandleSelectionRequest(ev.xselectionrequest); return false;
    case SelectionClear:
      X11HandleSelectionClear(ev.xselectionclear);
      if (!s.clipboard.owned && ev.xselectionclear.selection == s.atoms.clipboard) {
        out->type = DisplayEventType::ClipboardLost;
        return true;
      }
      return false;
    case PropertyNotify:
      s.lastEventTime = ev.xproperty.time;
      X11HandlePropertyNotify(ev.xproperty);
      return false;
    case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); return false;
    case FocusIn:
      X11KeyboardFocus(true);
      if (!MovesFocusBetweenPrograms(ev.xfocus)) return false;
      out->type = kEventFocusIn;
      return true;
    case FocusOut:
      X11KeyboardFocus(false);
      // Keys held while the focus leaves get no release here; forget them so
      // that their next press is not taken for an auto-repeat.
      for (auto& key : s.keys) key.down = false;
      if (!MovesFocusBetweenPrograms(ev.xfocus)) return false;
      out->type = kEventFocusOut;
      return true;
    default:
      if (s.useShm && ev.type == s.shmCompletionType) X11HandleShmCompletion();
      return false;
  }
}

bool NextEvent(DisplayEvent* out) {
  X11State& s = X11();
  if (!s.display) return false;
  for (;;) {
    if (!s.queued.empty()) {
      *out = s.queued.front();
      s.queued.pop_front();
      if (out->type == DisplayEventType::Quit) s.quitDelivered = true;
      return true;
    }
    if (s.lost) return false;
    if (XPending(s.display) == 0) {
      if (!s.queued.empty()) continue;
      return false;
    }
    XEvent ev;
    XNextEvent(s.display, &ev);
    if (s.lost) continue;
    OS2_TRACE(X11, "event %d on window %#lx (serial %lu)", ev.type, static_cast<unsigned long>(ev.xany.window),
              ev.xany.serial);
    // The input method may rewrite the event it takes (Xlib's own turns a
    // completed compose sequence into a keycode-0 press): note the key first.
    bool keyPress = ev.type == KeyPress;
    unsigned keycode = keyPress ? ev.xkey.keycode & 0xFF : 0;
    X11KeyboardPrepare(ev);
    if (XFilterEvent(&ev, None)) {
      if (keyPress && keycode != 0) s.lastFilteredKeycode = keycode;
      continue;
    }
    if (Translate(ev, out)) return true;
  }
}

void Present(const DisplayFramebuffer* fb, const DisplayRect* rects, int count) {
  if (X11().display && !X11().lost) X11Present(X11().desk, fb, rects, count);
}

void Flush() {
  if (X11().display && !X11().lost) X11Flush();
}

void SetTitle(const char* title) {
  X11State& s = X11();
  // Separate windows carry their own titles; the leader keeps the program's name.
  if (!s.display || s.lost || !title || s.separate) return;
  X11SetTitleProperties(s.window, Cp437ToUtf8(title));
  XFlush(s.display);
}

void ShowPointer(bool show) {
  X11State& s = X11();
  if (!s.display || s.lost || show == s.pointerShown) return;
  s.pointerShown = show;
  std::vector<Window> windows{s.window};
  for (auto& top : s.tops) windows.push_back(top->output.window);
  for (Window w : windows) {
    if (show)
      XUndefineCursor(s.display, w);
    else
      XDefineCursor(s.display, w, s.invisibleCursor);
  }
}

void ClipboardSet(const char* bytes, size_t length) {
  if (X11().display && !X11().lost) X11ClipboardSet(bytes, length);
}

void PrimarySet(const char* bytes, size_t length) {
  if (X11().display && !X11().lost) X11PrimarySet(bytes, length);
}

int RefreshMicros() { return X11().refreshMicros; }

double Scale() { return X11().scale; }

}  // namespace

X11State& X11() { return *state; }
int x11LastErrorCode = 0;

int64_t X11NowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void X11ConnectionLost() {
  X11State& s = X11();
  if (s.lost) return;
  s.lost = true;
  char line[512];
  int n =
      snprintf(line, sizeof line, "%s: lost the connection to X display %s\n", CrtProgramName(), s.displayName.c_str());
  if (n > 0) {
    ssize_t ignored = write(2, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
  }
  // The dead socket would poll readable for ever; put a descriptor that never
  // fires in its place, so a wait on it sleeps until the program ends.
  int fds[2];
  if (s.display && pipe2(fds, O_CLOEXEC) == 0) {
    dup3(fds[0], ConnectionNumber(s.display), O_CLOEXEC);
    close(fds[0]);
    s.deadPipeWriteFd = fds[1];
  }
  DisplayEvent quit;
  quit.type = DisplayEventType::Quit;
  s.queued.push_back(quit);
}

const DisplayDriver x11DisplayDriver = {
    "x11",
    Open,
    Close,
    EventFd,
    Pending,
    NextEvent,
    Present,
    Flush,
    SetTitle,
    ShowPointer,
    ClipboardSet,
    RefreshMicros,
    Scale,
    0,
    PrimarySet,
    X11SeparateWindows,
    X11CreateWindow,
    X11DestroyWindow,
    X11PlaceWindow,
    X11ShowWindow,
    X11SetWindowState,
    X11SetWindowTitle,
    X11SetWindowOwner,
    X11ActivateWindow,
    X11PresentWindow,
    X11AwaitPlacement,
    X11MoveRows,
};
