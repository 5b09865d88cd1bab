// Helper of bench/startup_time.sh (not run on its own by make bench).
// Starts a program on the X display of $DISPLAY and prints how long after the
// exec its first top-level window was mapped and (given a path) that path came
// into being, in milliseconds:
//
//   startup_watch PATH|- PROGRAM [ARG...]
//   -> "mapped 21.34 ready 20.98" ("ready -" without a path)
//
// The map is seen as a MapNotify on the root window (under a bare Xvfb there
// is no window manager to reparent it), so no polling of the window tree
// slows the server; the path is checked each 0.1 ms meanwhile. The program is
// stopped with SIGTERM once both have happened (or after 10 s).
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_watch PATH|- PROGRAM [ARG...]\n");
    return 2;
  }
  const char* path = std::strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_watch: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (child < 0) return 1;

  double mapped = -1, ready = -1;
  struct pollfd events {
    ConnectionNumber(display), POLLIN, 0
  };
  while ((mapped < 0 || (path && ready < 0)) && MsSince(start) < 10000) {
    while (mapped < 0 && XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) mapped = MsSince(start);
    }
    struct stat info;
    if (path && ready < 0 && stat(path, &info) == 0) ready = MsSince(start);
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      child = 0;
      break;
    }
    // 0.1 ms between looks at the path; an X event wakes the wait at once.
    struct timespec tick {
      0, 100000
    };
    ppoll(&events, 1, &tick, nullptr);
  }
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(display);
  if (mapped < 0 || (path && ready < 0)) {
    std::fprintf(stderr, "startup_watch: %s did not %s\n", argv[2], mapped < 0 ? "map a window" : "make its path");
    return 1;
  }
  if (path) {
    std::printf("mapped %.2f ready %.2f\n", mapped, ready);
  } else {
    std::printf("mapped %.2f ready -\n", mapped);
  }
  return 0;
}
