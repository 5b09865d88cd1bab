// What the files of platform/crt share: the stream record, the stream list,
// the routes as registered, and the pieces of exit the signals need.
#pragma once

#include <cstddef>

#include "crt.h"

enum : unsigned {
  CRT_STREAM_READ = 0x01,
  CRT_STREAM_WRITE = 0x02,
  CRT_STREAM_TEXT = 0x04,
  CRT_STREAM_OPEN = 0x08,
  CRT_STREAM_PREDEFINED = 0x10,
  CRT_STREAM_ERROR = 0x20,
  CRT_STREAM_MODE_SET = 0x40,  // a buffering mode was chosen before first use
  CRT_STREAM_SET_UP = 0x80,    // buffering decided and buffer allocated
  CRT_STREAM_OWNS_BUFFER = 0x100,
};

namespace crt {
struct Replacement;
}

struct CrtStream {
  int handle;
  unsigned flags;
  int mode;              // CRT_IOFBF, CRT_IOLBF or CRT_IONBF once set up (or chosen)
  size_t requestedSize;  // from CrtSetBuffering; 0: the size the mode gives
  char* buffer;
  size_t size;
  size_t count;                   // bytes held, not yet handed to the write route
  char oneByte;                   // the buffer of an unbuffered stream
  CrtStream* next;                // streams opened by name
  crt::Replacement* replacement;  // set while the stream writes a file's replacement
};

namespace crt {

// Hands the buffer to the write route; 0, or -1 when the route failed.
int FlushStream(CrtStream* stream);
// Stores bytes with the text-mode and flush rules; 0, or -1 on a failed write.
int PutBytes(CrtStream* stream, const char* bytes, size_t count);
// The run-time's stream shutdown: flush and close every stream; the handles
// of the predefined streams stay open.
void ShutDownStreams();

const CrtConsoleRoutes& Routes();

// A replacement stream's end: the new file renamed over the old one when
// `complete`, removed otherwise. Releases the record; 0, or -1 when the old
// file was not replaced.
int FinishReplacement(Replacement* replacement, bool complete);
// A replacement written in place is cut to the length written (before its
// handle is closed); 0, or -1 with errno. Nothing to do for any other.
int CutReplacement(Replacement* replacement, int handle);

// A save in progress: a close request waits for it (within a bound), and past
// the bound its temporary file (empty: none) is removed before the program
// ends. SaveBegins gives the slot to hand to SaveEnds.
int SaveBegins(const char* temporary);
void SaveEnds(int slot);
// How long a close request waits for a save in progress (30 s unless changed).
void SetSaveBoundMillis(long millis);

bool ExitInProgress();
// The code CrtKeepExitCode set, or -1; read by signal handlers too.
int KeptExitCode();
// An exit that cannot wait any longer: writes what the streams hold for the
// system (a console's text goes with its window), drops half-written
// replacements, and leaves the process to end.
void FlushBeforeForcedExit();
void InstallExternalSignalHandlers();

}  // namespace crt
