// File handles on POSIX descriptors: DosOpen, DosClose, DosRead, DosWrite and
// DosQueryHType, and the errno mapping the other calls share.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doscalls/doscalls_internal.h"
#include "doscalls/idle_wait.h"

namespace doscalls {

// Several errno values share one code, so the original errno can't be recovered from the result.
// Anything unlisted, such as EIO, becomes ERROR_WRITE_FAULT even when the failed call was an open
// or a read.
APIRET ErrorFromErrno(int error) {
  switch (error) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EAGAIN: return ERROR_NO_DATA;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EEXIST: return ERROR_OPEN_FAILED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EINTR: return ERROR_INTERRUPT;
    default: return ERROR_WRITE_FAULT;
  }
}

}  // namespace doscalls

using namespace doscalls;

namespace {

// Folds only the letters A to Z, whatever the locale. The loop stops at the end of the shorter
// string, so the last comparison decides: "con" against "CONS" leaves a terminator against 'S' and
// fails.
bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// The console device opens the controlling terminal, or the null device when
// the process has none, so a console window can still be made for the handle.
const char* DevicePath(const char* name, bool* isConsole) {
  *isConsole = false;
  if (EqualsIgnoringCase(name, "con") || EqualsIgnoringCase(name, "\\dev\\con")) {
    *isConsole = true;
    return "/dev/tty";
  }
  if (EqualsIgnoringCase(name, "nul") || EqualsIgnoringCase(name, "\\dev\\nul")) return "/dev/null";
  return name;
}

// Only the low three bits choose the access. The mask keeps other mode bits, such as
// OPEN_FLAGS_NOINHERIT, from disturbing the switch, and an unknown value opens read-only.
int AccessFlags(ULONG openMode) {
  switch (openMode & 0x7) {
    case OPEN_ACCESS_WRITEONLY: return O_WRONLY;
    case OPEN_ACCESS_READWRITE: return O_RDWR;
    default: return O_RDONLY;
  }
}

// An interrupted call is tried again, after the program has had its say on
// the signal, unless the process is ending and blocked calls must give up.
bool TryAgainAfterInterrupt() {
  // Reads errno, so it must be called straight after the failed call.
  if (errno != EINTR) return false;
  // Runs before the test below, so a handler that abandons blocking calls takes effect on this
  // very call.
  IdleRunWakeHandler();
  if (!IdleBlockingCallsAbandoned()) return true;
  // The wake handler may have changed errno; setting it back lets callers report ERROR_INTERRUPT.
  errno = EINTR;
  return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = open(path, flags, mode);
  while (fd < 0 && TryAgainAfterInterrupt());
  return fd;
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, PVOID peaop2) {
  (void)ulAttribute;
  (void)peaop2;
  if (!pszFileName || !phf || !*pszFileName) return ERROR_INVALID_PARAMETER;
  bool isConsole = false;
  const char* path = DevicePath(pszFileName, &isConsole);
  // Without O_NOCTTY, opening a terminal could make it the controlling terminal of a process that
  // has none.
  int flags = AccessFlags(fsOpenMode) | O_NOCTTY;
  if (fsOpenMode & OPEN_FLAGS_NOINHERIT) flags |= O_CLOEXEC;
  // The low four bits say what to do with an existing file, the next four what to do with a
  // missing one.
  const ULONG ifExists = fsOpenFlags & 0x0F;
  const bool createIfNew = (fsOpenFlags & 0xF0) == OPEN_ACTION_CREATE_IF_NEW;
  const mode_t mode = 0666;

  int fd = -1;
  ULONG action = FILE_EXISTED;
  if (isConsole) {
    fd = OpenRetrying(path, flags, 0);
    if (fd < 0) fd = OpenRetrying("/dev/null", flags, 0);
  } else if (createIfNew) {
    // O_EXCL makes success proof that this call created the file, so FILE_CREATED is reliable. On
    // EEXIST the file is opened again without O_CREAT; if it vanishes in between, that open fails
    // with ENOENT.
    fd = OpenRetrying(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      action = FILE_CREATED;
    } else if (errno == EEXIST) {
      if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
      const bool replace = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
      fd = OpenRetrying(path, flags | (replace ? O_TRUNC : 0), mode);
      action = replace ? FILE_TRUNCATED : FILE_EXISTED;
    }
  } else {
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
    const bool replace = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS;
    fd = OpenRetrying(path, flags | (replace ? O_TRUNC : 0), mode);
    // Reported as a refused open, not as the ERROR_FILE_NOT_FOUND that the shared mapping would
    // give.
    if (fd < 0 && errno == ENOENT) return ERROR_OPEN_FAILED;
    action = replace ? FILE_TRUNCATED : FILE_EXISTED;
  }
  if (fd < 0) return ErrorFromErrno(errno);
  // The size applies only to a file just created or truncated, so an existing file opened as it is
  // keeps its length. The S_ISREG test spares devices and FIFOs, which can't be resized.
  if (cbFile > 0 && action != FILE_EXISTED) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, cbFile) != 0) {
      // Saved because close may overwrite errno.
      const int error = errno;
      close(fd);
      return ErrorFromErrno(error);
    }
  }
  *phf = static_cast<HFILE>(fd);
  if (pulAction) *pulAction = action;
  return NO_ERROR;
}

