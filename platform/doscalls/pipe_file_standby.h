// The pipe file's requests are taken by the program's thread: in its idle
// wait and when its reader needs bytes, so that a line costs one wake-up.
// The standby thread answers them only while that thread is away (busy for
// long, or blocked in a call on the mount itself, which only a second
// thread can answer). It costs nothing while the program's thread serves:
// it sleeps on the device only after a quiet second, and while requests come
// it looks every tenth of a second whether the program's thread has moved.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

struct fuse_session;
struct fuse_buf;

namespace doscalls {

// The session's descriptor (non-blocking), served from either thread.
struct PipeFileDevice {
  fuse_session* session = nullptr;
  int fd = -1;
  // Moved by the program's thread on each pass through the idle wait and
  // each time it takes requests: unchanged between two of the standby's
  // looks while a request waits means that thread is away.
  std::atomic<uint64_t> progress{0};
  std::atomic<uint64_t> requests{0};  // taken by either thread
  std::atomic<bool> gone{false};      // the mount has ended
};

enum class DeviceServed { kDrained, kEnough, kLimit, kGone, kInterrupted };

// Takes and answers requests until none waits, at most `limit` of them;
// stops early once `enough(context)` (when given) says so.
DeviceServed ServeDevice(PipeFileDevice& device, fuse_buf* buffer, int limit, bool (*enough)(void*), void* context);

struct PipeFileStandby {
  PipeFileDevice* device = nullptr;
  int stopFd = -1;
  pthread_t thread{};
  bool running = false;
};

// Starts the thread (a small stack, every signal blocked); false with the
// reason when it cannot be had.
bool StartPipeFileStandby(PipeFileStandby& standby, PipeFileDevice& device, std::string* why);
// Ends it and waits for it: no request is answered by it after this.
void StopPipeFileStandby(PipeFileStandby& standby);
// True on the standby thread (its news for the program go through an
// eventfd; the program's thread finds its own news directly).
bool OnPipeFileStandby();

}  // namespace doscalls
