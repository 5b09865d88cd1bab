// Helper of bench/console_display.sh (not run on its own by make bench).
// Measures how long a program under test takes to show a stream of lines on
// an X screen: it writes "1\n2\n...N\n" (or the bytes of FILE) into a FIFO
// (as one client), samples the screen meanwhile, waits until the screen
// has settled, and prints the time from the first byte written until the
// screen first showed what it finally settled on, i.e. until the last line was
// on the screen. The samples are of WATCH_AREA ("WxH+X+Y", the subject's
// window; else the whole screen), through shared memory where the server has
// MIT-SHM, at most one each WATCH_INTERVAL_US (default 1000) microseconds, so
// that sampling takes little of the server's time from the subject.
//
//   console_screen_watch FIFO LINES|@FILE [SETTLE_MS] [HOLD_FILE]
//
// With WATCH_TEXT=utf8 each line is its number and a phrase of multi-byte
// characters ("Grüße Русский ┌──┐ █ €"), with WATCH_TEXT=ascii its number and
// as many bytes of ASCII letters: the same bytes and lines either way.
//
// The writer stays open until the screen has settled (so that a program that
// reacts to the end of its input does not change what is measured); with
// HOLD_FILE it stays open, after printing, until that file exists.
//
//   console_screen_watch --actions WINDOW ACTION...
//
// Sends each action to the X window and prints the time until the window's
// pixels last changed in answer: "key:KEYSYM" (a key press and release) or
// "size:WxH" (the window is resized, as a user would).
//
//   console_screen_watch --latency FIFO SAMPLES BURST [DUMP_FILE]
//
// Write-to-pixel latency under a flood: writes BURST short lines and then a
// marker line of underscores, takes the time from the start of that write
// until a grab of the screen shows the marker, and goes on at once with the next
// burst; markers alternate between 60 and 30 underscores so that the one just
// written is told from the one before. Prints the median, the 99th
// percentile and the maximum of the time until the end of the first grab
// that shows the marker (the pixels were there by then), and of the time
// until the start of the grab before it (they were not there yet): the
// bounds of the true figure. DUMP_FILE gets both of every sample, in order.
//
// A grab takes the X server time in proportion to its pixels (a whole
// 1024x768 screen about 5 ms), time in which it serves no other request; so
// the grab covers only the three rows of the subject's text, 76 cells wide,
// that the marker can show in, found before the bursts from where markers
// show on the screen. LATENCY_GRAB=root grabs the whole screen instead.
//
//   console_screen_watch --flood FIFO SAMPLES MILLIS [DUMP_FILE]
//
// The same under a sustained flood: before each marker, short lines are
// written without a pause for MILLIS milliseconds, long enough to fill every
// queue between the writer and the screen, so the marker waits behind all a
// client may have written ahead of what is shown.
//
//   console_screen_watch --trickle FIFO LINES MICROS
//
// A trickle: writes LINES short lines, one each MICROS microseconds on a
// fixed schedule (a late line does not push the others back), as one client,
// and closes once the last is written and a second has passed. The script
// measures the subject's CPU meanwhile.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_phrase.h"
#include "screen_grab.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

uint64_t HashImage(const XImage* image) {
  uint64_t h = 1469598103934665603ull;
  const size_t rowBytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->bits_per_pixel / 8);
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const uint64_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
    for (size_t i = 0; i < rowBytes / 8; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

uint64_t HashWindow(Display* display, Window window) {
  XWindowAttributes a;
  XGetWindowAttributes(display, window, &a);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  const uint64_t hash = image ? HashImage(image) ^ (static_cast<uint64_t>(a.width) << 40 | a.height) : 0;
  if (image) XDestroyImage(image);
  return hash;
}

void SendKey(Display* display, Window window, const char* name) {
  XKeyEvent key = {};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.time = CurrentTime;
  key.x = key.y = key.x_root = key.y_root = 1;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, XStringToKeysym(name));
  key.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XFlush(display);
}

