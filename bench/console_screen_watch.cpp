// Helper of bench/console_display.sh (not run on its own by make bench).
// Measures how long a program under test takes to show a stream of lines on
// an X screen: it writes "1\n2\n...N\n" into a FIFO (as one client), samples
// the whole screen meanwhile, waits until the screen has settled, and prints
// the time from the first byte written until the screen first showed what it
// finally settled on, i.e. until the last line was on the screen.
//
//   console_screen_watch FIFO LINES [SETTLE_MS] [HOLD_FILE]
//
// The writer stays open until the screen has settled (so that a program that
// reacts to the end of its input does not change what is measured); with
// HOLD_FILE it stays open, after printing, until that file exists.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FIFO LINES [SETTLE_MS] [HOLD_FILE]\n", argv[0]);
    return 2;
  }
  const std::string fifo = argv[1];
  const long lines = std::strtol(argv[2], nullptr, 10);
  const int settleMs = argc > 3 ? std::atoi(argv[3]) : 1500;
  const std::string holdFile = argc > 4 ? argv[4] : "";

  std::string data;
  data.reserve(static_cast<size_t>(lines) * 8);
  for (long i = 1; i <= lines; ++i) {
    data += std::to_string(i);
    data += '\n';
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
