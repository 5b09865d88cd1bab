// Xvfb per test and command runners for the X11 display driver tests.
#include "display/x11_xvfb_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "doscalls/idle_wait.h"

namespace {

// Milliseconds on the monotonic clock, so a deadline built from it is not moved by a change of the
// wall clock. 2 s and 345678901 ns give 2000 + 345 = 2345.
long NowMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// A pipe may take only part of the data in one write, so each round goes on from `done`. An error
// or a zero result ends the loop with the rest unsent, and the caller is not told.
void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// The script's inner shell prints one line with the display and the server's pid, then becomes a
// `cat` that blocks on the toScript pipe. That pipe is the lifeline: it stays open as keepAlive
// until XvfbStop closes it.
bool XvfbStart(XvfbServer* server) {
  int toScript[2], fromScript[2];
  // Close-on-exec keeps the parent's ends out of this child and of commands started later. A
  // command that inherited the write end of toScript would hold off the end of file that stops the
  // server. The dup2 copies below do not carry the flag.
  if (pipe2(toScript, O_CLOEXEC) != 0 || pipe2(fromScript, O_CLOEXEC) != 0) {
    server->error = "pipe failed";
    return false;
  }
  std::string script = std::string(VELLIX_SOURCE_DIR) + "/scripts/xvfb-run-test.sh";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toScript[0], 0);
    dup2(fromScript[1], 1);
    execl("/bin/bash", "bash", script.c_str(), "sh", "-c", "echo \"$DISPLAY $XVFB_PID\"; exec cat >/dev/null",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toScript[0]);
  close(fromScript[1]);
  std::string line;
  long deadline = NowMillis() + 15000;
  // The line may come in pieces, so reading goes on until its newline. Polling in slices of 100 ms
  // lets the 15 s limit be checked even when nothing arrives.
  while (line.find('\n') == std::string::npos && NowMillis() < deadline) {
    pollfd p{fromScript[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[128];
    ssize_t n = read(fromScript[0], buffer, sizeof buffer);
    // End of file here means that the writers are gone without a full line; the check below then
    // decides.
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(fromScript[0]);
  // Stored before the line is checked, because XvfbStop needs both fields to clean up after a
  // failed start.
  server->helper = pid;
  server->keepAlive = toScript[1];
  size_t space = line.find(' ');
  // A good line looks like ":99 1234": the space is at 3, the display becomes ":99" and the pid is
  // parsed from index 4.
  if (line.empty() || line[0] != ':' || space == std::string::npos) {
    XvfbStop(server);
    server->error = "Xvfb did not start (is it installed?)";
    return false;
  }
  server->display = line.substr(0, space);
  server->serverPid = static_cast<pid_t>(atol(line.c_str() + space + 1));
  // Commands run later inherit this variable and so reach the new server. XvfbStop does not put
  // the old value back.
  setenv("DISPLAY", server->display.c_str(), 1);
  return true;
}

// The pipe has to be closed before the wait: the helper ends on that end of file, and waiting
// first would block. Both fields go back to -1, so a second call does nothing.
void XvfbStop(XvfbServer* server) {
  if (server->keepAlive >= 0) close(server->keepAlive);
  server->keepAlive = -1;
  if (server->helper > 0) {
    int status;
    waitpid(server->helper, &status, 0);
  }
  server->helper = -1;
}

// Returns without waiting, so reaping the pid is left to the caller. The input is written in full
// first, which blocks if it exceeds the pipe's capacity and the command does not read. Standard
// output is dropped, while standard error stays the test's own.
pid_t StartCommand(const std::string& command, const std::string& input) {
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  WriteAll(in[1], input);
  close(in[1]);
  return pid;
}

bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int millis) {
  const int64_t deadline = IdleNowMillis() + millis;
  while (IdleNowMillis() < deadline) {
    pump();
    if (done()) return true;
    IdleSleep(10);
  }
  // One last look after the deadline, so that an event from the final sleep still counts. With
  // `millis` 0 this is the only round.
  pump();
  return done();
}

// The command is finished when its output has reached end of file and the shell has been reaped;
// these can happen in either order. On a timeout the status stays -1, but the output read so far
// is returned.
CommandResult RunCommand(const std::string& command, const std::function<void()>& pump, int timeoutMillis,
                         const std::string& input) {
  CommandResult result;
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  // Input is small in these tests; a large one would need the same loop.
  WriteAll(in[1], input);
  close(in[1]);
  // The drain loop below reads until nothing is left. With a blocking descriptor it would hang
  // there and `pump` would not be called.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  long deadline = NowMillis() + timeoutMillis;
  bool open = true;
  int status = 0;
  bool ended = false;
  while (NowMillis() < deadline) {
    if (pump) pump();
    if (open) {
      pollfd p{out[0], POLLIN, 0};
      poll(&p, 1, 5);
      char buffer[65536];
      for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
          result.out.append(buffer, static_cast<size_t>(n));
          continue;
        }
        // Only zero is end of file. A negative result normally means that the pipe is empty for
        // now, so it stays open for the next round.
        if (n == 0) open = false;
        break;
      }
    } else {
      usleep(5000);
    }
    // Once reaped, the pid must not be waited for again, hence `ended`. A background process that
    // still holds the output keeps the loop going to the deadline, yet the shell's real status is
    // reported.
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (ended && !open) break;
  }
  close(out[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return result;
  }
  // As in a shell, death by a signal gives 128 plus its number: SIGKILL (9) gives 137. An exit
  // code of 3 stays 3.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// True means that the message was sent, not that the window's owner acted on it. With an empty
// event mask the server delivers it to the client that created the window, and closing the
// connection flushes it.
bool PeerSendDeleteWindow(const std::string& display, unsigned long window) {
  Display* peer = XOpenDisplay(display.c_str());
  if (!peer) return false;
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = static_cast<long>(XInternAtom(peer, "WM_DELETE_WINDOW", False));
  message.xclient.data.l[1] = CurrentTime;
  XSendEvent(peer, window, False, NoEventMask, &message);
  XCloseDisplay(peer);
  return true;
}

// When the connection or the image cannot be had, every pixel counts as wrong, so a failure cannot
// pass for a match. `want` is stored row by row: at width 4, pixel (1, 2) is entry 9. The mask
// ignores the bits above the 24 of colour.
int PeerCountMismatches(const std::string& display, unsigned long window, const uint32_t* want, int width, int height) {
  Display* peer = XOpenDisplay(display.c_str());
  if (!peer) return width * height;
  XImage* image = XGetImage(peer, window, 0, 0, width, height, AllPlanes, ZPixmap);
  int bad = width * height;
  if (image) {
    bad = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((XGetPixel(image, x, y) & 0xFFFFFF) != want[static_cast<size_t>(y) * width + x]) ++bad;
    XDestroyImage(image);
  }
  XCloseDisplay(peer);
  return bad;
}

// The connection is kept beside the window because the server destroys a client's windows when its
// connection closes.
struct PeerCoverWindow {
  Display* display;
  Window window;
};

PeerCoverWindow* PeerCover(const std::string& display, int x, int y, int width, int height) {
  Display* peer = XOpenDisplay(display.c_str());
  if (!peer) return nullptr;
  XSetWindowAttributes attributes{};
  // Keeps a window manager from moving or decorating the cover, so it lies exactly on the area
  // asked for.
  attributes.override_redirect = True;
  attributes.background_pixel = 0x00FF00;
  Window cover = XCreateWindow(peer, DefaultRootWindow(peer), x, y, width, height, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(peer, cover);
  // Waits until the server has handled the mapping, so the cover is up when the caller goes on.
  XSync(peer, False);
  return new PeerCoverWindow{peer, cover};
}

void PeerUncover(PeerCoverWindow* cover) {
  if (!cover) return;
  XDestroyWindow(cover->display, cover->window);
  XSync(cover->display, False);
  XCloseDisplay(cover->display);
  delete cover;
}

void PeerCoverAndUncover(const std::string& display, int x, int y, int width, int height) {
  PeerUncover(PeerCover(display, x, y, width, height));
}

struct PeerFocusWindow {
  Display* display;
  Window window;
};

PeerFocusWindow* PeerTakeFocus(const std::string& display) {
  Display* peer = XOpenDisplay(display.c_str());
  if (!peer) return nullptr;
  Window w = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 50, 50, 0, 0, 0);
  // Has to be selected before the mapping; otherwise MapNotify could be missed and the loop below,
  // which has no timeout, would not end.
  XSelectInput(peer, w, StructureNotifyMask);
  XMapRaised(peer, w);
  // The focus can only go to a window that is viewable.
  XEvent e;
  do XWindowEvent(peer, w, StructureNotifyMask, &e);
  while (e.type != MapNotify);
  // When this window goes away, the focus falls to whichever window is under the pointer.
  XSetInputFocus(peer, w, RevertToPointerRoot, CurrentTime);
  XSync(peer, False);
  return new PeerFocusWindow{peer, w};
}

void PeerFocusEnd(PeerFocusWindow* peer) {
  if (!peer) return;
  XDestroyWindow(peer->display, peer->window);
  XCloseDisplay(peer->display);
  delete peer;
}

// Walks the keycodes from the highest down and gives each name the next one without any symbol.
// Since the walk never turns back, no keycode is given out twice. Names left over when the free
// codes run out keep 0.
std::vector<unsigned> PeerMapKeysyms(const std::string& display, const std::vector<std::string>& names) {
  std::vector<unsigned> scans(names.size(), 0);
  Display* peer = XOpenDisplay(display.c_str());
  if (!peer) return scans;
  int low, high, perCode;
  XDisplayKeycodes(peer, &low, &high);
  KeySym* map = XGetKeyboardMapping(peer, static_cast<KeyCode>(low), high - low + 1, &perCode);
  size_t next = 0;
  for (int code = high; code >= low && next < names.size(); --code) {
    bool unused = true;
    // The map holds perCode entries for each keycode, starting at `low`: with low 8 and perCode 7,
    // keycode 10 starts at entry 14.
    for (int i = 0; i < perCode; ++i) unused &= map[(code - low) * perCode + i] == NoSymbol;
    if (!unused) continue;
    KeySym sym = XStringToKeysym(names[next].c_str());
    XChangeKeyboardMapping(peer, code, 1, &sym, 1);
    // Keycode 255 becomes scan code 247.
    scans[next++] = static_cast<unsigned>(code - 8);
  }
  XFree(map);
  XSync(peer, False);
  XCloseDisplay(peer);
  return scans;
}

// The result means something only when *known is true: a missing library, function, connection or
// extension also returns false.
bool PeerPointerInvisible(const std::string& display, bool* known) {
  *known = false;
  // Loaded at run time: only this check needs the library.
  void* library = dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  auto query = reinterpret_cast<Bool (*)(Display*, int*, int*)>(dlsym(library, "XFixesQueryExtension"));
  auto image = reinterpret_cast<XFixesCursorImage* (*)(Display*)>(dlsym(library, "XFixesGetCursorImage"));
  Display* peer = XOpenDisplay(display.c_str());
  bool invisible = false;
  int events, errors;
  if (peer && query && image && query(peer, &events, &errors)) {
    if (XFixesCursorImage* cursor = image(peer)) {
      *known = true;
      invisible = true;
      // The top byte of a pixel is its alpha: 0x80FFFFFF gives 0x80 and counts as visible,
      // 0x00FFFFFF gives 0. An image of no pixels skips the loop and stays invisible.
      for (int i = 0; i < cursor->width * cursor->height; ++i)
        if (cursor->pixels[i] >> 24) invisible = false;  // any opaque pixel
      XFree(cursor);
    }
  }
  // Before dlclose, because the extension hooks its own code into the connection's closing, and
  // that code must still be loaded.
  if (peer) XCloseDisplay(peer);
  dlclose(library);
  return invisible;
}
