// Streams: the five predefined ones, streams opened by name, buffering chosen
// on first use, text mode, the flush rules and the stream shutdown at exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "crt/crt_internal.h"
#include "os2dos.h"

namespace {

constexpr unsigned kTextWrite = CRT_STREAM_WRITE | CRT_STREAM_TEXT | CRT_STREAM_OPEN | CRT_STREAM_PREDEFINED;

// Constant-initialised, so they work before any constructor has run. Standard
// error is unbuffered from the start.
CrtStream predefined[5] = {
    {0, CRT_STREAM_READ | CRT_STREAM_TEXT | CRT_STREAM_OPEN | CRT_STREAM_PREDEFINED, CRT_IOFBF, 0, nullptr, 0, 0, 0,
     nullptr, nullptr},
    {1, kTextWrite, CRT_IOFBF, 0, nullptr, 0, 0, 0, nullptr, nullptr},
    {2, kTextWrite | CRT_STREAM_MODE_SET, CRT_IONBF, 0, nullptr, 0, 0, 0, nullptr, nullptr},
    {3, kTextWrite | CRT_STREAM_READ, CRT_IOFBF, 0, nullptr, 0, 0, 0, nullptr, nullptr},
    {4, kTextWrite, CRT_IOFBF, 0, nullptr, 0, 0, 0, nullptr, nullptr},
};

CrtStream* opened = nullptr;  // streams opened by name, newest first

// Buffering is decided when a stream is first used: a character device, or a
// handle a console owns, makes a stream line-buffered unless a mode was chosen.
void SetUp(CrtStream* s) {
  if (s->flags & CRT_STREAM_SET_UP) return;
  s->flags |= CRT_STREAM_SET_UP;
  if (!(s->flags & CRT_STREAM_MODE_SET)) {
    s->mode = CRT_IOFBF;
    ULONG type = 0, attributes = 0;
    if (DosQueryHType(static_cast<HFILE>(s->handle), &type, &attributes) == NO_ERROR &&
        (type & ~static_cast<ULONG>(HANDTYPE_NETWORK)) == HANDTYPE_DEVICE)
      s->mode = CRT_IOLBF;
    const CrtConsoleRoutes& routes = crt::Routes();
    if (routes.ownedByConsole && routes.ownedByConsole(s->handle)) s->mode = CRT_IOLBF;
  }
  s->count = 0;
  if (s->mode != CRT_IONBF) {
    size_t size = s->mode == CRT_IOLBF ? CRT_LINE_BUFFER : CRT_FULL_BUFFER;
    if (s->requestedSize) size = s->requestedSize;
    s->buffer = static_cast<char*>(std::malloc(size));
    if (s->buffer) {
      s->size = size;
      s->flags |= CRT_STREAM_OWNS_BUFFER;
      return;
    }
    s->mode = CRT_IONBF;  // no buffer to be had
  }
  s->buffer = &s->oneByte;
  s->size = CRT_UNBUFFERED_BUFFER;
}

void ReleaseBuffer(CrtStream* s) {
  if (s->flags & CRT_STREAM_OWNS_BUFFER) std::free(s->buffer);
  s->buffer = nullptr;
  s->size = s->count = 0;
  s->flags &= ~(CRT_STREAM_OWNS_BUFFER | CRT_STREAM_SET_UP);
}

bool IsLive(const CrtStream* s) {
  for (const CrtStream& p : predefined)
    if (&p == s) return true;
  for (const CrtStream* o = opened; o; o = o->next)
    if (o == s) return true;
  return false;
}

void Unlink(CrtStream* s) {
  for (CrtStream** at = &opened; *at; at = &(*at)->next) {
    if (*at == s) {
      *at = s->next;
      return;
    }
  }
}

// Every stream open now; nested routes may open or close streams while the
// list is walked, so callers check IsLive before each use.
std::vector<CrtStream*> Snapshot() {
  std::vector<CrtStream*> all;
  for (CrtStream& p : predefined) all.push_back(&p);
  for (CrtStream* o = opened; o; o = o->next) all.push_back(o);
  return all;
}

// The complete lines of one write to a line-buffered stream, gathered so
// that they reach the write route in one write rather than one a line: a
// console then takes them in one go. A line too long for the buffer still
// goes in buffer-sized pieces as it comes.
struct GatheredLines {
  char bytes[CRT_FULL_BUFFER];
  size_t count = 0;
};

// Hands on what is gathered; a copy on the stack, so a print nested in the
// write route (which refills the stream's buffer) cannot disturb it.
bool HandOn(CrtStream* s, GatheredLines* lines) {
  if (!lines || !lines->count) return true;
  const size_t count = lines->count;
  lines->count = 0;
  const int written = CrtWrite(s->handle, lines->bytes, static_cast<unsigned>(count));
  if (written < 0 || static_cast<size_t>(written) != count) {
    s->flags |= CRT_STREAM_ERROR;
    return false;
  }
  return true;
}

// A full buffer goes to the write route at once, after the lines gathered
// before it.
bool FlushFull(CrtStream* s, GatheredLines* lines) {
  const bool handed = HandOn(s, lines);
  return crt::FlushStream(s) == 0 && handed;
}

// A line's end empties the buffer: into the gathered lines when there are
// any to gather into, else to the write route.
bool FlushLine(CrtStream* s, GatheredLines* lines) {
  if (!lines) return crt::FlushStream(s) == 0;
  bool ok = true;
  if (lines->count + s->count > sizeof lines->bytes) ok = HandOn(s, lines);
  std::memcpy(lines->bytes + lines->count, s->buffer, s->count);
  lines->count += s->count;
  s->count = 0;
  return ok;
}

// Stores one byte; a full buffer goes to the write route at once.
bool Store(CrtStream* s, char c, GatheredLines* lines) {
  s->buffer[s->count++] = c;
  return s->count < s->size || FlushFull(s, lines);
}

// Stores bytes with the text-mode and flush rules; `lines`, when given,
// gathers what the line ends flush.
bool StoreBytes(CrtStream* s, const char* bytes, size_t count, GatheredLines* lines) {
  bool ok = true;
  const bool text = s->flags & CRT_STREAM_TEXT;
  const size_t ending = text ? 2 : 1;  // CR LF, or LF
  while (count) {
    const char* lineFeed = static_cast<const char*>(std::memchr(bytes, '\n', count));
    size_t run = lineFeed ? static_cast<size_t>(lineFeed - bytes) : count;
    // A whole line that the empty buffer holds without filling goes straight
    // into the gathered lines: the same bytes the buffer would have passed
    // on at its end, copied once.
    if (lines && lineFeed && s->count == 0 && run + ending < s->size) {
      if (lines->count + run + ending > sizeof lines->bytes && !HandOn(s, lines)) ok = false;
      char* at = lines->bytes + lines->count;
      std::memcpy(at, bytes, run);
      if (text) at[run++] = '\r';
      at[run++] = '\n';
      lines->count += run;
      count -= static_cast<size_t>(lineFeed + 1 - bytes);
      bytes = lineFeed + 1;
      continue;
    }
    count -= run;
    while (run) {
      const size_t room = s->size - s->count;
      const size_t n = run < room ? run : room;
      std::memcpy(s->buffer + s->count, bytes, n);
      s->count += n;
      bytes += n;
      run -= n;
      if (s->count == s->size && !FlushFull(s, lines)) ok = false;
    }
    if (!lineFeed) break;
    ++bytes;
    --count;
    if (text && !Store(s, '\r', lines)) ok = false;
    if (!Store(s, '\n', lines)) ok = false;
    if (s->mode == CRT_IOLBF && s->count && !FlushLine(s, lines)) ok = false;
  }
  return ok;
}

// A replacement is put in place only when `commit` is asked and nothing on
// the way failed: an earlier write, the last flush, the way to the disk, the
// close.
int CloseStream(CrtStream* s, bool closeHandle, bool commit = true) {
  int result = crt::FlushStream(s);
  if (s->replacement) {
    if (s->flags & CRT_STREAM_ERROR) result = -1;
    // In place the old text may run on past the new: it is cut off, unless
    // the new text is incomplete (cutting would only lose more of the old).
    if (result == 0 && commit && crt::CutReplacement(s->replacement, s->handle) != 0) result = -1;
    if (result == 0 && fsync(s->handle) != 0) result = -1;
  }
  s->flags &= ~CRT_STREAM_OPEN;
  ReleaseBuffer(s);
  if (closeHandle && CrtClose(s->handle) != 0) result = -1;
  if (s->replacement) {
    if (crt::FinishReplacement(s->replacement, commit && result == 0) != 0) result = -1;
    s->replacement = nullptr;
  }
  if (!(s->flags & CRT_STREAM_PREDEFINED)) {
    Unlink(s);
    delete s;
  }
  return result;
}

}  // namespace

