// The low-level handle I/O every stream ends in: the write, open and close
// routes, each giving the program's console layer its turn when registered.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "crt/crt_internal.h"
#include "os2dos.h"

namespace {

// Carries handle I/O to the Dos calls, giving registered console callbacks their turn. A write is
// offered to the console first and reaches DosWrite only when declined; opens and closes are
// reported after they succeed. The callbacks are held here by value, and an empty slot is skipped.
CrtConsoleRoutes routes{};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace crt {
const CrtConsoleRoutes& Routes() { return routes; }
}  // namespace crt

void CrtSetConsoleRoutes(const CrtConsoleRoutes* newRoutes) { routes = newRoutes ? *newRoutes : CrtConsoleRoutes{}; }

int CrtWrite(int handle, const void* bytes, unsigned count) {
  if (routes.write) {
    int written = 0;
    if (routes.write(handle, bytes, count, &written)) return written;
  }
  ULONG actual = 0;
  const APIRET rc = DosWrite(static_cast<HFILE>(handle), bytes, count, &actual);
  // An error after some bytes went out still reports those bytes: with actual at 10 the result is
  // 10, with 0 it is -1.
  if (rc != NO_ERROR && actual == 0) {
    if (rc == ERROR_INVALID_HANDLE) errno = EBADF;
    return -1;
  }
  return static_cast<int>(actual);
}

int CrtOpen(const char* name, int flags, int permissions) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  while (IsBlank(*name)) ++name;
  ULONG openMode = OPEN_SHARE_DENYNONE;
  switch (flags & O_ACCMODE) {
    case O_WRONLY: openMode |= OPEN_ACCESS_WRITEONLY; break;
    case O_RDWR: openMode |= OPEN_ACCESS_READWRITE; break;
    default: openMode |= OPEN_ACCESS_READONLY; break;
  }
  if (flags & O_CLOEXEC) openMode |= OPEN_FLAGS_NOINHERIT;
  ULONG openFlags = (flags & O_CREAT) ? OPEN_ACTION_CREATE_IF_NEW : OPEN_ACTION_FAIL_IF_NEW;
  if (flags & O_EXCL)
    openFlags |= OPEN_ACTION_FAIL_IF_EXISTS;
  else if (flags & O_TRUNC)
    openFlags |= OPEN_ACTION_REPLACE_IF_EXISTS;
  else
    openFlags |= OPEN_ACTION_OPEN_IF_EXISTS;

  HFILE file = 0;
  ULONG action = 0;
  errno = 0;
  const APIRET rc = DosOpen(name, &file, &action, 0, FILE_NORMAL, openFlags, openMode, nullptr);
  if (rc != NO_ERROR) {
    // An errno set during DosOpen is kept. Otherwise a failed exclusive open gives EEXIST, on
    // which CrtOpenReplacement tries another name.
    if (errno == 0) errno = rc == ERROR_OPEN_FAILED ? ((flags & O_EXCL) ? EEXIST : ENOENT) : EACCES;
    return -1;
  }
  const int handle = static_cast<int>(file);
  if (flags & O_APPEND) fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) | O_APPEND);
  // The mask only takes bits away: a file created as 0644 with permissions 0600 ends as 0600.
  if (action == FILE_CREATED && (permissions & 0777) != 0666) {
    struct stat st;
    if (fstat(handle, &st) == 0) fchmod(handle, st.st_mode & static_cast<mode_t>(permissions) & 07777);
  }
  // Leading blanks are gone from the name by now, so " con" still opens a console.
  if (routes.opened) routes.opened(name, handle);
  return handle;
}

int CrtClose(int handle) {
  if (DosClose(static_cast<HFILE>(handle)) != NO_ERROR) {
    errno = EBADF;
    return -1;
  }
  // A failed close returns before this, so the console keeps its handle.
  if (routes.closed) routes.closed(handle);
  return 0;
}
