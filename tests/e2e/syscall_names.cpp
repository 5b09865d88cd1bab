// Prints "number name" for the system calls the end-to-end scripts look for
// in /proc/PID/syscall, with this machine's numbers (they differ between
// x86-64, arm64 and the rest; arm64 has no poll(2), only ppoll(2)).
//   syscall_names
#include <sys/syscall.h>

#include <cstdio>

int main() {
#define NAME(call) std::printf("%ld %s\n", static_cast<long>(SYS_##call), #call)
#ifdef SYS_poll
  NAME(poll);
#endif
  NAME(ppoll);
  NAME(write);
  NAME(writev);
#ifdef SYS_open
  NAME(open);
#endif
  NAME(openat);
  NAME(read);
#undef NAME
  return 0;
}