// Runs each action and prints how long the window took to show its answer:
// until its pixels last changed, with nothing changing for 300 ms after.
int RunActions(int count, char** actions) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || count < 1) return 2;
  const Window window = std::strtoul(actions[0], nullptr, 0);
  for (int i = 1; i < count; ++i) {
    const std::string action = actions[i];
    const uint64_t before = HashWindow(display, window);
    const Clock::time_point start = Clock::now();
    if (action.rfind("key:", 0) == 0) {
      SendKey(display, window, action.c_str() + 4);
    } else if (action.rfind("size:", 0) == 0) {
      unsigned w = 0, h = 0;
      std::sscanf(action.c_str() + 5, "%ux%u", &w, &h);
      XResizeWindow(display, window, w, h);
      XFlush(display);
    }
    Clock::time_point last = start;
    uint64_t previous = before;
    bool changed = false;
    for (;;) {
      const uint64_t hash = HashWindow(display, window);
      const Clock::time_point now = Clock::now();
      if (hash != previous) {
        previous = hash;
        last = now;
        changed = true;
      }
      if (Seconds(changed ? last : start, now) > (changed ? 0.3 : 3.0)) break;
    }
    if (changed)
      std::printf("  %-16s %7.1f ms\n", action.c_str(), Seconds(start, last) * 1000);
    else
      std::printf("  %-16s no change\n", action.c_str());
  }
  XCloseDisplay(display);
  return 0;
}

// Per row of an image, the longest run of pixels that differ much from the
// pixel two rows above (the upper edge of a horizontal line, whatever the
// colours), gaps of two pixels allowed: the seams between glyphs.
struct RowRun {
  int length = 0;
  int start = 0;  // x of its first pixel
};

std::vector<RowRun> RowRuns(const XImage* image) {
  std::vector<RowRun> runs(static_cast<size_t>(image->height));
  auto far = [](uint32_t p, uint32_t q) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
      d += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    return d > 240;
  };
  auto row = [&](int y) {
    return reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
  };
  for (int y = 2; y < image->height; ++y) {
    const uint32_t* here = row(y);
    const uint32_t* above = row(y - 2);
    RowRun best;
    int run = 0, gap = 0, start = 0;
    for (int x = 0; x < image->width; ++x) {
      if (far(here[x], above[x])) {
        if (run == 0) start = x;
        run += gap + 1;
        gap = 0;
      } else if (run > 0 && ++gap > 2) {
        run = 0;
        gap = 0;
      }
      if (run > best.length) best = RowRun{run, start};
    }
    runs[static_cast<size_t>(y)] = best;
  }
  return runs;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

XImage* Grab(Display* display, const Rect& r) {
  return XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                   static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
}