APIRET DosClose(HFILE hFile) {
  if (IsPipeHandle(hFile)) return PipeClose(hFile);
  // Not retried after EINTR: Linux has already released the descriptor, and its number may by then
  // belong to another file.
  if (close(static_cast<int>(hFile)) != 0 && errno == EBADF) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}

APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  if (IsPipeHandle(hFile)) return PipeRead(hFile, pBuffer, cbRead, pcbActual);
  if (!pBuffer && cbRead) return ERROR_INVALID_PARAMETER;
  ssize_t n;
  // A single read, so fewer bytes than asked may come back, and end of file is NO_ERROR with a
  // count of 0.
  do n = read(static_cast<int>(hFile), pBuffer, cbRead);
  while (n < 0 && TryAgainAfterInterrupt());
  if (n < 0) return ErrorFromErrno(errno);
  if (pcbActual) *pcbActual = static_cast<ULONG>(n);
  return NO_ERROR;
}

// Writes everything unless the system refuses: a descriptor left non-blocking
// by someone else waits until it can take more instead of losing bytes.
APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  if (IsPipeHandle(hFile)) return ERROR_ACCESS_DENIED;  // our pipes are inbound
  if (!pBuffer && cbWrite) return ERROR_INVALID_PARAMETER;
  const int fd = static_cast<int>(hFile);
  const char* bytes = static_cast<const char*>(pBuffer);
  ULONG done = 0;
  while (done < cbWrite) {
    // Resumes after a partial write: if 4 of 10 bytes were taken, the next call starts at byte 4
    // and asks for 6.
    const ssize_t n = write(fd, bytes + done, cbWrite - done);
    if (n > 0) {
      done += static_cast<ULONG>(n);
      continue;
    }
    if (n < 0 && TryAgainAfterInterrupt()) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      // An error or hang-up on the descriptor also ends the poll, and the repeated write then
      // reports the actual error.
      if (poll(&p, 1, -1) >= 0 || TryAgainAfterInterrupt()) continue;
    }
    // A write that returns 0 sets no errno; treating it as a fault keeps the loop from spinning.
    const APIRET error = n < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
    if (pcbActual) *pcbActual = done;
    return error;
  }
  if (pcbActual) *pcbActual = done;
  return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr) {
  if (!pType) return ERROR_INVALID_PARAMETER;
  if (pAttr) *pAttr = 0;
  // Answered before fstat, because a pipe handle is not a descriptor.
  if (IsPipeHandle(hFile)) {
    *pType = HANDTYPE_PIPE;
    return NO_ERROR;
  }
  struct stat st;
  if (fstat(static_cast<int>(hFile), &st) != 0) return ERROR_INVALID_HANDLE;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    *pType = HANDTYPE_PIPE;
  else if (isatty(static_cast<int>(hFile)))
    *pType = HANDTYPE_DEVICE;
  else
    *pType = HANDTYPE_FILE;
  return NO_ERROR;
}
