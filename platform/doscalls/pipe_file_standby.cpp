// The standby thread of the pipe file. Three states: asleep on the device
// (after a quiet second: a request left waiting wakes it), watching (a look
// every tenth of a second at whether the program's thread has moved, the
// device untouched), and serving (the program's thread has not moved while
// a request waited: answer requests until it moves again).
#include "doscalls/pipe_file_standby.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doscalls/pipe_fuse_library.h"

namespace doscalls {

namespace {

// Between two looks while watching or serving. The first look after a
// request woke the thread comes sooner: the program's thread, when it is
// there, has taken that request within microseconds.
constexpr int kLookMillis = 100;
constexpr int kFirstLookMillis = 20;
// Looks without a request taken by anyone before the thread sleeps on the
// device again: a second.
constexpr int kQuietLooks = 10;
// Requests answered in a row before the thread looks at the program's again.
constexpr int kServedInARow = 64;

thread_local bool onStandby = false;

bool Readable(int fd) {
  pollfd look = {fd, POLLIN, 0};
  return poll(&look, 1, 0) > 0 && (look.revents & POLLIN);
}

bool Broken(short revents) { return revents & (POLLERR | POLLHUP | POLLNVAL); }

// Serves while the program's thread stays where it was (`progress`); false
// when the thread is to end.
bool ServeWhileAway(PipeFileStandby& standby, fuse_buf* buffer, uint64_t progress) {
  PipeFileDevice& device = *standby.device;
  for (;;) {
    const DeviceServed served = ServeDevice(device, buffer, kServedInARow, nullptr, nullptr);
    if (served == DeviceServed::kGone || device.progress.load(std::memory_order_acquire) != progress) return true;
    if (served == DeviceServed::kLimit) continue;
    pollfd fds[2] = {{standby.stopFd, POLLIN, 0}, {device.fd, POLLIN, 0}};
    if (poll(fds, 2, kLookMillis) < 0) continue;
    if (fds[0].revents) return false;
    if (Broken(fds[1].revents)) {
      device.gone.store(true);
      return true;
    }
    if (device.progress.load(std::memory_order_acquire) != progress) return true;
  }
}

void* Standby(void* context) {
  PipeFileStandby& standby = *static_cast<PipeFileStandby*>(context);
  PipeFileDevice& device = *standby.device;
  onStandby = true;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  fuse_buf buffer = {};
  bool watching = false;
  uint64_t seenProgress = 0, seenRequests = 0;
  int quietLooks = 0, wait = kLookMillis;
  for (;;) {
    const bool usable = !device.gone.load();
    pollfd fds[2] = {{standby.stopFd, POLLIN, 0}, {!watching && usable ? device.fd : -1, POLLIN, 0}};
    if (poll(fds, 2, watching ? wait : -1) < 0) continue;
    if (fds[0].revents) break;
    if (!watching) {
      if (Broken(fds[1].revents)) {
        device.gone.store(true);
      } else if (fds[1].revents) {
        watching = true;
        quietLooks = 0;
        wait = kFirstLookMillis;
        seenProgress = device.progress.load(std::memory_order_acquire);
        seenRequests = device.requests.load(std::memory_order_relaxed);
      }
      continue;
    }
    wait = kLookMillis;
    const uint64_t progress = device.progress.load(std::memory_order_acquire);
    const uint64_t requests = device.requests.load(std::memory_order_relaxed);
    if (progress == seenProgress && usable && Readable(device.fd)) {
      if (!ServeWhileAway(standby, &buffer, progress)) break;
      quietLooks = 0;
    } else if (requests == seenRequests) {
      if (++quietLooks >= kQuietLooks) watching = false;
    } else {
      quietLooks = 0;
    }
    seenProgress = device.progress.load(std::memory_order_acquire);
    seenRequests = device.requests.load(std::memory_order_relaxed);
  }
  std::free(buffer.mem);
  return nullptr;
}

}  // namespace

DeviceServed ServeDevice(PipeFileDevice& device, fuse_buf* buffer, int limit, bool (*enough)(void*), void* context) {
  for (int i = 0; i < limit; ++i) {
    if (device.gone.load(std::memory_order_relaxed)) return DeviceServed::kGone;
    // ENOENT: a request taken back by its interrupted sender; ENODEV: the
    // mount has gone (0 with the session ended).
    const int got = Fuse().fuse_session_receive_buf(device.session, buffer);
    if (got == -EAGAIN) return DeviceServed::kDrained;
    if (got == -EINTR) return DeviceServed::kInterrupted;
    if (got == 0 || got == -ENODEV) {
      device.gone.store(true);
      return DeviceServed::kGone;
    }
    if (got < 0) continue;
    device.requests.fetch_add(1, std::memory_order_relaxed);
    Fuse().fuse_session_process_buf(device.session, buffer);
    if (enough && enough(context)) return DeviceServed::kEnough;
  }
  return DeviceServed::kLimit;
}

bool StartPipeFileStandby(PipeFileStandby& standby, PipeFileDevice& device, std::string* why) {
  standby.device = &device;
  standby.stopFd = eventfd(0, EFD_CLOEXEC);
  if (standby.stopFd < 0) {
    *why = std::string("cannot make an eventfd: ") + std::strerror(errno);
    return false;
  }
  // A small stack: the thread only copies requests.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  const int started = pthread_create(&standby.thread, &attributes, Standby, &standby);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    *why = std::string("cannot start its thread: ") + std::strerror(started);
    return false;
  }
  pthread_setname_np(standby.thread, "pipe standby");  // for top -H and the tests
  standby.running = true;
  return true;
}

void StopPipeFileStandby(PipeFileStandby& standby) {
  if (standby.running) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(standby.stopFd, &one, sizeof one);
    pthread_join(standby.thread, nullptr);
    standby.running = false;
  }
  if (standby.stopFd >= 0) close(standby.stopFd);
  standby.stopFd = -1;
}

bool OnPipeFileStandby() { return onStandby; }

}  // namespace doscalls
