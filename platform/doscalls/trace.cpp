// The trace channels: the setting, read once, and the line writer. A line is
// formatted whole and written with one write(2), so lines from the program
// and the platform do not mix, and nothing is buffered when the process dies.
#include "doscalls/trace.h"

#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "doscalls/program_name.h"

uint32_t trace::channels = ~uint32_t{0};

namespace {

constexpr const char* kNames[] = {"msg", "paint", "present", "pipe", "x11", "idle", "error"};

bool setRead = false;

int64_t MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

int64_t startMillis = 0;

// Names are separated by commas or blanks; an unknown name is reported once
// and skipped, so a typing slip does not silently trace nothing.
uint32_t ParseSetting(const char* text) {
  uint32_t mask = 0;
  while (text && *text) {
    size_t length = strcspn(text, ", ");
    if (length > 0) {
      bool known = false;
      if (length == 3 && strncasecmp(text, "all", 3) == 0) {
        mask = (1u << std::size(kNames)) - 1;
        known = true;
      }
      for (size_t i = 0; i < std::size(kNames) && !known; ++i)
        if (strlen(kNames[i]) == length && strncasecmp(text, kNames[i], length) == 0) {
          mask |= 1u << i;
          known = true;
        }
      if (!known)
        fprintf(stderr,
                "%s: OS2_TRACE: no channel \"%.*s\" (there are msg, paint, present, pipe, x11, idle, error, all)\n",
                doscalls::ProgramName(), static_cast<int>(length), text);
    }
    text += length;
    if (*text) ++text;
  }
  return mask;
}

}  // namespace

void TraceReadSetting() {
  setRead = true;
  startMillis = MonotonicMillis();
  trace::channels = ParseSetting(getenv("OS2_TRACE"));
}

void TraceLine(TraceChannel channel, const char* format, ...) {
  if (!setRead) {
    TraceReadSetting();
    if (!Tracing(channel)) return;
  }
  const int saved = errno;
  char line[512];
  int n = snprintf(line, sizeof line, "%s: %s %lld: ", doscalls::ProgramName(), kNames[static_cast<unsigned>(channel)],
                   static_cast<long long>(MonotonicMillis() - startMillis));
  if (n < 0) n = 0;
  va_list args;
  va_start(args, format);
  int m = vsnprintf(line + n, sizeof line - static_cast<size_t>(n) - 1, format, args);
  va_end(args);
  size_t length = static_cast<size_t>(n) + (m < 0 ? 0 : std::min<size_t>(static_cast<size_t>(m), sizeof line - n - 2));
  line[length++] = '\n';
  for (size_t done = 0; done < length;) {
    ssize_t w = write(STDERR_FILENO, line + done, length - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  errno = saved;
}
