// The process: its name, DosExit and DosSetPriority.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doscalls/doscalls_internal.h"
#include "doscalls/program_name.h"
#include "os2dos.h"

const char* doscalls::ProgramName() {
  static const std::string name = [] {
    const char* setting = getenv("OS2_APPNAME");
    if (setting && *setting) return std::string(setting);
    if (program_invocation_short_name && *program_invocation_short_name)
      return std::string(program_invocation_short_name);
    return std::string("os2");
  }();
  return name.c_str();
}

// The process has one thread of the program's, so ending it ends the
// process. libc's own stdio (used only by libraries beneath us) is flushed;
// our streams were flushed by the run-time's exit before it got here. The
// pipe file's mounts end with the process.
VOID DosExit(ULONG action, ULONG result) {
  (void)action;
  doscalls::EndPipeFilesAtExit();
  std::fflush(nullptr);
  _exit(static_cast<int>(result & 0xFF));
}

// Priority classes map onto nice values of the calling thread (or process).
// A class the user may not take (a raise without privilege) is quietly kept
// as it was, as a time-critical request on a shared machine should be.
APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid) {
  if (scope > PRTYS_THREAD || ulClass > PRTYC_FOREGROUNDSERVER || delta < -31 || delta > 31)
    return ERROR_INVALID_PARAMETER;
  id_t who = 0;
  if (scope == PRTYS_THREAD)
    who = PorTid ? PorTid : static_cast<id_t>(syscall(SYS_gettid));
  else
    who = PorTid ? PorTid : static_cast<id_t>(getpid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, who);
  if (current == -1 && errno != 0) return ERROR_INVALID_PARAMETER;
  int nice = current;
  switch (ulClass) {
    case PRTYC_IDLETIME: nice = 19; break;
    case PRTYC_REGULAR: nice = current > 0 && current < 19 ? current : 0; break;
    case PRTYC_TIMECRITICAL: nice = -10; break;
    case PRTYC_FOREGROUNDSERVER: nice = -5; break;
    default: break;  // PRTYC_NOCHANGE
  }
  // Each step of delta within a class is a fraction of a nice step; only the
  // sign matters here.
  if (delta > 0 && nice > -20) nice -= 1;
  if (delta < 0 && nice < 19) nice += 1;
  if (nice != current) setpriority(PRIO_PROCESS, who, nice);
  return NO_ERROR;
}