Rect RootRect(Display* display) {
  XWindowAttributes a;
  XGetWindowAttributes(display, DefaultRootWindow(display), &a);
  return Rect{0, 0, a.width, a.height};
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Marker(int blocks) {
  // Underscores touch in every fixed-pitch font: one unbroken line of pixels.
  return std::string(static_cast<size_t>(blocks), '_') + "\n";
}

// What the latency run looks at: the rectangle it grabs (screen
// coordinates), the rows of the screen that are not text (long runs before
// any marker: title bars, menus) and the run of a 60-underscore marker.
struct Sampler {
  Display* display = nullptr;
  Rect grab;
  std::vector<int> baseline;  // per screen row
  int full = 0;
  int row = 0;  // the height of a line of text, as the markers moved
};

// The rows of a grab of `s.grab` whose run is a marker of `ratio` times the
// full one, in screen rows; where the first one starts in `x`.
std::vector<int> MarkerRows(const Sampler& s, const XImage* image, double ratio, int* x = nullptr) {
  std::vector<RowRun> runs = RowRuns(image);
  std::vector<int> rows;
  for (size_t i = 0; i < runs.size(); ++i) {
    const size_t y = i + static_cast<size_t>(s.grab.y);
    if (y >= s.baseline.size() || s.baseline[y] >= 100) continue;
    const double r = static_cast<double>(runs[i].length) / s.full;
    if (r > ratio * 0.8 && r < ratio * 1.2) {
      if (rows.empty() && x) *x = runs[i].start + s.grab.x;
      rows.push_back(static_cast<int>(y));
    }
  }
  return rows;
}

// Grabs the whole screen until a marker of `ratio` shows, for up to `seconds`,
// then once more after `settleMs` (the rest of the write is shown by then).
std::vector<int> AwaitMarker(Sampler& s, double ratio, double seconds, int settleMs, int* x = nullptr) {
  const Rect saved = s.grab;
  s.grab = RootRect(s.display);
  std::vector<int> rows;
  for (Clock::time_point start = Clock::now(); rows.empty() && Seconds(start, Clock::now()) < seconds;) {
    XImage* image = Grab(s.display, s.grab);
    if (!image) break;
    rows = MarkerRows(s, image, ratio);
    XDestroyImage(image);
  }
  if (!rows.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    if (XImage* image = Grab(s.display, s.grab)) {
      rows = MarkerRows(s, image, ratio, x);
      XDestroyImage(image);
    }
  }
  s.grab = saved;
  return rows;
}

// The band of the subject's text that a marker just written can show in: the
// row the marker settles in, the one above and the one below (shown before
// the newline after it), 76 cells wide from the marker's first pixel and a
// cell to spare on either side. Found from a 60-underscore marker and a
// 30-underscore one written after it, which moves the first up by one row.
// False when the screen does not show that.
bool FindMarkerBand(Sampler& s, const std::function<void(const std::string&)>& write) {
  int x = 0;
  write(Marker(60));
  const Rect root = RootRect(s.display);
  s.grab = root;
  s.full = 0;
  for (Clock::time_point start = Clock::now(); !s.full && Seconds(start, Clock::now()) < 5;) {
    XImage* image = Grab(s.display, root);
    if (!image) break;
    std::vector<RowRun> runs = RowRuns(image);
    XDestroyImage(image);
    for (size_t y = 0; y < runs.size(); ++y)
      if (s.baseline[y] < 100 && runs[y].length >= 200) s.full = std::max(s.full, runs[y].length);
  }
  if (!s.full) return false;
  const std::vector<int> settled = AwaitMarker(s, 1.0, 1, 300, &x);
  write(Marker(30));
  const std::vector<int> shorter = AwaitMarker(s, 0.5, 2, 300);
  const std::vector<int> moved = AwaitMarker(s, 1.0, 1, 0);
  if (settled.empty() || shorter.empty() || moved.empty() || shorter.front() != settled.front()) return false;
  const int row = settled.front() - moved.front();  // the height of a line
  const double cell = s.full / 60.0;
  if (row <= 0) return false;
  s.row = row;
  const int top = std::max(0, settled.front() - row);
  const int bottom = std::min(root.height, settled.front() + 2 * row);
  const int left = std::max(0, x - static_cast<int>(cell));
  const int right = std::min(root.width, x + static_cast<int>(77 * cell));
  s.grab = Rect{left, top, right - left, bottom - top};
  return true;
}

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

// `burst` lines before each marker, or with `floodMillis` lines written for
// that long.
int RunLatency(const std::string& fifo, int samples, int burst, int floodMillis, const char* dumpPath) {
  Sampler s;
  if (!(s.display = XOpenDisplay(nullptr))) return 2;
  const int fd = open(fifo.c_str(), O_WRONLY);
  if (fd < 0) return 2;
  long counter = 1;
  auto lines = [&](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(counter++) + "\n";
    return text;
  };
  auto write = [&](const std::string& text) { WriteAll(fd, text); };
  write(lines(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  s.grab = RootRect(s.display);
  XImage* image = Grab(s.display, s.grab);
  if (!image) return 2;
  for (const RowRun& run : RowRuns(image)) s.baseline.push_back(run.length);
  XDestroyImage(image);
  const char* method = std::getenv("LATENCY_GRAB");
  const bool wholeScreen = method && std::string(method) == "root";
  if (!FindMarkerBand(s, write)) {
    if (!s.full) {
      std::printf("no marker seen\n");
      return 1;
    }
    if (!wholeScreen) std::printf("(the marker's row was not found: whole screen) ");
    s.grab = RootRect(s.display);
  }
  if (wholeScreen) s.grab = RootRect(s.display);
  // The markers of the search scroll out of the band before the first burst.
  write(lines(30));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Each sample has two bounds: the pixels were there by the end of the
  // first grab that shows the marker, and not yet at the start of the grab
  // before it (or of the write, when that is later).
  std::vector<double> shownBy, notBefore, grabs;
  FILE* dump = dumpPath && *dumpPath ? std::fopen(dumpPath, "w") : nullptr;
  int missed = 0;
  for (int i = 0; i < samples; ++i) {
    const bool longOne = i % 2 == 0;
    std::string text = Marker(longOne ? 60 : 30);
    if (floodMillis > 0) {
      const Clock::time_point start = Clock::now();
      while (Seconds(start, Clock::now()) * 1000 < floodMillis) write(lines(200));
    } else {
      text = lines(burst) + text;
    }
    // Taken before the write: the subject may show it before this thread
    // runs again.
    const Clock::time_point written = Clock::now();
    write(text);
    Clock::time_point previous = written;
    bool seen = false;
    while (!seen && Seconds(written, Clock::now()) < 2) {
      const Clock::time_point sent = Clock::now();
      if (!(image = Grab(s.display, s.grab))) break;
      const Clock::time_point at = Clock::now();
      seen = !MarkerRows(s, image, longOne ? 1.0 : 0.5).empty();
      XDestroyImage(image);
      grabs.push_back(Seconds(sent, at) * 1000);
      if (!seen) {
        previous = sent;
        continue;
      }
      shownBy.push_back(Seconds(written, at) * 1000);
      notBefore.push_back(Seconds(written, std::max(previous, written)) * 1000);
      if (dump) std::fprintf(dump, "%.3f %.3f\n", shownBy.back(), notBefore.back());
    }
    if (!seen) ++missed;
  }
  if (dump) std::fclose(dump);
  close(fd);
  XCloseDisplay(s.display);
  auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  std::printf(
      "latency p50 %.1f ms, p99 %.1f ms, max %.1f ms (not before: %.1f, %.1f, %.1f), %zu samples, %d missed; "
      "grab %dx%d+%d+%d, %.2f ms; cell %.2fx%d\n",
      Percentile(shownBy, 0.5), Percentile(shownBy, 0.99), most(shownBy), Percentile(notBefore, 0.5),
      Percentile(notBefore, 0.99), most(notBefore), shownBy.size(), missed, s.grab.width, s.grab.height, s.grab.x,
      s.grab.y, Percentile(grabs, 0.5), s.full / 60.0, s.row);
  return 0;
}

int RunTrickle(const std::string& fifo, long count, long micros) {
  const int fd = open(fifo.c_str(), O_WRONLY);
  if (fd < 0 || count <= 0 || micros <= 0) return 2;
  Clock::time_point next = Clock::now();
  for (long i = 1; i <= count; ++i) {
    WriteAll(fd, "trickle line " + std::to_string(i) + "\n");
    next += std::chrono::microseconds(micros);
    std::this_thread::sleep_until(next);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--actions") return RunActions(argc - 2, argv + 2);
  if (argc >= 5 && std::string(argv[1]) == "--latency")
    return RunLatency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), 0, argc > 5 ? argv[5] : nullptr);
  if (argc >= 5 && std::string(argv[1]) == "--trickle")
    return RunTrickle(argv[2], std::atol(argv[3]), std::atol(argv[4]));
  if (argc >= 5 && std::string(argv[1]) == "--flood")
    return RunLatency(argv[2], std::atoi(argv[3]), 0, std::atoi(argv[4]), argc > 5 ? argv[5] : nullptr);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FIFO LINES [SETTLE_MS] [HOLD_FILE]\n", argv[0]);
    return 2;
  }
  const std::string fifo = argv[1];
  const int settleMs = argc > 3 ? std::atoi(argv[3]) : 1500;
  const std::string holdFile = argc > 4 ? argv[4] : "";

  const std::string phrase = BenchPhrase(std::getenv("WATCH_TEXT"));
  std::string data;
  if (argv[2][0] == '@') {
    std::ifstream in(argv[2] + 1, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    const long lines = std::strtol(argv[2], nullptr, 10);
    data.reserve(static_cast<size_t>(lines) * (8 + phrase.size()));
    for (long i = 1; i <= lines; ++i) {
      data += std::to_string(i);
      data += phrase;
      data += '\n';
    }
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  ScreenArea area{0, 0, attributes.width, attributes.height};
  if (const char* asked = std::getenv("WATCH_AREA")) {
    ScreenArea a;
    if (std::sscanf(asked, "%dx%d+%d+%d", &a.width, &a.height, &a.x, &a.y) == 4 && a.width > 0 && a.height > 0) {
      // Within the screen: a window may reach past its edges.
      a.x = std::max(0, a.x);
      a.y = std::max(0, a.y);
      a.width = std::min(a.width, attributes.width - a.x);
      a.height = std::min(a.height, attributes.height - a.y);
      if (a.width > 0 && a.height > 0) area = a;
    }
  }
  const char* interval = std::getenv("WATCH_INTERVAL_US");
  const auto pause = std::chrono::microseconds(interval ? std::atol(interval) : 1000);
  auto grab = std::make_unique<ScreenGrab>(display, area);

  std::atomic<bool> started{false}, written{false}, release{false};
  Clock::time_point firstByte{}, lastByte{};
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) {
      std::perror("open fifo");
      std::exit(2);
    }
    firstByte = Clock::now();
    started = true;
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    lastByte = Clock::now();
    written = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    close(fd);
  });

  struct Sample {
    Clock::time_point at;
    uint64_t hash;
  };
  std::vector<Sample> samples;
  Clock::time_point lastChange = Clock::now();
  uint64_t previous = 0;
  for (Clock::time_point next = Clock::now();; next += pause) {
    std::this_thread::sleep_until(next);
    const XImage* image = grab->Take();
    const Clock::time_point now = Clock::now();
    const uint64_t hash = image ? HashImage(image) : 0;
    if (started) samples.push_back({now, hash});
    // A grab slower than the interval is not made up for with a burst.
    if (now > next + pause) next = now;
    if (hash != previous) {
      previous = hash;
      lastChange = now;
    }
    if (written && Seconds(lastChange, now) * 1000 > settleMs) break;
  }

  const uint64_t final = samples.empty() ? 0 : samples.back().hash;
  Clock::time_point shown = samples.empty() ? Clock::now() : samples.back().at;
  for (const Sample& s : samples) {
    if (s.hash == final && s.at >= lastByte) {
      shown = s.at;
      break;
    }
  }
  std::printf("written %.3f s, shown %.3f s, samples %zu of %dx%d+%d+%d%s\n", Seconds(firstByte, lastByte),
              Seconds(firstByte, shown), samples.size(), area.width, area.height, area.x, area.y,
              grab->Shared() ? " (shm)" : "");
  grab.reset();  // its segment is detached through the display
  std::fflush(stdout);

  if (!holdFile.empty())
    while (access(holdFile.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  writer.join();
  XCloseDisplay(display);
  return 0;
}
