// What the in-process benchmarks measure with: wall time in milliseconds
// and the process's resident memory.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using BenchClock = std::chrono::steady_clock;

inline double Millis(BenchClock::time_point from, BenchClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Resident memory in KiB, from /proc/self/status (0 when it cannot be read).
inline long ResidentKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return kib;
}