CrtStream* const crtStdin = &predefined[0];
CrtStream* const crtStdout = &predefined[1];
CrtStream* const crtStderr = &predefined[2];
CrtStream* const crtStdaux = &predefined[3];
CrtStream* const crtStdprn = &predefined[4];

namespace crt {

// The stream is marked empty before its bytes go to the write route, so a
// flush that starts while that write is under way (a window procedure that
// prints, run by the console's pump) finds nothing to write. The route gets a
// copy, since such a nested print refills the stream's buffer.
int FlushStream(CrtStream* s) {
  if (!s || !s->count) return 0;
  const size_t count = s->count;
  s->count = 0;
  char copy[CRT_FULL_BUFFER];
  const char* bytes = s->buffer;
  if (count <= sizeof copy) {
    std::memcpy(copy, s->buffer, count);
    bytes = copy;
  }
  const int written = CrtWrite(s->handle, bytes, static_cast<unsigned>(count));
  if (written < 0 || static_cast<size_t>(written) != count) {
    s->flags |= CRT_STREAM_ERROR;
    return -1;
  }
  return 0;
}

int PutBytes(CrtStream* s, const char* bytes, size_t count) {
  if (!s || !(s->flags & CRT_STREAM_OPEN) || !(s->flags & CRT_STREAM_WRITE)) {
    if (s) s->flags |= CRT_STREAM_ERROR;
    errno = EBADF;
    return -1;
  }
  SetUp(s);
  bool ok = true;
  // A line-buffered stream hands on the complete lines of the write
  // together; what follows the last line feed waits in the buffer as ever.
  if (s->mode == CRT_IOLBF) {
    if (const void* last = memrchr(bytes, '\n', count)) {
      const size_t lines = static_cast<size_t>(static_cast<const char*>(last) - bytes) + 1;
      GatheredLines gathered;
      ok = StoreBytes(s, bytes, lines, &gathered);
      if (!HandOn(s, &gathered)) ok = false;
      bytes += lines;
      count -= lines;
    }
  }
  if (!StoreBytes(s, bytes, count, nullptr)) ok = false;
  return ok ? 0 : -1;
}

void FlushBeforeForcedExit() {
  const CrtConsoleRoutes& routes = Routes();
  for (CrtStream* s : Snapshot()) {
    if (!IsLive(s) || !(s->flags & CRT_STREAM_OPEN)) continue;
    if (s->replacement) {
      FinishReplacement(s->replacement, false);
      s->replacement = nullptr;
      continue;
    }
    if (routes.ownedByConsole && routes.ownedByConsole(s->handle)) continue;
    FlushStream(s);
  }
}

void ShutDownStreams() {
  for (CrtStream* s : Snapshot()) {
    if (!IsLive(s) || !(s->flags & CRT_STREAM_OPEN)) continue;
    if (s->flags & CRT_STREAM_PREDEFINED)
      FlushStream(s);
    else
      CloseStream(s, true, false);  // a half-written replacement never replaces
  }
}

}  // namespace crt

