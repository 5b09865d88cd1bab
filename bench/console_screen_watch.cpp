// Helper of bench/console_display.sh (not run on its own by make bench).
// Measures how long a program under test takes to show a stream of lines on
// an X screen: it writes "1\n2\n...N\n" (or the bytes of FILE) into a FIFO
// (as one client), samples the whole screen meanwhile, waits until the screen
// has settled, and prints the time from the first byte written until the
// screen first showed what it finally settled on, i.e. until the last line was
// on the screen.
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
//   console_screen_watch --latency FIFO SAMPLES BURST
//
// Write-to-pixel latency under a flood: writes BURST short lines and then a
// marker line of underscores, takes the time from the end of that write until
// a sample of the screen shows the marker, and goes on at once with the next
// burst; markers alternate between 60 and 30 underscores so that the one just
// written is told from the one before. Prints the median, the 99th
// percentile and the maximum.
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
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_phrase.h"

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

// Per row of the screen, the longest run of pixels that differ much from the
// pixel two rows above (the upper edge of a horizontal line, whatever the
// colours), gaps of two pixels allowed: the seams between glyphs.
std::vector<int> RowRuns(const XImage* image) {
  std::vector<int> runs(static_cast<size_t>(image->height), 0);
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
    int best = 0, run = 0, gap = 0;
    for (int x = 0; x < image->width; ++x) {
      if (far(here[x], above[x])) {
        run += gap + 1;
        gap = 0;
      } else if (run > 0 && ++gap > 2) {
        run = 0;
        gap = 0;
      }
      best = std::max(best, run);
    }
    runs[static_cast<size_t>(y)] = best;
  }
  return runs;
}

XImage* GrabRoot(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes a;
  XGetWindowAttributes(display, root, &a);
  return XGetImage(display, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                   ZPixmap);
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
  std::string m;
  // Underscores touch in every fixed-pitch font: one unbroken line of pixels.
  return std::string(static_cast<size_t>(blocks), '_') + "\n";
}

int RunLatency(const std::string& fifo, int samples, int burst) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const int fd = open(fifo.c_str(), O_WRONLY);
  if (fd < 0) return 2;
  long counter = 1;
  auto lines = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(counter++) + "\n";
    return s;
  };
  // Rows that show long runs before any marker (title bars, menus) are left out.
  WriteAll(fd, lines(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  XImage* image = GrabRoot(display);
  if (!image) return 2;
  std::vector<int> baseline = RowRuns(image);
  XDestroyImage(image);
  // The length of a 60-block run on this screen.
  WriteAll(fd, Marker(60));
  int full = 0;
  for (Clock::time_point start = Clock::now(); !full && Seconds(start, Clock::now()) < 5;) {
    if (!(image = GrabRoot(display))) break;
    std::vector<int> runs = RowRuns(image);
    XDestroyImage(image);
    for (size_t y = 0; y < runs.size(); ++y)
      if (baseline[y] < 100 && runs[y] >= 200) full = std::max(full, runs[y]);
  }
  if (!full) {
    std::printf("no marker seen\n");
    return 1;
  }
  std::vector<double> taken;
  int missed = 0;
  for (int i = 0; i < samples; ++i) {
    const bool longOne = i % 2 == 0;
    WriteAll(fd, lines(burst) + Marker(longOne ? 60 : 30));
    const Clock::time_point written = Clock::now();
    bool seen = false;
    while (!seen && Seconds(written, Clock::now()) < 2) {
      if (!(image = GrabRoot(display))) break;
      const Clock::time_point at = Clock::now();
      std::vector<int> runs = RowRuns(image);
      XDestroyImage(image);
      for (size_t y = 0; y < runs.size() && !seen; ++y) {
        if (baseline[y] >= 100) continue;
        const double ratio = static_cast<double>(runs[y]) / full;
        seen = longOne ? ratio > 0.8 && ratio < 1.2 : ratio > 0.4 && ratio < 0.6;
      }
      if (seen) taken.push_back(Seconds(written, at) * 1000);
    }
    if (!seen) ++missed;
  }
  close(fd);
  XCloseDisplay(display);
  std::sort(taken.begin(), taken.end());
  auto at = [&](double q) { return taken.empty() ? 0.0 : taken[std::min(taken.size() - 1, size_t(q * taken.size()))]; };
  std::printf("latency p50 %.1f ms, p99 %.1f ms, max %.1f ms, %zu samples, %d missed\n", at(0.5), at(0.99),
              taken.empty() ? 0.0 : taken.back(), taken.size(), missed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--actions") return RunActions(argc - 2, argv + 2);
  if (argc >= 5 && std::string(argv[1]) == "--latency")
    return RunLatency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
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
  for (;;) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    const Clock::time_point now = Clock::now();
    const uint64_t hash = image ? HashImage(image) : 0;
    if (image) XDestroyImage(image);
    if (started) samples.push_back({now, hash});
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
  std::printf("written %.3f s, shown %.3f s, samples %zu\n", Seconds(firstByte, lastByte), Seconds(firstByte, shown),
              samples.size());
  std::fflush(stdout);

  if (!holdFile.empty())
    while (access(holdFile.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  writer.join();
  XCloseDisplay(display);
  return 0;
}
