// Trace channels: OS2_TRACE=msg,paint,... names the channels whose events are
// written to standard error, one line per event ("all" names every one).
// With the setting unset a trace point costs one test of a flag word.
#pragma once

#include <cstdint>

enum class TraceChannel : uint8_t {
  Msg,      // messages posted, sent and dispatched
  Paint,    // invalidation and WM_PAINT
  Present,  // frames handed to the display driver
  Pipe,     // named pipes: made, connected, read, broken
  X11,      // the X connection and the events it brings
  Idle,     // the idle wait going to sleep and waking
  Error,    // a Win* call failing with a reason (WinGetLastError)
};

namespace trace {
// Bit n: channel n is on. All bits before the setting is read, so that the
// first trace point reads it (TraceLine) rather than a static constructor.
extern uint32_t channels;
}  // namespace trace

inline bool Tracing(TraceChannel channel) { return trace::channels >> static_cast<unsigned>(channel) & 1u; }

// Writes "<program>: <channel> <milliseconds>: <text>" as one line, when the
// channel is on (reading OS2_TRACE the first time).
void TraceLine(TraceChannel channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads OS2_TRACE again (the first trace point does it by itself).
void TraceReadSetting();

#define OS2_TRACE(channel, ...)                                                        \
  do {                                                                                 \
    if (Tracing(TraceChannel::channel)) TraceLine(TraceChannel::channel, __VA_ARGS__); \
  } while (0)
