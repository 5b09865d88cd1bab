// WinGetLastError: the reason of the last Win* call that failed with one, and
// the error trace channel, which shows each such failure as it happens.
#include "doscalls/trace.h"
#include "pmwin/core/core.h"

namespace {

ERRORID lastError = 0;

const char* ErrorName(USHORT code) {
  switch (code) {
    case PMERR_INVALID_HWND: return "PMERR_INVALID_HWND";
    case PMERR_NO_MSG_QUEUE: return "PMERR_NO_MSG_QUEUE";
    case PMERR_INVALID_PARAMETER: return "PMERR_INVALID_PARAMETER";
    case PMERR_INVALID_CLASS: return "PMERR_INVALID_CLASS";
    case PMERR_INSUFFICIENT_MEMORY: return "PMERR_INSUFFICIENT_MEMORY";
    case PMERR_NO_DISPLAY: return "PMERR_NO_DISPLAY";
    default: return "?";
  }
}

}  // namespace

void CoreFail(const char* call, USHORT code) {
  lastError = ULONG{SEVERITY_ERROR} << 16 | code;
  OS2_TRACE(Error, "%s: %s", call, ErrorName(code));
}

ERRORID WinGetLastError(HAB) {
  const ERRORID e = lastError;
  lastError = 0;
  return e;
}
