// A private Xvfb server for one test, started through scripts/xvfb-run-test.sh,
// and small helpers to run X command-line tools against it while the test
// keeps serving the display driver's events.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <string>
#include <vector>

struct XvfbServer {
  pid_t helper = -1;   // the script, which owns the server
  int keepAlive = -1;  // closing it ends the script and the server
  pid_t serverPid = -1;
  std::string display;
  std::string error;
};

// Starts a server and sets DISPLAY to it; false (with the reason in error)
// when none could be started.
bool XvfbStart(XvfbServer* server);
void XvfbStop(XvfbServer* server);

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not end in time
  std::string out;
};

// Runs a shell command; `pump` is called whenever nothing else happens (at
// least every 20 ms) until the command ends or the timeout passes.
CommandResult RunCommand(const std::string& command, const std::function<void()>& pump = {}, int timeoutMillis = 20000,
                         const std::string& input = "");

// Calls `pump` until `done` holds, sleeping on the window layer's event
// sources (the X connection among them) in between; false after `millis`.
bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int millis);

// Starts a shell command in the background; its pid.
pid_t StartCommand(const std::string& command, const std::string& input = "");

// Helpers that talk to the server as another client would (each opens a
// connection of its own for the call).
// Sends WM_DELETE_WINDOW, as a window manager does when the user closes.
bool PeerSendDeleteWindow(const std::string& display, unsigned long window);
// Pixels of the window that differ from `want` (0x00RRGGBB, width x height).
int PeerCountMismatches(const std::string& display, unsigned long window, const uint32_t* want, int width, int height);
// Gives each keysym (by name) an unused keycode of its own for good, so that
// xdotool finds it in the map instead of borrowing a keycode for a moment (a
// race with the client's lookup). The scan codes (keycode - 8), 0 on failure.
std::vector<unsigned> PeerMapKeysyms(const std::string& display, const std::vector<std::string>& names);
// Whether the pointer shows no image where it is (XFixes' cursor image is
// one transparent pixel or empty). False in *known when XFixes is missing.
bool PeerPointerInvisible(const std::string& display, bool* known);
// Maps another window over the area and takes it away again (an exposure).
void PeerCoverAndUncover(const std::string& display, int x, int y, int width, int height);
// Another client's window over the area until PeerUncover (none when it
// could not be made).
struct PeerCoverWindow;
PeerCoverWindow* PeerCover(const std::string& display, int x, int y, int width, int height);
void PeerUncover(PeerCoverWindow* cover);
// Another client's window that takes the keyboard focus once it is mapped,
// and keeps its connection until PeerFocusEnd. None when it could not.
struct PeerFocusWindow;
PeerFocusWindow* PeerTakeFocus(const std::string& display);
void PeerFocusEnd(PeerFocusWindow* peer);