CrtStream* CrtOpenStream(const char* name, const char* mode) {
  if (!name || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  unsigned flags = CRT_STREAM_OPEN | CRT_STREAM_TEXT;
  int openFlags = 0;
  switch (mode[0]) {
    case 'r': flags |= CRT_STREAM_READ; break;
    case 'w':
      flags |= CRT_STREAM_WRITE;
      openFlags = O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags |= CRT_STREAM_WRITE;
      openFlags = O_CREAT | O_APPEND;
      break;
    default: errno = EINVAL; return nullptr;
  }
  for (const char* m = mode + 1; *m; ++m) {
    switch (*m) {
      case '+': flags |= CRT_STREAM_READ | CRT_STREAM_WRITE; break;
      case 'b': flags &= ~CRT_STREAM_TEXT; break;
      case 't': flags |= CRT_STREAM_TEXT; break;
      case 'x': openFlags |= O_EXCL; break;
      default: errno = EINVAL; return nullptr;
    }
  }
  const unsigned access = flags & (CRT_STREAM_READ | CRT_STREAM_WRITE);
  openFlags |= access == (CRT_STREAM_READ | CRT_STREAM_WRITE) ? O_RDWR
               : access == CRT_STREAM_WRITE                   ? O_WRONLY
                                                              : O_RDONLY;
  auto* s = new (std::nothrow) CrtStream{-1, flags, CRT_IOFBF, 0, nullptr, 0, 0, 0, nullptr, nullptr};
  if (!s) {
    errno = ENOMEM;
    return nullptr;
  }
  s->handle = CrtOpen(name, openFlags | O_CLOEXEC, 0666);
  if (s->handle < 0) {
    delete s;
    return nullptr;
  }
  s->next = opened;
  opened = s;
  return s;
}

int CrtCloseStream(CrtStream* stream) {
  if (!stream || !IsLive(stream) || !(stream->flags & CRT_STREAM_OPEN)) return -1;
  return CloseStream(stream, true);
}

int CrtFlush(CrtStream* stream) {
  if (!stream) return CrtFlushAll();
  return crt::FlushStream(stream);
}

int CrtFlushAll() {
  int result = 0;
  for (CrtStream* s : Snapshot())
    if (IsLive(s) && (s->flags & CRT_STREAM_OPEN) && crt::FlushStream(s) != 0) result = -1;
  return result;
}

int CrtSetBuffering(CrtStream* stream, int mode, size_t size) {
  if (!stream || (mode != CRT_IOFBF && mode != CRT_IOLBF && mode != CRT_IONBF)) return -1;
  if (stream->flags & CRT_STREAM_SET_UP) {
    if (crt::FlushStream(stream) != 0) return -1;
    ReleaseBuffer(stream);
  }
  stream->flags |= CRT_STREAM_MODE_SET;
  stream->mode = mode;
  stream->requestedSize = mode == CRT_IONBF ? 0 : size;
  return 0;
}

size_t CrtWriteStream(const void* bytes, size_t size, size_t count, CrtStream* stream) {
  if (!size || !count) return 0;
  return crt::PutBytes(stream, static_cast<const char*>(bytes), size * count) == 0 ? count : 0;
}

int CrtPutc(int c, CrtStream* stream) {
  const char byte = static_cast<char>(c);
  return crt::PutBytes(stream, &byte, 1) == 0 ? static_cast<unsigned char>(byte) : -1;
}

int CrtPuts(const char* text, CrtStream* stream) {
  if (!text) return -1;
  const size_t length = std::strlen(text);
  return crt::PutBytes(stream, text, length) == 0 ? static_cast<int>(length) : -1;
}

int CrtStreamError(CrtStream* stream) { return stream && (stream->flags & CRT_STREAM_ERROR) ? 1 : 0; }

int CrtStreamHandle(CrtStream* stream) { return stream ? stream->handle : -1; }
